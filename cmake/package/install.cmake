# Installs the CMake package that find_package(vorlin) reads: its
# configuration, its version and vorlin_add_disc, in share/cmake/vorlin (the
# package is the same for every architecture; the programs it names are in
# bin/ of the same prefix).
include(CMakePackageConfigHelpers)
set(vorlin_package_dir ${CMAKE_INSTALL_DATADIR}/cmake/vorlin)
set(vorlin_package_build_dir ${PROJECT_BINARY_DIR}/cmake-package)
configure_package_config_file(
  ${CMAKE_CURRENT_LIST_DIR}/vorlin-config.cmake.in ${vorlin_package_build_dir}/vorlin-config.cmake
  INSTALL_DESTINATION ${vorlin_package_dir}
  PATH_VARS CMAKE_INSTALL_BINDIR)
write_basic_package_version_file(${vorlin_package_build_dir}/vorlin-config-version.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion ARCH_INDEPENDENT)
install(FILES ${vorlin_package_build_dir}/vorlin-config.cmake
              ${vorlin_package_build_dir}/vorlin-config-version.cmake
              ${CMAKE_CURRENT_LIST_DIR}/vorlin_add_disc.cmake
        DESTINATION ${vorlin_package_dir})
