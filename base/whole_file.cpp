#include "base/whole_file.h"

#include <cerrno>

#include "base/platform_file.h"

namespace vorlin {

std::optional<std::vector<std::uint8_t>> read_entire_file(const std::string& path) {
  // A directory opens for reading, and reads as nothing: it is no file of bytes.
  if (type_of_path(path.c_str()) == file_type::directory) {
    errno = EISDIR;
    return std::nullopt;
  }
  auto file = platform_file::open_existing(path.c_str(), platform_file::access::read_only);
  if (!file) return std::nullopt;
  const std::optional<std::int64_t> size = file->size();
  if (!size) return std::nullopt;
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(*size));
  if (file->read(bytes.data(), bytes.size()) != bytes.size()) return std::nullopt;
  return bytes;
}

}  // namespace vorlin
