/*
 * Decodes the big-endian header of a DOL program file into arrays of words and answers questions
 * about its segments. Decoding judges nothing; the words are kept as they stand. dol_segment_at
 * lays one numbering over the separate text and data arrays, and dol_total_size walks the segments
 * through it.
 */
#include "disc/dol_header.h"

#include <algorithm>

#include "base/endian.h"

namespace vorlin {

namespace {

// The array's length sets how many words are read, so the caller must keep first_byte + 4 * count
// within the header.
template <std::size_t count>
void decode_words(std::span<const std::uint8_t, dol_header_size> bytes, std::size_t first_byte,
                  std::array<std::uint32_t, count>& words) {
  for (std::size_t i = 0; i < count; ++i) words[i] = load_be32(&bytes[first_byte + 4 * i]);
}

}  // namespace

dol_header dol_header_decode(std::span<const std::uint8_t, dol_header_size> bytes) {
  // Each of the three tables holds its text words first and its data words right behind them, so
  // this is the distance to the data part.
  constexpr std::size_t text_bytes = 4 * dol_text_segment_count;
  dol_header header;
  decode_words(bytes, dol_offset_table, header.text_offset);
  decode_words(bytes, dol_offset_table + text_bytes, header.data_offset);
  decode_words(bytes, dol_address_table, header.text_address);
  decode_words(bytes, dol_address_table + text_bytes, header.data_address);
  decode_words(bytes, dol_length_table, header.text_length);
  decode_words(bytes, dol_length_table + text_bytes, header.data_length);
  header.bss_address = load_be32(&bytes[dol_bss_address_offset]);
  header.bss_length = load_be32(&bytes[dol_bss_length_offset]);
  header.entry_point = load_be32(&bytes[dol_entry_point_offset]);
  decode_words(bytes, dol_entry_point_offset + 4, header.rest);
  return header;
}

// k runs from 0 to dol_segment_count - 1 and is not checked. `number` keeps k, while `index`
// starts again at 0 with the first data segment, at k == dol_text_segment_count.
dol_segment dol_segment_at(const dol_header& header, int k) {
  dol_segment segment;
  segment.number = k;
  if (k < dol_text_segment_count) {
    const auto i = static_cast<std::size_t>(k);
    segment.kind = dol_segment_kind::text;
    segment.index = k;
    segment.offset = header.text_offset[i];
    segment.address = header.text_address[i];
    segment.length = header.text_length[i];
  } else {
    const auto i = static_cast<std::size_t>(k - dol_text_segment_count);
    segment.kind = dol_segment_kind::data;
    segment.index = k - dol_text_segment_count;
    segment.offset = header.data_offset[i];
    segment.address = header.data_address[i];
    segment.length = header.data_length[i];
  }
  return segment;
}

bool dol_segment_is_empty(const dol_segment& segment) {
  const std::uint32_t sum = segment.offset + segment.address + segment.length;
  return sum == 0;
}

// Recognised means that the first text segment's bytes begin right behind the header.
bool dol_header_is_recognised(const dol_header& header) {
  return header.text_offset[0] == dol_header_size;
}

// Finds the furthest end of a segment rather than a sum of lengths, so gaps and the order in the
// file do not matter. Without segments the header's own size remains.
std::uint64_t dol_total_size(const dol_header& header) {
  std::uint64_t size = dol_header_size;
  for (int k = 0; k < dol_segment_count; ++k) {
    const dol_segment segment = dol_segment_at(header, k);
    if (segment.length == 0) continue;  // no file bytes, wherever its offset points
    // Widened before adding: offset 0xFFFFFF00 with length 0x200 gives 0x100000100, where 32 bits
    // would wrap to 0x100.
    size = std::max(size, std::uint64_t{segment.offset} + segment.length);
  }
  return size;
}

}  // namespace vorlin
