#pragma once
// Reads the symbol table of a linked 32-bit big-endian PowerPC ELF file, so
// that tests can call the apploader's routines and find its records by name.

#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace vorlin {

struct elf_symbol {
  std::uint32_t address = 0;
  std::uint32_t size = 0;
};

class elf_symbols {
 public:
  // Empty when the file cannot be read or is not a 32-bit big-endian ELF
  // file with a symbol table.
  static std::optional<elf_symbols> read(const std::string& path);

  std::optional<elf_symbol> find(const std::string& name) const;
  // The address of a symbol that must exist; throws std::out_of_range naming it.
  std::uint32_t address_of(const std::string& name) const;

 private:
  std::map<std::string, elf_symbol> symbols_;
};

}  // namespace vorlin
