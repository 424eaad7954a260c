# Cross build of vorlin.exe for 64-bit Windows with Debian's mingw-w64, e.g.
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DVORLIN_NATIVE_BUILD_DIR=build
# The tests run under wine through CMAKE_CROSSCOMPILING_EMULATOR, in a wine
# prefix of their own inside the build directory.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(mingw_triplet x86_64-w64-mingw32)
# The posix thread model gives GoogleTest and the standard library their
# threads; everything is linked statically so that the .exe needs no DLL
# from the compiler beside it.
set(CMAKE_C_COMPILER ${mingw_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_triplet}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_triplet}-windres)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

set(CMAKE_FIND_ROOT_PATH /usr/${mingw_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(VORLIN_WINE wine)
if(VORLIN_WINE)
  # winemenubuilder, mono and gecko are of no use to console programs and
  # only slow the first start of a fresh prefix.
  set(CMAKE_CROSSCOMPILING_EMULATOR
      env "WINEPREFIX=${CMAKE_BINARY_DIR}/wine-prefix" WINEDEBUG=-all
          "WINEDLLOVERRIDES=winemenubuilder.exe,mscoree,mshtml=d" ${VORLIN_WINE})
endif()
