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

file(WRITE "${STAMP}" "checked\n")
