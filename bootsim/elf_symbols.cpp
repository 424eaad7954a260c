/*
 * Loads a whole ELF file and turns its symbol tables into a map from name to address and size. The
 * read goes from the file header to the section headers, then from each symbol table to the string
 * table it links to. Each table range is checked against the file before it is used, and one that
 * does not fit makes the whole read fail. Lookups afterwards work on the map alone.
 */
#include "bootsim/elf_symbols.h"

#include <cstddef>
#include <stdexcept>
#include <vector>

#include "base/endian.h"
#include "base/whole_file.h"

namespace vorlin {

namespace {

// ELF32 layout: file header, section header and symbol entry fields used here.
constexpr std::size_t elf_header_size = 0x34;
// The e_ offsets count from the start of the file, the sh_ offsets from a section header and the
// st_ offsets from a symbol entry.
constexpr std::size_t e_shoff = 0x20;
constexpr std::size_t e_shentsize = 0x2E;
constexpr std::size_t e_shnum = 0x30;
constexpr std::size_t sh_type = 0x04;
constexpr std::size_t sh_offset = 0x10;
constexpr std::size_t sh_size = 0x14;
constexpr std::size_t sh_link = 0x18;
constexpr std::size_t section_header_size = 0x28;
constexpr std::uint32_t sht_symtab = 2;
constexpr std::size_t symbol_size = 16;
constexpr std::size_t st_name = 0;
constexpr std::size_t st_value = 4;
constexpr std::size_t st_size = 8;

bool inside(const std::vector<std::uint8_t>& bytes, std::uint64_t offset, std::uint64_t length) {
  return offset <= bytes.size() && length <= bytes.size() - offset;
}

}  // namespace

std::optional<elf_symbols> elf_symbols::read(const std::string& path) {
  const auto file = read_entire_file(path);
  if (!file) return std::nullopt;
  const std::vector<std::uint8_t>& bytes = *file;
  // Magic, 32-bit class (1), big-endian data (2).
  if (bytes.size() < elf_header_size || bytes[0] != 0x7F || bytes[1] != 'E' || bytes[2] != 'L' ||
      bytes[3] != 'F' || bytes[4] != 1 || bytes[5] != 2)
    return std::nullopt;

  const std::uint32_t table = load_be32(&bytes[e_shoff]);
  const std::uint16_t entry_size = load_be16(&bytes[e_shentsize]);
  const std::uint16_t count = load_be16(&bytes[e_shnum]);
  // Entries may be larger than the fields used here, so the loop steps by the file's own entry
  // size. The product is taken in 64 bits and cannot overflow.
  if (entry_size < section_header_size || !inside(bytes, table, std::uint64_t{entry_size} * count))
    return std::nullopt;

  elf_symbols result;
  bool found_table = false;
  for (std::uint16_t i = 0; i < count; ++i) {
    const std::uint8_t* section = &bytes[table + std::size_t{i} * entry_size];
    if (load_be32(section + sh_type) != sht_symtab) continue;
    const std::uint32_t symbols_at = load_be32(section + sh_offset);
    const std::uint32_t symbols_size = load_be32(section + sh_size);
    const std::uint32_t strings_index = load_be32(section + sh_link);
    if (strings_index >= count || !inside(bytes, symbols_at, symbols_size)) return std::nullopt;
    const std::uint8_t* strings_section = &bytes[table + std::size_t{strings_index} * entry_size];
    const std::uint32_t strings_at = load_be32(strings_section + sh_offset);
    const std::uint32_t strings_size = load_be32(strings_section + sh_size);
    if (!inside(bytes, strings_at, strings_size)) return std::nullopt;

    found_table = true;
    // A partial entry at the end is ignored: a table of 40 bytes yields the entries at 0 and 16.
    for (std::uint32_t at = 0; at + symbol_size <= symbols_size; at += symbol_size) {
      const std::uint8_t* symbol = &bytes[symbols_at + at];
      const std::uint32_t name_at = load_be32(symbol + st_name);
      // Name offset 0 means that the symbol has no name.
      if (name_at == 0 || name_at >= strings_size) continue;
      std::string name;
      for (std::uint32_t c = strings_at + name_at; c < strings_at + strings_size && bytes[c] != 0; ++c)
        name += static_cast<char>(bytes[c]);
      // When a name occurs more than once, the last entry read wins.
      result.symbols_[name] = elf_symbol{load_be32(symbol + st_value), load_be32(symbol + st_size)};
    }
  }
  // A file whose symbol table names nothing still gives a result, an empty map; one without such a
  // table does not.
  if (!found_table) return std::nullopt;
  return result;
}

std::optional<elf_symbol> elf_symbols::find(const std::string& name) const {
  const auto it = symbols_.find(name);
  if (it == symbols_.end()) return std::nullopt;
  return it->second;
}

std::uint32_t elf_symbols::address_of(const std::string& name) const {
  const auto symbol = find(name);
  if (!symbol) throw std::out_of_range("no symbol " + name + " in the linked program");
  return symbol->address;
}

}  // namespace vorlin
