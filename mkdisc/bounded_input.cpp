#include "mkdisc/bounded_input.h"

#include <algorithm>

namespace vorlin {

const char* words_for_file_type(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  return "not a regular file";
}

std::optional<platform_file> open_regular_input(const std::string& path, std::string& error) {
  // Looked at first: platform_file opens a folder for reading, as empty.
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    error = path + ": is " + words_for_file_type(info.st_mode) + ", not a regular file";
    return std::nullopt;
  }
  std::optional<platform_file> file = platform_file::open_existing(path.c_str(), platform_file::access::read_only);
  if (!file) error = path + ": cannot open";
  return file;
}

bool read_until(platform_file& file, std::uint64_t until, std::vector<std::uint8_t>& bytes) {
  constexpr std::size_t piece = 1 << 20;
  while (bytes.size() < until) {
    const std::size_t at = bytes.size();
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(piece, until - at));
    bytes.resize(at + wanted);
    if (!file.seek_to(static_cast<std::int64_t>(at))) return false;
    const std::size_t got = file.read(bytes.data() + at, wanted);
    bytes.resize(at + got);
    if (got < wanted) return true;  // the end of the file
  }
  return true;
}

}  // namespace vorlin
