#include "tests/support/patch_test_support.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "base/endian.h"
#include "tests/support/dol_builder.h"
#include "tests/support/temp_dir.h"

namespace vorlin::test {

job_run run_patch_job(const std::string& path, const patch_options& options) {
  return capture_output([&](std::FILE* out) { return patch_iso(path.c_str(), out, options); });
}

iso_spec default_iso_spec() {
  iso_spec spec;
  // Text 0 and data 0: 3840 bytes of segments, 4096 bytes with the header.
  spec.dol = build_dol(laid_out_dol({text_segment(0, 0, 0x80003100, 0xE00),
                                     data_segment(0, 0, 0x80004000, 0x100)}));
  return spec;
}

std::vector<std::uint8_t> default_image() { return build_el_torito_iso(default_iso_spec()); }

std::vector<std::uint8_t> patched_image_of(const std::vector<std::uint8_t>& dol) {
  temp_dir dir;
  iso_spec iso;
  iso.dol = dol;
  const std::string path = dir.write_file("image.iso", build_el_torito_iso(iso));
  if (run_patch_job(path, {.disc_size = 0x100000}).result != 1)
    throw std::runtime_error("patch_iso refused the test image");
  return read_file(path);
}

std::string dol_lines(std::uint64_t size, std::uint64_t rounded, std::uint64_t count) {
  char text[128];
  std::snprintf(text, sizeof text, "DOL Size   : 0x%08llX [%08llX]\nDOL Sectors: 0x%08llX\n\n",
                static_cast<unsigned long long>(size), static_cast<unsigned long long>(rounded),
                static_cast<unsigned long long>(count));
  return text;
}

std::vector<std::uint8_t> read_range(const std::string& path, std::int64_t offset,
                                     std::size_t count) {
  std::ifstream in(path_from_utf8(path), std::ios::binary);
  in.seekg(offset);
  std::vector<std::uint8_t> bytes(count);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(count));
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

std::int64_t file_size(const std::string& path) {
  return static_cast<std::int64_t>(std::filesystem::file_size(path_from_utf8(path)));
}

void set_file_size(const std::string& path, std::int64_t size) {
  std::filesystem::resize_file(path_from_utf8(path), static_cast<std::uintmax_t>(size));
}

void write_range(const std::string& path, std::int64_t offset,
                 const std::vector<std::uint8_t>& bytes) {
  std::fstream file(path_from_utf8(path), std::ios::binary | std::ios::in | std::ios::out);
  file.seekp(offset);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!file) throw std::runtime_error("cannot write into " + path);
}

std::uint16_t sector_count_at(const std::string& path, std::int64_t catalog_offset) {
  const auto bytes = read_range(path, catalog_offset + catalog_sector_count, 2);
  if (bytes.size() != 2) throw std::runtime_error("catalog beyond the end of " + path);
  return load_le16(bytes.data());
}

}  // namespace vorlin::test
