#pragma once
// A DOL linked for the Wii rather than the GameCube. Both consoles take the
// same file format, and a GameCube's apploader loads such a program without
// a word; it then fails on hardware that is not there. Told by where its
// first code loads, so that every tool warns of it in the same words.

#include <cstdint>
#include <optional>
#include <string>

#include "disc/dol_header.h"

namespace vorlin {

// Wii programs are linked to load at 0x80004000; GameCube programs, below it
// at 0x80003100.
inline constexpr std::uint32_t wii_program_load_address = 0x80004000;

// The warning for a header whose text segment 0, the program's first code,
// loads where Wii programs load; nothing for any other header.
std::optional<std::string> wii_program_warning(const dol_header& header);

}  // namespace vorlin
