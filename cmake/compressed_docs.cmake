# Documents installed compressed, as Debian's policy has man pages and
# changelogs: gzip -9 -n leaves out the file's name and time stamp, so that
# the same text always gives the same bytes. Native builds only: the Windows
# zip carries no man page.

# Compresses `source` into the build and installs it in `destination`.
function(vorlin_install_compressed source destination)
  find_program(VORLIN_GZIP gzip REQUIRED)
  get_filename_component(name ${source} NAME)
  set(folder ${CMAKE_CURRENT_BINARY_DIR}/compressed)
  set(compressed ${folder}/${name}.gz)
  # gzip compresses a copy in place, so the source folder stays untouched.
  add_custom_command(
    OUTPUT ${compressed}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${folder}
    COMMAND ${CMAKE_COMMAND} -E copy ${source} ${folder}/${name}
    COMMAND ${VORLIN_GZIP} -9 -n -f ${folder}/${name}
    DEPENDS ${source}
    COMMENT "Compressing ${name}"
    VERBATIM)
  add_custom_target(compressed_${name} ALL DEPENDS ${compressed})
  install(FILES ${compressed} DESTINATION ${destination})
endfunction()

# A man page of doc/, by its file name ("vorlin-boot.1"), in its section.
function(vorlin_install_man_page page)
  string(REGEX MATCH "[0-9]$" section ${page})
  vorlin_install_compressed(${PROJECT_SOURCE_DIR}/doc/${page} ${CMAKE_INSTALL_MANDIR}/man${section})
endfunction()
