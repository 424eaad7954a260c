#include "base/standard_streams.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vorlin {

std::string open_closed_standard_streams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free number is the closed one, so the open either fails or
    // gives that number.
    if (::open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY) < 0)
      return std::string("cannot open /dev/null: ") + std::strerror(errno);
  }
  return {};
}

std::string report_failure(std::FILE* out) {
  if (std::fflush(out) == 0 && !std::ferror(out)) return {};
  const int error = errno;
  return std::string("cannot write to standard output: ") + std::strerror(error);
}

}  // namespace vorlin
