#include "mkdisc/program_file.h"

#include <algorithm>
#include <filesystem>
#include <iterator>

#include "disc/console_disc.h"
#include "disc/dol_header.h"
#include "disc/el_torito.h"
#include "disc/elf_to_dol.h"
#include "mkdisc/bounded_input.h"

namespace vorlin {

namespace {

constexpr std::uint64_t largest_dol_read = std::uint64_t{largest_virtual_sector_count} * virtual_sector_size;

// The bytes that the program's own headers cover: a DOL up to the furthest
// end of its segments, an ELF up to what its conversion reads; never more
// than largest_program_read, whatever a header claims.
std::string read_program_bytes(const std::string& path, std::vector<std::uint8_t>& bytes) {
  std::string error;
  std::optional<platform_file> file = open_regular_input(path, error);
  if (!file) return error;
  if (auto problem = read_until(*file, path, dol_header_size, bytes); !problem.empty()) return problem;
  for (;;) {
    std::uint64_t needed = bytes.size();
    if (starts_as_elf(bytes))
      needed = elf_bytes_needed(bytes);
    else if (bytes.size() == dol_header_size)
      needed = std::min(dol_size_of(bytes), largest_dol_read);
    needed = std::min(needed, largest_program_read);
    const std::size_t had = bytes.size();
    if (needed <= had) return {};
    if (auto problem = read_until(*file, path, needed, bytes); !problem.empty()) return problem;
    if (bytes.size() == had || !starts_as_elf(bytes)) return {};
  }
}

}  // namespace

dol_header dol_header_of(const std::vector<std::uint8_t>& dol) {
  return dol_header_decode(std::span<const std::uint8_t, dol_header_size>(dol.data(), dol_header_size));
}

std::uint64_t dol_size_of(const std::vector<std::uint8_t>& dol) {
  return dol_total_size(dol_header_of(dol));
}

std::uint64_t dol_catalog_count(const std::vector<std::uint8_t>& dol) {
  return dol_virtual_sector_count(dol_size_of(dol));
}

program_dol load_program(const std::string& path) {
  program_dol program;
  std::vector<std::uint8_t> bytes;
  if (auto problem = read_program_bytes(path, bytes); !problem.empty()) {
    program.error = problem;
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
    if (bytes.size() < dol_header_size || !dol_header_is_recognised(dol_header_of(bytes))) {
      program.error = path + ": neither a DOL file nor an ELF executable";
      return program;
    }
    program.dol = std::move(bytes);
  }
  program.name = name.string();
  return program;
}

}  // namespace vorlin
