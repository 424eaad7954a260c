#include "mkdisc/program_file.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "disc/dol_header.h"
#include "disc/el_torito.h"
#include "disc/elf_to_dol.h"

namespace vorlin {

namespace {

constexpr std::uint8_t elf_magic[] = {0x7F, 'E', 'L', 'F'};

bool starts_as_elf(const std::vector<std::uint8_t>& bytes) {
  return bytes.size() >= sizeof elf_magic && std::equal(std::begin(elf_magic), std::end(elf_magic), bytes.begin());
}

dol_header header_of(const std::vector<std::uint8_t>& dol) {
  return dol_header_decode(std::span<const std::uint8_t, dol_header_size>(dol.data(), dol_header_size));
}

}  // namespace

std::uint64_t dol_size_of(const std::vector<std::uint8_t>& dol) {
  return dol_total_size(header_of(dol));
}

std::uint64_t dol_catalog_count(const std::vector<std::uint8_t>& dol) {
  return dol_virtual_sector_count(dol_size_of(dol));
}

program_dol load_program(const std::string& path) {
  program_dol program;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    program.error = path + ": cannot open";
    return program;
  }
  std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  if (in.bad()) {
    program.error = path + ": cannot read";
    return program;
  }
  std::filesystem::path name = std::filesystem::path(path).filename();
  if (starts_as_elf(bytes)) {
    elf_to_dol_result converted = elf_to_dol(bytes);
    if (!converted.error.empty()) {
      program.error = path + ": this ELF cannot become a DOL: " + converted.error;
      return program;
    }
    program.dol = std::move(converted.dol);
    program.from_elf = true;
    name.replace_extension(".dol");
  } else {
    if (bytes.size() < dol_header_size || !dol_header_is_recognised(header_of(bytes))) {
      program.error = path + ": neither a DOL file nor an ELF executable";
      return program;
    }
    program.dol = std::move(bytes);
  }
  program.name = name.string();
  return program;
}

}  // namespace vorlin
