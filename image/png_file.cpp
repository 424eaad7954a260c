/*
 * Converts between PNG data and rgba_picture through libpng's simplified API. Both readers begin
 * with the header, which gives the size, then choose RGBA and decode into a buffer made for that
 * size. The writers describe the picture afresh for each call and hand over its pixels as they lie
 * in memory.
 */
#include "image/png_file.h"

#include <png.h>

namespace vorlin {

std::string read_png(const std::string& path, rgba_picture& picture) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return path + ": " + image.message;
  // Set after the begin call, which fills in the file's own format, and before the finish call,
  // which converts to this one.
  image.format = PNG_FORMAT_RGBA;
  std::vector<rgba8> pixels(std::size_t{image.width} * image.height);
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    std::string problem = path + ": " + image.message;
    png_image_free(&image);
    return problem;
  }
  // The caller's picture is touched only once decoding has succeeded.
  picture.width = image.width;
  picture.height = image.height;
  picture.pixels = std::move(pixels);
  return {};
}

std::string read_png_of_size(std::span<const std::uint8_t> bytes, const std::string& name,
                             std::uint32_t width, std::uint32_t height, rgba_picture& picture) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return name + ": " + image.message;
  picture.width = image.width;
  picture.height = image.height;
  picture.pixels.clear();
  // Another size also returns empty, so the caller must compare the size itself before using the
  // pixels. The reader is freed here because the finish call, which would release it, is not
  // reached.
  if (image.width != width || image.height != height) {
    png_image_free(&image);
    return {};
  }
  image.format = PNG_FORMAT_RGBA;
  std::vector<rgba8> pixels(std::size_t{image.width} * image.height);
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
    std::string problem = name + ": " + image.message;
    png_image_free(&image);
    return problem;
  }
  picture.pixels = std::move(pixels);
  return {};
}

namespace {

// A fresh description for each of libpng's write calls, which each use it up.
png_image rgba_image_of(const rgba_picture& picture) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = picture.width;
  image.height = picture.height;
  image.format = PNG_FORMAT_RGBA;
  return image;
}

}  // namespace

// The pixels must number width times height: libpng takes only a pointer and, with a stride of 0,
// reads tightly packed rows.
std::string write_png(const std::string& path, const rgba_picture& picture) {
  png_image image = rgba_image_of(picture);
  if (!png_image_write_to_file(&image, path.c_str(), 0, picture.pixels.data(), 0, nullptr))
    return path + ": " + image.message;
  return {};
}

std::string encode_png(const rgba_picture& picture, std::vector<std::uint8_t>& file) {
  // The first call measures, the second writes.
  png_image measured = rgba_image_of(picture);
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&measured, nullptr, &size, 0, picture.pixels.data(), 0, nullptr))
    return measured.message;
  file.resize(size);
  png_image written = rgba_image_of(picture);
  // Going in, size is the buffer's capacity; coming out, it is the number of bytes written, to
  // which the file is then trimmed.
  if (!png_image_write_to_memory(&written, file.data(), &size, 0, picture.pixels.data(), 0, nullptr))
    return written.message;
  file.resize(size);
  return {};
}

}  // namespace vorlin
