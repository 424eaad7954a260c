#include "mkdisc/temporary_disc.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/temporary_beside.h"
#include "mkdisc/run_signals.h"

namespace vorlin {

std::optional<temporary_disc> temporary_disc::create(const std::string& target, std::string& error) {
  temporary_place place = temporary_place_beside(target);
  std::string& pattern = place.pattern;
  const caught_signals_blocked hold;
  if (pattern.size() >= PATH_MAX) {
    error = target + ": the path is too long";
    return std::nullopt;
  }
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) {
    error = "cannot create a file in " + place.folder + ": " + std::strerror(errno);
    return std::nullopt;
  }
  set_pending_file(pattern.c_str());
  return temporary_disc(fd, pattern);
}

temporary_disc::temporary_disc(temporary_disc&& other) noexcept
    : fd_(other.fd_), path_(std::move(other.path_)) {
  // Otherwise the moved-from object's destructor would close the descriptor and unlink the file
  // that the new owner holds.
  other.fd_ = -1;
  other.path_.clear();
}

bool temporary_disc::close() {
  const bool closed = ::close(fd_) == 0;
  // Cleared even after a failed close, so that discard does not close a number that may since
  // belong to another file.
  fd_ = -1;
  return closed;
}

bool temporary_disc::move_to(const std::string& target) {
  if (::chmod(path_.c_str(), new_file_mode()) != 0) return false;
  const caught_signals_blocked hold;
  // Its bytes were synced before.
  if (!rename_into_place(path_, target)) return false;
  forget();
  return true;
}

bool temporary_disc::discard() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  if (path_.empty()) return true;  // moved from, renamed, or discarded already
  const caught_signals_blocked hold;
  // Once more after a failure that may pass (an interrupted call, a busy
  // file system): a temporary left behind is the one thing to avoid here.
  bool removed = ::unlink(path_.c_str()) == 0 || errno == ENOENT;
  if (!removed) removed = ::unlink(path_.c_str()) == 0 || errno == ENOENT;
  if (removed) forget();
  return removed;
}

void temporary_disc::forget() {
  path_.clear();
  set_pending_file(nullptr);
}

}  // namespace vorlin
