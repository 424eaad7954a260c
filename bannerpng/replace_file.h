#pragma once
// Writes a file whole or not at all: the content goes to a temporary file
// beside the target, which is renamed onto the target only once every byte
// is written. A failed write leaves what was there before, a file of the
// user's or nothing, and never half a picture; only a regular file, or a
// name that is free, is replaced.

#include <cstdint>
#include <span>
#include <string>

namespace vorlin {

// Returns what went wrong, empty when the file was written; a fault that
// comes from the system ends with the system's reason.
std::string replace_file(const std::string& path, std::span<const std::uint8_t> content);

}  // namespace vorlin
