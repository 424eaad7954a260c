#include "tests/support/elf_builder.h"

#include <algorithm>
#include <iterator>

#include "base/endian.h"

namespace vorlin::test {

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

std::vector<std::uint8_t> build_elf(const elf_spec& spec) {
  constexpr std::uint32_t header_size = 52;
  constexpr std::uint32_t program_header_size = 32;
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
  for (std::uint32_t i = 0; i < count; ++i) {
    const elf_program& program = spec.programs[i];
    const auto offset = static_cast<std::uint32_t>(elf.size());
    const auto file_size = static_cast<std::uint32_t>(program.bytes.size());
    std::uint8_t* p = &elf[header_size + program_header_size * i];
    store_be32(p + 0, program.type);
    store_be32(p + 4, offset);
    store_be32(p + 8, program.address);
    store_be32(p + 12, program.address);
    store_be32(p + 16, file_size);
    store_be32(p + 20, program.memory_size != 0 ? program.memory_size : file_size);
    store_be32(p + 24, program.flags);
    store_be32(p + 28, 32);
    elf.insert(elf.end(), program.bytes.begin(), program.bytes.end());
  }
  return elf;
}

elf_spec simple_program() {
  elf_spec spec;
  spec.programs = {text_program(0x80003100, 0x40), data_program(0x80004000, 0x20, 0x40)};
  return spec;
}

}  // namespace vorlin::test
