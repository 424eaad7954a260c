# Packages, made by cpack from what the install rules install:
#   cmake -S . -B build-package -DCMAKE_BUILD_TYPE=Release -DVORLIN_TESTS=OFF
#   cmake --build build-package && cpack --config build-package/CPackConfig.cmake -B build-package/packages
# A native build gives vorlin_<version>_<arch>.deb (vorlin, vorlin-boot,
# vorlin-mkdisc, vorlin-banner-png, their man pages, the CMake package with
# vorlin_add_disc, the copyright file and the changelog); the Windows cross
# build gives
# vorlin-<version>-win64.zip (vorlin.exe and README.txt).
# scripts/test-package.sh makes the .deb and checks it.
set(CPACK_PACKAGE_NAME vorlin)
set(CPACK_PACKAGE_VENDOR marrowby)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "makes bootable GameCube discs from DOL and ELF programs or El Torito ISOs")
set(CPACK_PACKAGE_HOMEPAGE_URL "http://marrowby.example")
set(CPACK_PACKAGE_CONTACT "marrowby maintainers <maintainers@marrowby.example>")
# Packaged programs carry no symbols; the build keeps its own.
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_SYSTEM_NAME win64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  string(CONCAT CPACK_DEBIAN_PACKAGE_DESCRIPTION
      "vorlin-mkdisc makes a console disc from a DOL or PowerPC ELF program and its\n"
      "files in one command, with a title, game ID, region and menu banner of its\n"
      "own, and judges it before it replaces the target. vorlin -f writes a console\n"
      "boot area (disc header, apploader, file system table and banner) into the\n"
      "empty system area of an ISO 9660 image whose El Torito boot catalog names a\n"
      "DOL executable, and pads it to the size of a console disc; vorlin -c checks\n"
      "a DOL's header. vorlin-boot runs a disc's apploader in an emulated boot ROM\n"
      "and tells what the console would do; vorlin-banner-png shows a disc's banner\n"
      "as a PNG picture. The CMake package (find_package(vorlin)) gives\n"
      "vorlin_add_disc, which makes a project's disc as part of its build.")
  # dpkg-shlibdeps names the libraries the programs link (libc, libstdc++,
  # libpng, Unicorn) as the package's dependencies.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

  # What Debian's policy asks of every package beside its programs: the
  # copyright file and, the package being native, changelog.gz, both in
  # /usr/share/doc/vorlin. The changelog's newest entry names the version
  # being packaged, or the package would claim a history it does not have.
  set(package_doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_PACKAGE_NAME})
  set(changelog ${PROJECT_SOURCE_DIR}/doc/changelog)
  file(STRINGS ${changelog} newest_entry LIMIT_COUNT 1)
  if(NOT newest_entry MATCHES "^${CPACK_PACKAGE_NAME} \\(${PROJECT_VERSION}\\) ")
    message(FATAL_ERROR "doc/changelog's newest entry is \"${newest_entry}\", not one for version ${PROJECT_VERSION}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${changelog})
  vorlin_install_compressed(${changelog} ${package_doc_dir})
  install(FILES ${PROJECT_SOURCE_DIR}/doc/copyright DESTINATION ${package_doc_dir})
endif()

include(CPack)
