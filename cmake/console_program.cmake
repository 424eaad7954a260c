# Programs for the console's processor (32-bit big-endian PowerPC 750): the
# apploader, the sample program, the emulated boot ROM's test loader. They are
# built by custom commands with the machine's clang, ld.lld and llvm-objcopy,
# never as CMake C targets, so that no host compile option (warning set,
# sanitizers) reaches them.
#
#   add_console_program(<name>
#     SOURCES <file>...            C or assembler sources, relative to this folder
#     LINKER_SCRIPT <file>
#     [COMPILE_OPTIONS <option>...] beside the common ones below
#     [LINK_OPTIONS <option>...]
#     [DEPENDS <file>...]          headers the sources include
#     [GNU_TOOLCHAIN]              compile with gcc and link with GNU ld for
#                                  PowerPC instead (Debian's gcc-powerpc-linux-gnu
#                                  and binutils-powerpc-linux-gnu), as programs
#                                  from the homebrew toolchain are; only where
#                                  VORLIN_GNU_PPC_GCC and VORLIN_GNU_PPC_LD are found
#     [RAW_IMAGE]                  also turn the ELF into a raw memory image
#     [RAW_DEPENDS <file>...]      made before the raw image (a check of the ELF)
#     [MAP])                       also write the linker's map
#
# Makes <name>.elf (and <name>.raw, <name>.map) in a folder <name> of the
# current build folder, and a target <name> whose properties ELF_FILE,
# RAW_FILE and MAP_FILE name them, for other folders to use through
# $<TARGET_PROPERTY:<name>,ELF_FILE> whatever the order they are read in.
include_guard(GLOBAL)

set(console_tool_versions 19 18 17 16 15 14)
set(console_tools_missing)
function(find_console_tool variable name)
  set(names ${name})
  foreach(version IN LISTS console_tool_versions)
    list(APPEND names ${name}-${version})
  endforeach()
  find_program(${variable} NAMES ${names} DOC "${name}, for the console-side programs")
  if(NOT ${variable})
    set(console_tools_missing ${console_tools_missing} ${name} PARENT_SCOPE)
  endif()
endfunction()

find_console_tool(VORLIN_PPC_CLANG clang)
find_console_tool(VORLIN_PPC_LLD ld.lld)
find_console_tool(VORLIN_PPC_OBJCOPY llvm-objcopy)
find_console_tool(VORLIN_PPC_OBJDUMP llvm-objdump)
if(console_tools_missing)
  list(JOIN console_tools_missing ", " missing)
  message(FATAL_ERROR
    "The console-side programs (the apploader, the sample, the boot ROM's test loader) are built "
    "with clang --target=powerpc-unknown-eabi -mcpu=750, ld.lld, llvm-objcopy and llvm-objdump; "
    "not found: ${missing}. Install the Debian packages clang, lld and llvm "
    "(scripts/install-deps.sh).")
endif()

# The GNU toolchain links some of the samples the way other programs are
# linked; without it those samples are left out, and nothing else needs it.
find_program(VORLIN_GNU_PPC_GCC powerpc-linux-gnu-gcc DOC "gcc for PowerPC, for the samples linked by GNU ld")
find_program(VORLIN_GNU_PPC_LD powerpc-linux-gnu-ld DOC "GNU ld for PowerPC, for the samples linked by it")
if(NOT VORLIN_GNU_PPC_GCC OR NOT VORLIN_GNU_PPC_LD)
  message(STATUS "powerpc-linux-gnu-gcc or powerpc-linux-gnu-ld not found: the samples linked by GNU ld "
                 "are left out (Debian packages gcc-powerpc-linux-gnu, binutils-powerpc-linux-gnu)")
endif()

function(add_console_program name)
  # Every console-side program: the processor, free-standing code, no library.
  # (Set here, not beside the tool search: this file is read once, by the
  # first folder that includes it, and its plain variables stay there.)
  set(console_compile_options
    --target=powerpc-unknown-eabi -mcpu=750 -Os -ffreestanding -nostdlib -fno-builtin -Wall -Werror)
  cmake_parse_arguments(PARSE_ARGV 1 program "RAW_IMAGE;MAP;GNU_TOOLCHAIN" "LINKER_SCRIPT"
                        "SOURCES;COMPILE_OPTIONS;LINK_OPTIONS;DEPENDS;RAW_DEPENDS")
  set(compiler ${VORLIN_PPC_CLANG})
  set(linker ${VORLIN_PPC_LLD})
  set(linker_options)
  if(program_GNU_TOOLCHAIN)
    set(compiler ${VORLIN_GNU_PPC_GCC})
    set(linker ${VORLIN_GNU_PPC_LD})
    # gcc knows no --target; the console program needs no executable stack,
    # and a segment that is writable and executable is what the layout asks for.
    set(console_compile_options -mcpu=750 -Os -ffreestanding -nostdlib -fno-builtin -Wall -Werror)
    set(linker_options -z noexecstack --no-warn-rwx-segments)
  endif()
  if(NOT program_SOURCES OR NOT program_LINKER_SCRIPT)
    message(FATAL_ERROR "add_console_program(${name}) needs SOURCES and a LINKER_SCRIPT")
  endif()
  set(folder ${CMAKE_CURRENT_BINARY_DIR}/${name})
  set(script ${CMAKE_CURRENT_SOURCE_DIR}/${program_LINKER_SCRIPT})
  set(elf ${folder}/${name}.elf)
  file(MAKE_DIRECTORY ${folder})

  set(objects)
  foreach(source IN LISTS program_SOURCES)
    get_filename_component(source_name ${source} NAME)
    set(object ${folder}/${source_name}.o)
    add_custom_command(
      OUTPUT ${object}
      COMMAND ${compiler} ${console_compile_options} ${program_COMPILE_OPTIONS}
              -c ${CMAKE_CURRENT_SOURCE_DIR}/${source} -o ${object}
      DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${source} ${program_DEPENDS}
      COMMENT "Compiling ${source} of ${name} for the console's PowerPC"
      VERBATIM)
    list(APPEND objects ${object})
  endforeach()

  set(outputs ${elf})
  set(map_option)
  if(program_MAP)
    set(map ${folder}/${name}.map)
    list(APPEND outputs ${map})
    set(map_option -Map=${map})
  endif()
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND ${linker} ${linker_options} -T ${script} ${program_LINK_OPTIONS} ${map_option} -o ${elf} ${objects}
    DEPENDS ${objects} ${script}
    COMMENT "Linking ${name}.elf"
    VERBATIM)

  set(files ${outputs})
  if(program_RAW_IMAGE)
    set(raw ${folder}/${name}.raw)
    add_custom_command(
      OUTPUT ${raw}
      COMMAND ${VORLIN_PPC_OBJCOPY} -O binary ${elf} ${raw}
      DEPENDS ${elf} ${program_RAW_DEPENDS}
      COMMENT "Making the raw memory image of ${name}"
      VERBATIM)
    list(APPEND files ${raw})
  endif()

  add_custom_target(${name} DEPENDS ${files})
  set_target_properties(${name} PROPERTIES ELF_FILE ${elf} RAW_FILE "${raw}" MAP_FILE "${map}")
endfunction()
