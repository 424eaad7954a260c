#pragma once
// What vorlin-boot is given, told from the file's first bytes alone: a
// patched disc image of any build, an ISO image still to be patched (with
// or without an El Torito boot catalog), a PowerPC ELF, a bare DOL, or
// none of these; and what is not a regular file at all, told from its path.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "boot/judge.h"
#include "disc/el_torito.h"

namespace vorlin {

// Enough of the file to tell what it is: the system area, sector 16, where
// an ISO image keeps its first volume descriptor, and sector 17, where El
// Torito keeps its boot record.
inline constexpr std::size_t classify_size = system_area_size + 2 * iso_sector_size;

// Why the path names no regular file ("PATH is a FIFO, not a regular
// file"), or nothing for a regular file or one that opening must tell of.
std::optional<std::string> not_a_regular_file(const std::string& path);

// What the first bytes say the file is: image, unpatched_iso, elf, bare_dol
// or neither.
input_kind classify(const std::vector<std::uint8_t>& start);

// The console's magic word, where a disc header carries it.
bool has_disc_magic(const std::vector<std::uint8_t>& bytes);

// Why an ISO image that is not patched cannot be judged, and what makes it
// a disc the console boots.
std::string unpatched_iso_reason(const std::string& path, const std::vector<std::uint8_t>& start);

}  // namespace vorlin
