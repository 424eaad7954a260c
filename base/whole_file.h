#pragma once
// A whole file's bytes, read through platform_file: a FIFO, a device or a
// socket is refused at once instead of keeping the read waiting, and a file
// of any size is read in one request.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vorlin {

// Empty when the file cannot be opened, is not a regular file, or cannot be
// read to its end; errno then holds the system's reason where it gave one.
std::optional<std::vector<std::uint8_t>> read_entire_file(const std::string& path);

}  // namespace vorlin
