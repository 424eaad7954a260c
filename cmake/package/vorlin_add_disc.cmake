# vorlin_add_disc(<name> PROGRAM <target or file> [FILES <file or folder>...]
#                 [TITLE <text>] [GAME_ID <XXXX>] [MAKER <XX>] [REGION <region>]
#                 [BANNER <picture.png>] [OUTPUT <disc.iso>])
#
# Adds a target <name>, built by default, that runs vorlin-mkdisc to make the
# console disc <name>.iso in the current build folder (or OUTPUT) from
# PROGRAM, a DOL or a PowerPC ELF, with every FILE and folder at the disc's
# root. The disc is made after the program is built, and again whenever the
# program, a file, anything in a folder, the banner or vorlin-mkdisc itself
# changes. vorlin-mkdisc judges each disc in its emulated boot ROM: a program
# the console would not start fails the build, and the disc made before stays
# as it was.
#
# PROGRAM is an executable target of the project, or a file. Relative file,
# folder and banner names are taken from the current source folder; name a
# file that the build makes by its full path (${CMAKE_CURRENT_BINARY_DIR}/...).
#
# A folder is looked through when CMake configures the project, and again at
# the start of every build: a file or folder added or removed anywhere in it
# makes CMake configure again and the disc be made again, and so does a file
# whose modification time changes. A folder that does not exist yet when the
# project is configured is taken for a file: only its own time is watched.
# Symbolic links inside a folder are kept as links on the disc, so what they
# point to is not watched; a link made, removed or pointed elsewhere changes
# its folder's time. A change of permissions alone changes no time that make
# or ninja look at, and does not remake the disc.
#
# The target's property DISC_FILE names the disc.
include_guard(GLOBAL)

function(vorlin_add_disc name)
  cmake_parse_arguments(PARSE_ARGV 1 disc ""
                        "PROGRAM;TITLE;GAME_ID;MAKER;REGION;BANNER;OUTPUT" "FILES")
  if(disc_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "vorlin_add_disc(${name}): unknown arguments: ${disc_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT disc_PROGRAM)
    message(FATAL_ERROR "vorlin_add_disc(${name}) needs PROGRAM, a target or a file")
  endif()
  if(NOT TARGET vorlin::vorlin-mkdisc)
    message(FATAL_ERROR "vorlin_add_disc(${name}): vorlin::vorlin-mkdisc is not defined: find_package(vorlin) first")
  endif()

  if(TARGET ${disc_PROGRAM})
    get_target_property(type ${disc_PROGRAM} TYPE)
    if(NOT type STREQUAL "EXECUTABLE")
      message(FATAL_ERROR "vorlin_add_disc(${name}): PROGRAM ${disc_PROGRAM} is a target of type ${type}, "
                          "not an executable: give an executable target, or the program's file")
    endif()
    set(program "$<TARGET_FILE:${disc_PROGRAM}>")
    # The target name makes the disc wait for the program's build and be made
    # again whenever the program is linked again.
    set(program_depends ${disc_PROGRAM})
  else()
    cmake_path(ABSOLUTE_PATH disc_PROGRAM BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} OUTPUT_VARIABLE program)
    set(program_depends ${program})
  endif()

  set(options)
  foreach(pair IN ITEMS "TITLE;--title" "GAME_ID;--game-id" "MAKER;--maker" "REGION;--region")
    list(GET pair 0 keyword)
    list(GET pair 1 option)
    if(DEFINED disc_${keyword})
      list(APPEND options ${option} ${disc_${keyword}})
    endif()
  endforeach()

  set(input_depends)
  if(disc_BANNER)
    cmake_path(ABSOLUTE_PATH disc_BANNER BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} OUTPUT_VARIABLE banner)
    list(APPEND options --banner ${banner})
    list(APPEND input_depends ${banner})
  endif()

  set(inputs)
  foreach(input IN LISTS disc_FILES)
    cmake_path(ABSOLUTE_PATH input BASE_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR} NORMALIZE OUTPUT_VARIABLE input)
    list(APPEND inputs ${input})
    list(APPEND input_depends ${input})
    if(IS_DIRECTORY ${input})
      # Every file and folder under it, each with its own time: a folder's
      # time changes when an entry is added or removed, a file's when it is
      # written. CONFIGURE_DEPENDS looks again at every build, so that a new
      # entry is watched too and a removed one no longer asked for.
      file(GLOB_RECURSE entries LIST_DIRECTORIES true CONFIGURE_DEPENDS "${input}/*")
      foreach(entry IN LISTS entries)
        if(NOT IS_SYMLINK ${entry})
          list(APPEND input_depends ${entry})
        endif()
      endforeach()
    endif()
  endforeach()

  set(output ${CMAKE_CURRENT_BINARY_DIR}/${name}.iso)
  if(disc_OUTPUT)
    cmake_path(ABSOLUTE_PATH disc_OUTPUT BASE_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR} OUTPUT_VARIABLE output)
  endif()

  add_custom_command(
    OUTPUT ${output}
    COMMAND vorlin::vorlin-mkdisc ${options} -o ${output} ${program} ${inputs}
    DEPENDS ${program_depends} ${input_depends} "$<TARGET_FILE:vorlin::vorlin-mkdisc>"
    COMMENT "Making the console disc ${output} with vorlin-mkdisc"
    VERBATIM)
  add_custom_target(${name} ALL DEPENDS ${output})
  set_target_properties(${name} PROPERTIES DISC_FILE ${output})
endfunction()
