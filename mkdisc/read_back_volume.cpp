#include "mkdisc/read_back_volume.h"

#include <cerrno>
#include <cstring>

#include "base/descriptor_io.h"

namespace vorlin {

std::string read_back_volume(int fd, read_back what, iso_volume& out) {
  // The system's reason for a read that failed, told after the reader's own
  // words; a read that ran into the file's end has none.
  int read_error = 0;
  const volume_reader read = [fd, &read_error](std::uint64_t offset, std::uint8_t* into, std::size_t count) {
    errno = 0;
    if (read_all_at(fd, offset, into, count)) return true;
    if (read_error == 0) read_error = errno;
    return false;
  };
  const std::string problem = what == read_back::tree_only ? read_iso_tree(read, out) : read_iso_volume(read, out);
  if (problem.empty()) return {};
  return "cannot read back the ISO 9660 image: " + problem +
         (read_error != 0 ? ": " + std::string(std::strerror(read_error)) : std::string());
}

}  // namespace vorlin
