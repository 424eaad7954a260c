#pragma once
// The program and the --banner picture are read as the two jobs of vorlin
// read their files: opened without blocking, regular files only (a FIFO, a
// device or a folder is refused by name), and only as far as the caller's
// limit, so that a file whose header claims more than it should, or that
// never ends, cannot hold the run or its memory.

#include <cstdint>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "base/platform_file.h"

namespace vorlin {

// The open file, or empty with `error` set: "cannot open PATH: REASON" when
// it cannot be opened, "PATH: is a folder, not a regular file" and the like.
std::optional<platform_file> open_regular_input(const std::string& path, std::string& error);

// Appends the file's bytes from `bytes.size()` on until `bytes` holds
// `until` bytes or the file ends. Empty text on success; "cannot read PATH:
// REASON" when the file cannot be positioned or a read fails, so that a
// failing disk is never taken for a file cut short.
std::string read_until(platform_file& file, const std::string& path, std::uint64_t until,
                       std::vector<std::uint8_t>& bytes);

}  // namespace vorlin
