/*
 * Each loop asks pwrite or pread for all that is left, then moves pointer, offset and count on by
 * what was transferred; the descriptor's own file position is neither used nor changed.
 */
#include "base/descriptor_io.h"

#include <sys/types.h>
#include <unistd.h>

#include <cerrno>

namespace vorlin {

bool write_all_at(int fd, std::uint64_t offset, const void* bytes, std::size_t count) {
  const auto* from = static_cast<const std::uint8_t*>(bytes);
  while (count > 0) {
    const ssize_t written = ::pwrite(fd, from, count, static_cast<off_t>(offset));
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return false;
    // A zero return sets no errno, and trying again could loop for ever.
    if (written == 0) {
      errno = ENOSPC;
      return false;
    }
    from += written;
    offset += static_cast<std::uint64_t>(written);
    count -= static_cast<std::size_t>(written);
  }
  return true;
}

bool read_all_at(int fd, std::uint64_t offset, void* into, std::size_t count) {
  auto* to = static_cast<std::uint8_t*>(into);
  while (count > 0) {
    const ssize_t got = ::pread(fd, to, count, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    // Zero is the end of the file; bytes already read stay in the buffer.
    if (got <= 0) return false;
    to += got;
    offset += static_cast<std::uint64_t>(got);
    count -= static_cast<std::size_t>(got);
  }
  return true;
}

}  // namespace vorlin
