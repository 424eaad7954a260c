# Tests of the Windows cross build: GoogleTest built from source with the
# cross toolchain, test programs run under wine (CMAKE_CROSSCOMPILING_EMULATOR).
add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/googletest ${CMAKE_BINARY_DIR}/googletest-build)
include(GoogleTest)

# Listing a test program's cases starts it under wine, which can take far
# longer than the 5 seconds GoogleTest allows while wine sets up its prefix.
function(gtest_discover_tests target)
  _gtest_discover_tests(${target} DISCOVERY_TIMEOUT 120 ${ARGN})
endfunction()
