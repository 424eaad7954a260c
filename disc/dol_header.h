#pragma once
// The DOL executable's 256-byte header: three tables of 18 big-endian words
// (file offsets, load addresses, lengths; each 7 text entries then 11 data
// entries) followed by the BSS area and the entry point.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace vorlin {

inline constexpr std::size_t dol_header_size = 256;
inline constexpr int dol_text_segment_count = 7;
inline constexpr int dol_data_segment_count = 11;
inline constexpr int dol_segment_count = dol_text_segment_count + dol_data_segment_count;

// Byte offsets of the header's tables and words.
inline constexpr std::size_t dol_offset_table = 0x00;
inline constexpr std::size_t dol_address_table = 0x48;
inline constexpr std::size_t dol_length_table = 0x90;
inline constexpr std::size_t dol_bss_address_offset = 0xD8;
inline constexpr std::size_t dol_bss_length_offset = 0xDC;
inline constexpr std::size_t dol_entry_point_offset = 0xE0;

struct dol_header {
  std::array<std::uint32_t, dol_text_segment_count> text_offset{};
  std::array<std::uint32_t, dol_data_segment_count> data_offset{};
  std::array<std::uint32_t, dol_text_segment_count> text_address{};
  std::array<std::uint32_t, dol_data_segment_count> data_address{};
  std::array<std::uint32_t, dol_text_segment_count> text_length{};
  std::array<std::uint32_t, dol_data_segment_count> data_length{};
  std::uint32_t bss_address = 0;
  std::uint32_t bss_length = 0;
  std::uint32_t entry_point = 0;
  std::array<std::uint32_t, 7> rest{};  // bytes 0xE4 to 0xFF: nothing reads them
};

enum class dol_segment_kind { text, data };

// One segment seen through the header. `number` is k, 0 to 17, over both
// kinds; `index` counts within the kind (text 0 to 6, data 0 to 10).
struct dol_segment {
  dol_segment_kind kind = dol_segment_kind::text;
  int index = 0;
  int number = 0;
  std::uint32_t offset = 0;
  std::uint32_t address = 0;
  std::uint32_t length = 0;
};

dol_header dol_header_decode(std::span<const std::uint8_t, dol_header_size> bytes);

// k from 0 to 17: text segments 0 to 6, then data segments 0 to 10.
dol_segment dol_segment_at(const dol_header& header, int k);

// Empty when offset + address + length wraps to zero in 32 bits.
bool dol_segment_is_empty(const dol_segment& segment);

// Text segment 0 starts right behind the header.
bool dol_header_is_recognised(const dol_header& header);

// The size of the DOL file: where the file bytes of the segment that ends
// furthest end (offset plus length, in 64 bits, so nothing wraps), counting
// every segment with a non-zero length, and never less than the header.
// Linkers pad segments and leave gaps between them, so this is not 256 plus
// the lengths.
std::uint64_t dol_total_size(const dol_header& header);

}  // namespace vorlin
