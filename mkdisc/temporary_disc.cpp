#include "mkdisc/temporary_disc.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "base/folder_sync.h"
#include "mkdisc/run_signals.h"

namespace vorlin {

namespace {

constexpr const char* unique_suffix = ".XXXXXX";
constexpr std::size_t pattern_extra = 1 + 7;  // the leading '.' and the suffix

bool continues_a_utf8_character(char byte) { return (static_cast<unsigned char>(byte) & 0xC0) == 0x80; }

std::size_t longest_name_in(const std::string& dir) {
  const long longest = ::pathconf(dir.c_str(), _PC_NAME_MAX);
  return longest > 0 ? static_cast<std::size_t>(longest) : NAME_MAX;
}

}  // namespace

std::string temporary_name_for(const std::string& target_name, std::size_t longest_name) {
  std::size_t kept = target_name.size();
  if (kept + pattern_extra > longest_name) {
    kept = target_name.size() > pattern_extra ? target_name.size() - pattern_extra : 0;
    while (kept > 0 && continues_a_utf8_character(target_name[kept])) --kept;
  }
  // Built piece by piece: GCC 12 at -O3 takes "." + string for an
  // overlapping copy (-Wrestrict).
  std::string name(1, '.');
  name.append(target_name, 0, kept);
  name += unique_suffix;
  return name;
}

std::optional<temporary_disc> temporary_disc::create(const std::string& target, std::string& error) {
  const std::filesystem::path target_path(target);
  std::filesystem::path dir = target_path.parent_path();
  if (dir.empty()) dir = ".";
  std::string pattern =
      (dir / temporary_name_for(target_path.filename().string(), longest_name_in(dir.string()))).string();
  const caught_signals_blocked hold;
  if (pattern.size() >= PATH_MAX) {
    error = target + ": the path is too long";
    return std::nullopt;
  }
  const int fd = ::mkstemp(pattern.data());
  if (fd < 0) {
    error = "cannot create a file in " + dir.string() + ": " + std::strerror(errno);
    return std::nullopt;
  }
  set_pending_file(pattern.c_str());
  return temporary_disc(fd, pattern);
}

temporary_disc::temporary_disc(temporary_disc&& other) noexcept
    : fd_(other.fd_), path_(std::move(other.path_)) {
  other.fd_ = -1;
  other.path_.clear();
}

bool temporary_disc::close() {
  const bool closed = ::close(fd_) == 0;
  fd_ = -1;
  return closed;
}

bool temporary_disc::move_to(const std::string& target) {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  if (::chmod(path_.c_str(), 0666 & ~mask) != 0) return false;
  const caught_signals_blocked hold;
  if (::rename(path_.c_str(), target.c_str()) != 0) return false;
  forget();
  // The disc is whole under its name now (its bytes were synced before).
  // A folder that cannot be synced (some file systems refuse) only leaves
  // the rename to the system's own time: a power loss before it brings back
  // the old disc, never half of one.
  (void)sync_folder_of(target);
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
