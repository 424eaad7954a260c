#pragma once
// PROGRAM of vorlin-mkdisc: a DOL file, or an ELF executable from the
// homebrew toolchain that is turned into one. Either way the disc carries
// the DOL, under the program's name with the extension .dol.

#include <cstdint>
#include <string>
#include <vector>

#include "disc/dol_header.h"

namespace vorlin {

struct program_dol {
  std::vector<std::uint8_t> dol;  // empty when `error` says why there is none
  std::string name;               // the DOL's file name on the disc
  bool from_elf = false;
  std::string error;
};

program_dol load_program(const std::string& path);

// The header at the start of `dol`, which holds at least dol_header_size bytes.
dol_header dol_header_of(const std::vector<std::uint8_t>& dol);

// The DOL's size as its header gives it (dol_total_size: the furthest end of
// any segment with a non-zero length, at least 256).
std::uint64_t dol_size_of(const std::vector<std::uint8_t>& dol);

// The boot catalog's count for it, as vorlin -f stores it: the size rounded
// up to whole 2048-byte sectors, in 512-byte virtual sectors.
std::uint64_t dol_catalog_count(const std::vector<std::uint8_t>& dol);

}  // namespace vorlin
