#include "dol/check_dol.h"

#include <array>
#include <cstdint>
#include <optional>

#include "base/platform_file.h"
#include "disc/dol_header.h"

namespace vorlin {

namespace {

// The console starts a program only when it lies in this window, both ends
// included.
constexpr std::uint32_t load_window_low = 0x80003100;
constexpr std::uint32_t load_window_high = 0x80400000;
constexpr std::uint32_t alignment_mask = 32 - 1;

constexpr const char* header_rule =
    "-------------------------------------------------------------\n";

bool is_aligned(std::uint32_t value) { return (value & alignment_mask) == 0; }

bool is_in_load_window(std::uint32_t address) {
  return address >= load_window_low && address <= load_window_high;
}

// The offset is a signed 32-bit file position: with its top bit set it is
// negative and cannot be set. Any other offset can, even past the end.
bool can_position_at(platform_file& file, std::uint32_t offset) {
  const auto position = static_cast<std::int32_t>(offset);
  return file.seek_to(position);
}

// Added in 64 bits so that a length running past 2^32 is not wrapped back
// into the window.
bool ends_inside_load_window(const dol_segment& segment) {
  return std::uint64_t{segment.address} + segment.length <= load_window_high;
}

void print_header_block(std::FILE* out, const char* path, const dol_header& header) {
  std::fprintf(out, "DOL : %s\n", path);
  std::fputs(header_rule, out);
  std::fprintf(out, "BSS Address : %08X\n", header.bss_address);
  std::fprintf(out, "BSS Length  : %08X\n", header.bss_length);
  std::fprintf(out, "Entry Point : %08X\n", header.entry_point);
}

void print_segment_line(std::FILE* out, const dol_segment& segment) {
  const char* kind = segment.kind == dol_segment_kind::text ? "TS" : "DS";
  std::fprintf(out, "%s %02d       : %08X  %08X  %08X\n", kind, segment.index, segment.offset,
               segment.address, segment.length);
}

// The six tests on one segment's own words, in their order. Returns the
// message of the first that fails, or nothing when all pass.
std::optional<const char*> segment_fault(platform_file& file, const dol_segment& segment) {
  if (!is_aligned(segment.offset))
    return "Offset is NOT 32 byte aligned!. This DOL will not boot!\n";
  if (!is_aligned(segment.address))
    return "Address is NOT 32 byte aligned!. This DOL will not boot!\n";
  if (!is_aligned(segment.length))
    return "Length is NOT 32 byte aligned!. This DOL will not boot!\n";
  if (!is_in_load_window(segment.address))
    return "DOL is outside of memory limitations! This DOL will not boot!\n";
  if (!can_position_at(file, segment.offset))
    return "File offset is unavailable! This DOL is corrupt!\n";
  if (!ends_inside_load_window(segment))
    return "DOL is outside of memory limitations! This DOL will not boot!\n";
  return std::nullopt;
}

std::optional<std::int64_t> measure_size(platform_file& file) {
  if (!file.seek_to_end()) return std::nullopt;
  return file.tell();
}

}  // namespace

// The file is closed by its handle on every return; it is opened read-only,
// so nothing here can change it.
int check_dol(const char* path, std::FILE* out) {
  auto file = platform_file::open_existing(path, platform_file::access::read_only);
  if (!file) {
    std::fprintf(out, "Unable to open %s\n", path);
    return 0;
  }

  std::array<std::uint8_t, dol_header_size> bytes{};
  if (file->read(bytes.data(), bytes.size()) != bytes.size()) {
    std::fprintf(out, "%s is not a valid DOL file\n", path);
    return 0;
  }
  const dol_header header = dol_header_decode(bytes);
  if (!dol_header_is_recognised(header)) {
    std::fprintf(out, "%s is not a valid DOL file\n", path);
    return 0;
  }

  print_header_block(out, path, header);
  if (!is_in_load_window(header.entry_point)) {
    std::fputs("Entry point is out of bounds. This DOL will not boot!\n", out);
    return 1;
  }

  for (int k = 0; k < dol_segment_count; ++k) {
    const dol_segment segment = dol_segment_at(header, k);
    if (dol_segment_is_empty(segment)) continue;
    print_segment_line(out, segment);
    if (const auto fault = segment_fault(*file, segment)) {
      std::fputs(*fault, out);
      return 1;
    }
  }

  // The file ends where its furthest segment ends: bytes behind that, or a
  // segment reaching past the end, make it corrupt; gaps and overlaps do not.
  const std::optional<std::int64_t> size = measure_size(*file);
  if (!size || *size < 0 || static_cast<std::uint64_t>(*size) != dol_total_size(header)) {
    std::fputs("DOL File is corrupt!\n", out);
    return 1;
  }
  file->close();
  std::fputs("\nThis DOL should boot OK!\n", out);
  return 1;
}

}  // namespace vorlin
