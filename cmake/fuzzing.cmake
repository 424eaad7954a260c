# -DVORLIN_FUZZ=ON: everything is built with AddressSanitizer and
# UndefinedBehaviorSanitizer and with libFuzzer's coverage instrumentation,
# so that the fuzz targets in fuzz/ see inside the code they call. Needs clang:
#   CC=clang CXX=clang++ cmake -S . -B build-fuzz -DVORLIN_FUZZ=ON
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "VORLIN_FUZZ=ON needs clang (libFuzzer): "
                      "CC=clang CXX=clang++ cmake -S . -B build-fuzz -DVORLIN_FUZZ=ON")
endif()
add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
                    -fno-omit-frame-pointer)
add_link_options(-fsanitize=address,undefined)
