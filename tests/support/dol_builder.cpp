/*
 * Turns a list of segments into the bytes of a DOL file: a 256-byte big-endian header, then each
 * segment's pattern bytes at its offset. Offsets and lengths go into the header as given, even
 * when they overlap or run past the file, so malformed files can be built too.
 */
#include "tests/support/dol_builder.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

#include "base/endian.h"

namespace vorlin::test {

segment_spec text_segment(int index, std::uint32_t offset, std::uint32_t address,
                          std::uint32_t length) {
  return segment_spec{index, offset, address, length};
}

segment_spec data_segment(int index, std::uint32_t offset, std::uint32_t address,
                          std::uint32_t length) {
  // Data segments are numbered after the seven text ones, so index 0 becomes 7 and index 10
  // becomes 17.
  return segment_spec{7 + index, offset, address, length};
}

dol_spec dol_of(std::vector<segment_spec> segments) {
  dol_spec spec;
  spec.segments = std::move(segments);
  return spec;
}

std::vector<std::uint8_t> build_dol_header(const dol_spec& spec) {
  std::vector<std::uint8_t> header(256, 0);
  for (const auto& segment : spec.segments) {
    // Each table holds 18 words, 0x48 bytes. Number 17 puts its length at 0xD4, just before the
    // BSS address at 0xD8; 18 would spill into the next table.
    if (segment.number < 0 || segment.number > 17) throw std::invalid_argument("segment number");
    const auto k = static_cast<std::size_t>(segment.number);
    store_be32(&header[4 * k], segment.offset);
    store_be32(&header[0x48 + 4 * k], segment.address);
    store_be32(&header[0x90 + 4 * k], segment.length);
  }
  store_be32(&header[0xD8], spec.bss_address);
  store_be32(&header[0xDC], spec.bss_length);
  store_be32(&header[0xE0], spec.entry_point);
  return header;
}

std::uint8_t segment_byte(int k, std::uint32_t i) {
  // For k = 1 and i = 2 this gives 37 + 14 + 1 = 52.
  return static_cast<std::uint8_t>((static_cast<std::uint32_t>(k) * 37u + i * 7u + 1u) & 0xFFu);
}

std::vector<std::uint8_t> build_dol(const dol_spec& spec) {
  // Kept in 64 bits so that an offset plus length beyond 2^32 does not wrap to a small size.
  std::uint64_t end = 256;
  for (const auto& segment : spec.segments)
    end = std::max<std::uint64_t>(end, std::uint64_t{segment.offset} + segment.length);
  const std::uint64_t size = spec.file_size.value_or(end);
  if (size > (std::uint64_t{1} << 31)) throw std::invalid_argument("DOL too large for a fixture");

  std::vector<std::uint8_t> file(static_cast<std::size_t>(size), 0);
  const auto header = build_dol_header(spec);
  // A file_size below 256 leaves a header cut short.
  std::copy_n(header.begin(), std::min<std::size_t>(header.size(), file.size()), file.begin());
  for (const auto& segment : spec.segments) {
    for (std::uint32_t i = 0; i < segment.length; ++i) {
      const std::uint64_t at = std::uint64_t{segment.offset} + i;
      // Bytes that would land on the header are skipped as well; where segments overlap, the later
      // one in the list wins.
      if (at < 256 || at >= file.size()) continue;  // only what lies inside the file
      file[static_cast<std::size_t>(at)] = segment_byte(segment.number, i);
    }
  }
  return file;
}

dol_spec laid_out_dol(const std::vector<segment_spec>& segments_without_offsets) {
  dol_spec spec;
  std::uint32_t offset = 256;
  bool have_entry = false;
  for (auto segment : segments_without_offsets) {
    // Replaces any offset the caller gave: lengths 0x1E0 and 0x20 land at 0x100 and 0x2E0. Without
    // a text segment the entry point keeps its default.
    segment.offset = offset;
    offset += segment.length;
    if (!have_entry && segment.number < 7) {
      spec.entry_point = segment.address;
      have_entry = true;
    }
    spec.segments.push_back(segment);
  }
  return spec;
}

}  // namespace vorlin::test
