/*
 * Warns of a DOL whose first text segment loads where Wii programs do.
 */
#include "disc/wii_program.h"

#include "base/hex_text.h"

namespace vorlin {

std::optional<std::string> wii_program_warning(const dol_header& header) {
  const dol_segment first_text = dol_segment_at(header, 0);
  // With length zero the segment holds no code, so its address tells nothing.
  if (first_text.length == 0 || first_text.address != wii_program_load_address) return std::nullopt;
  return "TS 00 loads at " + hex_digits(wii_program_load_address) +
         ", where Wii programs load: this is probably a Wii program, which a GameCube cannot run";
}

}  // namespace vorlin
