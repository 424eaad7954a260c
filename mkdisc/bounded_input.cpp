#include "mkdisc/bounded_input.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace vorlin {

std::optional<platform_file> open_regular_input(const std::string& path, std::string& error) {
  // Looked at first: platform_file opens a folder for reading, as empty.
  struct stat info {};
  if (::stat(path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    error = path + ": is " + std::string(file_type_words(file_type_of_mode(info.st_mode), "a folder")) +
            ", not a regular file";
    return std::nullopt;
  }
  errno = 0;
  std::optional<platform_file> file = platform_file::open_existing(path.c_str(), platform_file::access::read_only);
  // No reason of the system's only when the path became something else
  // than a regular file since it was looked at.
  if (!file) error = "cannot open " + path + ": " + (errno != 0 ? std::strerror(errno) : "not a regular file");
  return file;
}

std::string read_until(platform_file& file, const std::string& path, std::uint64_t until,
                       std::vector<std::uint8_t>& bytes) {
  const auto failure = [&path] { return "cannot read " + path + ": " + std::strerror(errno); };
  constexpr std::size_t piece = 1 << 20;
  while (bytes.size() < until) {
    const std::size_t at = bytes.size();
    const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(piece, until - at));
    bytes.resize(at + wanted);
    if (!file.seek_to(static_cast<std::int64_t>(at))) return failure();
    const std::size_t got = file.read(bytes.data() + at, wanted);
    bytes.resize(at + got);
    if (file.read_failed()) return failure();
    if (got < wanted) return {};  // the end of the file
  }
  return {};
}

}  // namespace vorlin
