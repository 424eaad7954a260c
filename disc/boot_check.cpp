#include "disc/boot_check.h"

namespace vorlin {

namespace {

// The apploader computes in 32 bits: every sum below wraps modulo 2^32, as
// it does on the console.
bool is_aligned(std::uint32_t value) { return (value & 31u) == 0; }

// The tests of one segment's words, in the apploader's order, whatever its
// length: first the segment's place in the file, then its address.
std::optional<std::string_view> segment_refusal(const dol_segment& segment, std::uint32_t dol_size) {
  if (segment.offset != 0 && segment.offset < dol_header_size)
    return "detected segment offset within DOL header\n";
  if (!is_aligned(segment.offset)) return "detected unaligned section offset\n";
  if (!is_aligned(segment.address)) return "unaligned section address\n";
  if (static_cast<std::uint32_t>(segment.offset + segment.length) > dol_size)
    return "segment past DOL file size\n";
  // Address 0 marks a segment whose address is not tested here.
  if (segment.address != 0 && segment.address < program_memory_start) return "segment below 2GB\n";
  if (segment.address != 0 && segment.address > program_memory_end) return "segment above 0x81200000\n";
  return std::nullopt;
}

// Only a text segment can hold the entry point.
bool holds_entry_point(const dol_segment& segment, std::uint32_t entry_point) {
  return segment.kind == dol_segment_kind::text && segment.address <= entry_point &&
         entry_point < static_cast<std::uint32_t>(segment.address + segment.length);
}

// The header tests, over all 18 segments, then the BSS start and the entry point.
std::optional<std::string_view> header_refusal(const dol_header& header, std::uint32_t dol_size) {
  bool entry_point_found = false;
  for (int k = 0; k < dol_segment_count; ++k) {
    const dol_segment segment = dol_segment_at(header, k);
    if (const auto refusal = segment_refusal(segment, dol_size)) return refusal;
    if (holds_entry_point(segment, header.entry_point)) entry_point_found = true;
  }
  if (header.bss_address != 0 && header.bss_address < program_memory_start) return "BSS segment below 2GB\n";
  if (!entry_point_found) return "entry point out of text segment\n";
  return std::nullopt;
}

// Run once the header tests pass: nothing that is read or cleared may land
// outside program memory, and no segment's offset plus length may wrap past
// 2^32 (such a sum slips through the file size test).
std::optional<std::string_view> memory_refusal(const dol_header& header) {
  for (int k = 0; k < dol_segment_count; ++k) {
    const dol_segment segment = dol_segment_at(header, k);
    if (segment.length == 0) continue;  // never read
    if (segment.address == 0) return "segment without load address\n";
    // The header tests left the address at most program_memory_end.
    if (segment.length > program_memory_end - segment.address) return "segment ends above 0x81200000\n";
    if (static_cast<std::uint32_t>(segment.offset + segment.length) < segment.offset)
      return "segment past DOL file size\n";
  }
  if (header.bss_length == 0) return std::nullopt;  // nothing is cleared
  if (header.bss_address == 0) return "BSS without load address\n";
  if (header.bss_address > program_memory_end || header.bss_length > program_memory_end - header.bss_address)
    return "BSS segment ends above 0x81200000\n";
  return std::nullopt;
}

}  // namespace

std::optional<std::string_view> dol_boot_refusal(const dol_header& header, std::uint32_t dol_size) {
  if (const auto refusal = header_refusal(header, dol_size)) return refusal;
  return memory_refusal(header);
}

}  // namespace vorlin
