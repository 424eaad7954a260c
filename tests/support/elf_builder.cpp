/*
 * Lays out an ELF file in one growing byte vector: the file header and the program header table
 * are reserved as zeros, then each program fills in its own header slot and appends its bytes. The
 * section table comes last, because the ranges it describes are collected while the programs are
 * written. Multi-byte fields are stored big-endian whatever `byte_order` says, so changing that
 * field alters only the identity byte.
 */
#include "tests/support/elf_builder.h"

#include <algorithm>
#include <iterator>

#include "base/endian.h"

namespace vorlin::test {

// Each step adds 3 modulo 256, so the values repeat only after 256 bytes; seed 0x10 gives 0x11,
// 0x14, 0x17.
std::vector<std::uint8_t> pattern(std::size_t count, std::uint8_t seed) {
  std::vector<std::uint8_t> bytes(count);
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<std::uint8_t>(seed + 3 * i + 1);
  return bytes;
}

elf_program text_program(std::uint32_t address, std::size_t size, std::uint8_t seed) {
  return {pt_load, pf_rx, address, pattern(size, seed), 0};
}

elf_program data_program(std::uint32_t address, std::size_t size, std::uint32_t memory_size,
                         std::uint8_t seed) {
  return {pt_load, pf_rw, address, pattern(size, seed), memory_size};
}

elf_program bss_program(std::uint32_t address, std::uint32_t memory_size) {
  return {pt_load, pf_rw, address, {}, memory_size};
}

namespace {

constexpr std::uint32_t header_size = 52;
constexpr std::uint32_t program_header_size = 32;
constexpr std::uint32_t section_header_size = 40;
constexpr std::uint32_t sht_progbits = 1;
constexpr std::uint32_t sht_nobits = 8;
constexpr std::uint32_t shf_write = 1;
constexpr std::uint32_t shf_alloc = 2;
constexpr std::uint32_t shf_execinstr = 4;
constexpr std::uint32_t pf_x = 1;

struct section {
  std::uint32_t type;
  std::uint32_t flags;
  std::uint32_t address;
  std::uint32_t offset;
  std::uint32_t size;
};

// The null section first, then each program's sections; no names.
void append_section_headers(std::vector<std::uint8_t>& elf, const std::vector<section>& sections) {
  while (elf.size() % 4 != 0) elf.push_back(0);
  // The table's offset is stored after the padding, so that it is a multiple of 4 and points at
  // the null section.
  store_be32(&elf[32], static_cast<std::uint32_t>(elf.size()));
  store_be16(&elf[46], section_header_size);
  store_be16(&elf[48], static_cast<std::uint16_t>(sections.size() + 1));
  elf.resize(elf.size() + section_header_size, 0);
  for (const section& s : sections) {
    const std::size_t at = elf.size();
    elf.resize(at + section_header_size, 0);
    store_be32(&elf[at + 4], s.type);
    store_be32(&elf[at + 8], s.flags);
    store_be32(&elf[at + 12], s.address);
    store_be32(&elf[at + 16], s.offset);
    store_be32(&elf[at + 20], s.size);
    store_be32(&elf[at + 32], 4);
  }
}

}  // namespace

std::vector<std::uint8_t> build_elf(const elf_spec& spec) {
  const auto count = static_cast<std::uint32_t>(spec.programs.size());
  std::vector<std::uint8_t> elf(header_size + program_header_size * count, 0);
  const std::uint8_t identity[] = {0x7F, 'E', 'L', 'F', spec.elf_class, spec.byte_order, 1};
  std::copy(std::begin(identity), std::end(identity), elf.begin());
  store_be16(&elf[16], spec.type);
  store_be16(&elf[18], spec.machine);
  store_be32(&elf[20], 1);
  store_be32(&elf[24], spec.entry);
  store_be32(&elf[28], header_size);
  store_be16(&elf[40], header_size);
  store_be16(&elf[42], program_header_size);
  store_be16(&elf[44], static_cast<std::uint16_t>(count));
  std::vector<section> sections;
  for (std::uint32_t i = 0; i < count; ++i) {
    const elf_program& program = spec.programs[i];
    // With `header_room` 0x100 and a single program of 0x40 bytes at 0x80003100, the file first
    // grows from 84 to 256 bytes. The header then gets offset 0, address 0x80003000 and file and
    // memory sizes of 0x140, while the bytes sit at file offset 0x100.
    if (program.header_room != 0) elf.resize(std::max<std::size_t>(elf.size(), program.header_room), 0);
    const auto bytes_at = static_cast<std::uint32_t>(elf.size());
    const auto bytes_size = static_cast<std::uint32_t>(program.bytes.size());
    const std::uint32_t offset = program.header_room != 0 ? 0 : bytes_at;
    const std::uint32_t address = program.address - program.header_room;
    const std::uint32_t file_size = bytes_at + bytes_size - offset;
    const std::uint32_t memory_size = program.memory_size != 0 ? program.memory_size : bytes_size;
    // `p` points into the vector, and the insert below may move its storage, so the header is
    // finished before the bytes are appended.
    std::uint8_t* p = &elf[header_size + program_header_size * i];
    store_be32(p + 0, program.type);
    store_be32(p + 4, offset);
    store_be32(p + 8, address);
    store_be32(p + 12, address);
    store_be32(p + 16, file_size);
    store_be32(p + 20, memory_size + program.header_room);
    store_be32(p + 24, program.flags);
    store_be32(p + 28, 32);
    elf.insert(elf.end(), program.bytes.begin(), program.bytes.end());
    // Other types, such as notes, keep their header and bytes but get no section.
    if (program.type != pt_load) continue;
    const std::uint32_t flags = shf_alloc | ((program.flags & pf_x) != 0 ? shf_execinstr : shf_write);
    if (bytes_size != 0) sections.push_back({sht_progbits, flags, program.address, bytes_at, bytes_size});
    // A program at 0x80004000 with 0x20 file bytes and memory size 0x40 gets a second section at
    // 0x80004020 of 0x20 bytes. A BSS program has no file bytes and gets only this one. The
    // comparison also keeps the subtraction from wrapping.
    if (memory_size > bytes_size)
      sections.push_back({sht_nobits, flags, program.address + bytes_size, bytes_at + bytes_size,
                          memory_size - bytes_size});
  }
  if (spec.with_sections) append_section_headers(elf, sections);
  return elf;
}

elf_spec simple_program() {
  elf_spec spec;
  spec.programs = {text_program(0x80003100, 0x40), data_program(0x80004000, 0x20, 0x40)};
  return spec;
}

}  // namespace vorlin::test
