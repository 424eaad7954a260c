/*
 * Opens /dev/null on each closed descriptor from 0 to 2, so that a file opened later cannot take a
 * standard stream's number, and puts a failed flush into words for the caller.
 */
#include "mkdisc/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vorlin {

bool open_closed_standard_streams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is the closed one.
    const int opened = ::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
    if (opened != fd) return false;
  }
  return true;
}

std::string report_failure(std::FILE* out) {
  if (std::fflush(out) == 0 && !std::ferror(out)) return {};
  const int error = errno;
  return std::string("cannot write to standard output: ") + std::strerror(error);
}

}  // namespace vorlin
