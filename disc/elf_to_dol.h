#pragma once
// Turns a linked 32-bit big-endian PowerPC ELF executable into a DOL: the
// loadable segments with file bytes become text segments (executable) or
// data segments (the rest), the memory beyond their file bytes becomes the
// one BSS area, and the ELF entry point becomes the DOL's. Only the bytes of
// allocated sections are the program's: the file and program headers that
// linkers also load, in a segment of their own or in front of the first
// section, are left out. When a kind has more segments than the DOL has
// places (7 text, 11 data), those that lie end to end in memory are joined
// into one; otherwise the ELF is refused. Segments are
// padded to multiples of 32 bytes and laid out from file offset 256 on, in
// program header order, text segments first, with a gap of 32 zero bytes
// between the text and the data segments, as the homebrew toolchain's
// converter leaves one: the DOL's size is where its last segment ends, not
// 256 plus the lengths.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace vorlin {

struct elf_to_dol_result {
  std::vector<std::uint8_t> dol;  // empty when the ELF cannot become a DOL
  std::string error;              // why not, as one line without a line break
};

elf_to_dol_result elf_to_dol(std::span<const std::uint8_t> elf);

// Whether the bytes start with the ELF magic number, 7F 'E' 'L' 'F'.
bool starts_as_elf(std::span<const std::uint8_t> bytes);

// No program is read further than this, whatever its headers claim: a
// DOL's boot catalog entry covers less, and an ELF's segments become the
// DOL's. A header that claims more is refused by the checks on what was read.
inline constexpr std::uint64_t largest_program_read = std::uint64_t{64} << 20;

// How many of the file's first bytes elf_to_dol reads, as far as `start`
// (the file's first bytes, or all of it) tells: the ELF header; then its
// program header table and section header table; then every segment's file
// bytes. A reader that
// grows `start` to this size until the answer stays the same has read all
// that the conversion needs, however large the file is.
std::uint64_t elf_bytes_needed(std::span<const std::uint8_t> start);

}  // namespace vorlin
