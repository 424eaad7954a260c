# Build step: checks the linked apploader before it becomes the body.
#   cmake -DOBJDUMP=<llvm-objdump> -DELF=<apploader.elf> -DSTAMP=<file> -P check_elf.cmake
# The boot ROM calls the body's first byte; floating-point instructions trap
# while the boot ROM runs with MSR.FP clear; the time base is not used.

execute_process(COMMAND "${OBJDUMP}" -t "${ELF}" OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "apploader check: cannot read the symbols of ${ELF}")
endif()
if(NOT symbols MATCHES "(^|\n)81200000 g +F \\.text[^\n]* loader_entry(\n|$)")
  message(FATAL_ERROR "apploader check: loader_entry is not the first byte (0x81200000) of the body")
endif()
if(NOT symbols MATCHES "(^|\n)812[0-9a-f][0-9a-f][0-9a-f][02468ace]0 g +O \\.sector_buffer[^\n]* sector_buffer(\n|$)")
  message(FATAL_ERROR "apploader check: sector_buffer does not start on a 32-byte block")
endif()

execute_process(COMMAND "${OBJDUMP}" -d --triple=powerpc "${ELF}" OUTPUT_VARIABLE code RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "apploader check: cannot disassemble ${ELF}")
endif()
# An instruction line ends its bytes with two spaces and a tab before the mnemonic.
set(at "[0-9a-f][0-9a-f]  \t")
string(REGEX MATCH
  "${at}(l|st)f[a-z]*|${at}f[a-z]|${at}psq|${at}m[tf]fs|${at}mcrfs|${at}mftb|${at}mfspr [0-9]+, 26[89]"
  forbidden "${code}")
if(forbidden)
  string(REGEX REPLACE "^${at}" "" forbidden "${forbidden}")
  message(FATAL_ERROR "apploader check: forbidden instruction in the apploader: ${forbidden}")
endif()

# Every allocated section must be initialised data (a raw image leaves out a
# trailing zero-initialised one), and sector_buffer must come last.
execute_process(COMMAND "${OBJDUMP}" -h "${ELF}" OUTPUT_VARIABLE sections RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "apploader check: cannot list the sections of ${ELF}")
endif()
string(REPLACE "\n" ";" section_lines "${sections}")
set(last_section "")
foreach(line IN LISTS section_lines)
  if(line MATCHES "^ *[0-9]+ ([^ ]+) +[0-9a-f]+ ([0-9a-f]+) *([A-Z]*)")
    set(name ${CMAKE_MATCH_1})
    set(vma ${CMAKE_MATCH_2})
    set(type "${CMAKE_MATCH_3}")
    if(NOT vma STREQUAL "00000000")
      if(type STREQUAL "BSS")
        message(FATAL_ERROR "apploader check: section ${name} is zero-initialised and would be missing from the raw image")
      endif()
      set(last_section ${name})
    endif()
  endif()
endforeach()
if(NOT last_section STREQUAL ".sector_buffer")
  message(FATAL_ERROR "apploader check: ${last_section} lies behind .sector_buffer; the linker script must place every section")
endif()

file(WRITE "${STAMP}" "checked\n")
