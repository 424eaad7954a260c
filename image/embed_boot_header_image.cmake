# cmake -DBLOCK=boot_header_image.bin -DOUTPUT=boot_header_image.cpp -P embed_boot_header_image.cmake
# Writes the raw 32 KiB block, as make_boot_image assembled it, as the C++
# definition of vorlin::boot_header_image. The one writer of that array: the
# native build runs it on its own block, the Windows cross build on the
# native build's.
file(SIZE ${BLOCK} block_size)
if(NOT block_size EQUAL 32768)
  message(FATAL_ERROR "${BLOCK} holds ${block_size} bytes, not 32768")
endif()
file(READ ${BLOCK} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# Sixteen bytes to a line keeps the file readable in a diff.
string(REGEX REPLACE "((0x..,){16})" "\\1\n" bytes "${bytes}")
file(WRITE ${OUTPUT}.tmp
     "// Generated from ${BLOCK}; do not edit.\n"
     "#include \"image/boot_header_image.h\"\n\n"
     "namespace vorlin {\n\n"
     "const std::array<std::uint8_t, boot_area_size> boot_header_image = {\n"
     "${bytes}};\n\n"
     "}  // namespace vorlin\n")
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
