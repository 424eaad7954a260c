#pragma once
// A tiny writer of 32-bit big-endian PowerPC ELF executables for tests: the
// file header, the program headers, then each segment's bytes, and, when
// asked, a section header table with one allocated section for each
// segment's file bytes and one for its memory beyond them, as linkers write.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace vorlin::test {

inline constexpr std::uint32_t pt_load = 1;
inline constexpr std::uint32_t pt_note = 4;
inline constexpr std::uint32_t pf_rx = 5;
inline constexpr std::uint32_t pf_rw = 6;

struct elf_program {
  std::uint32_t type = pt_load;
  std::uint32_t flags = pf_rx;
  std::uint32_t address = 0x80003100;
  std::vector<std::uint8_t> bytes;
  std::uint32_t memory_size = 0;  // 0: as many as the file bytes
  // Not 0: the segment also holds the file header and the program headers,
  // as linkers load them: it starts at file offset 0, this many bytes below
  // `address`, and `bytes` follow at file offset `header_room`. Only the
  // first program can, and the room must hold the headers.
  std::uint32_t header_room = 0;
};

struct elf_spec {
  std::vector<elf_program> programs;
  std::uint32_t entry = 0x80003100;
  std::uint8_t elf_class = 1;
  std::uint8_t byte_order = 2;
  std::uint16_t type = 2;
  std::uint16_t machine = 20;
  bool with_sections = false;
};

// Bytes that differ from one place to the next, so that a misplaced copy shows.
std::vector<std::uint8_t> pattern(std::size_t count, std::uint8_t seed);
elf_program text_program(std::uint32_t address, std::size_t size, std::uint8_t seed = 0x10);
elf_program data_program(std::uint32_t address, std::size_t size, std::uint32_t memory_size = 0,
                         std::uint8_t seed = 0x80);
elf_program bss_program(std::uint32_t address, std::uint32_t memory_size);
std::vector<std::uint8_t> build_elf(const elf_spec& spec);

// Code at 0x80003100 and data with a BSS part at 0x80004000.
elf_spec simple_program();

}  // namespace vorlin::test
