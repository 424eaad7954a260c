#pragma once
// Builds DOL files in code from a list of segments, so that each test shows
// in one line what is special about its DOL.

#include <cstdint>
#include <optional>
#include <vector>

namespace vorlin::test {

struct segment_spec {
  int number = 0;  // k: 0 to 6 text segments, 7 to 17 data segments 0 to 10
  std::uint32_t offset = 0;
  std::uint32_t address = 0;
  std::uint32_t length = 0;
};

segment_spec text_segment(int index, std::uint32_t offset, std::uint32_t address,
                          std::uint32_t length);
segment_spec data_segment(int index, std::uint32_t offset, std::uint32_t address,
                          std::uint32_t length);

struct dol_spec {
  std::vector<segment_spec> segments;
  std::uint32_t bss_address = 0;
  std::uint32_t bss_length = 0;
  std::uint32_t entry_point = 0x80003100;
  // The file's length. When unset it ends behind the segment that ends last
  // (and is never shorter than the header).
  std::optional<std::uint64_t> file_size;
};

// A DOL with just these segments and the defaults otherwise.
dol_spec dol_of(std::vector<segment_spec> segments);

// The 256 header bytes alone.
std::vector<std::uint8_t> build_dol_header(const dol_spec& spec);

// Header plus every segment's bytes at its file offset, filled with
// segment_byte(k, i); bytes no segment covers are zero.
std::vector<std::uint8_t> build_dol(const dol_spec& spec);

// The pattern byte i of segment k holds, different for every segment.
std::uint8_t segment_byte(int k, std::uint32_t i);

// A well-formed DOL: segments given as (number, address, length) laid out
// one behind the other from offset 256, entry point at the first text segment.
dol_spec laid_out_dol(const std::vector<segment_spec>& segments_without_offsets);

}  // namespace vorlin::test
