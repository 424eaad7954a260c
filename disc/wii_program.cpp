#include "disc/wii_program.h"

#include <cstdio>

namespace vorlin {

std::optional<std::string> wii_program_warning(const dol_header& header) {
  const dol_segment first_text = dol_segment_at(header, 0);
  if (first_text.length == 0 || first_text.address != wii_program_load_address) return std::nullopt;
  char address[9];
  std::snprintf(address, sizeof address, "%08X", wii_program_load_address);
  return "TS 00 loads at " + std::string(address) +
         ", where Wii programs load: this is probably a Wii program, which a GameCube cannot run";
}

}  // namespace vorlin
