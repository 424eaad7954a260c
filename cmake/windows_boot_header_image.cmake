# The boot header image of the Windows cross build. The block is assembled
# by host programs (the banner converter needs the host's libpng, the
# apploader is built for PowerPC), so a native build assembles it and this
# build compiles that build's raw 32 KiB block into the library vorlin_image:
#   cmake --build build --target boot_header_image_bin
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
#         -DVORLIN_NATIVE_BUILD_DIR=$PWD/build
set(VORLIN_NATIVE_BUILD_DIR "" CACHE PATH "Native build directory whose boot header image this build uses")
if(NOT VORLIN_NATIVE_BUILD_DIR)
  message(FATAL_ERROR "A Windows cross build needs -DVORLIN_NATIVE_BUILD_DIR=<native build directory>: "
                      "the boot header image is assembled there by host tools")
endif()

set(native_block ${VORLIN_NATIVE_BUILD_DIR}/image/boot_header_image.bin)
set(embedded_block ${CMAKE_BINARY_DIR}/image/boot_header_image.cpp)
add_custom_command(
  OUTPUT ${embedded_block}
  COMMAND ${CMAKE_COMMAND} -DBLOCK=${native_block} -DOUTPUT=${embedded_block}
          -P ${PROJECT_SOURCE_DIR}/image/embed_boot_header_image.cmake
  DEPENDS ${native_block} ${PROJECT_SOURCE_DIR}/image/embed_boot_header_image.cmake
  COMMENT "Embedding the natively assembled boot header image"
  VERBATIM)
add_library(vorlin_image STATIC ${embedded_block})
target_include_directories(vorlin_image PUBLIC ${PROJECT_SOURCE_DIR})
