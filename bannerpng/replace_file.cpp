#include "bannerpng/replace_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "base/descriptor_io.h"
#include "base/temporary_beside.h"

namespace vorlin {

namespace {

// A replaced file keeps its mode; a new one gets what creating it would give.
mode_t mode_for(const struct stat* existing) {
  if (existing != nullptr) return existing->st_mode & 07777;
  return new_file_mode();
}

// Writes the content to the open temporary file, syncs it to the disk and
// closes it; the system's reason when any step fails. The sync comes before
// the rename: otherwise a power loss soon after could leave the target's
// name on a file whose bytes never reached the disk.
std::string write_and_close(int descriptor, std::span<const std::uint8_t> content, mode_t mode) {
  std::string reason;
  if (fchmod(descriptor, mode) != 0 || !write_all_at(descriptor, 0, content.data(), content.size()) ||
      fsync(descriptor) != 0)
    reason = std::strerror(errno);
  // Some file systems report a failed write only when the file is closed.
  if (::close(descriptor) != 0 && reason.empty()) reason = std::strerror(errno);
  return reason;
}

}  // namespace

std::optional<replacement_file> replacement_file::write(const std::string& path,
                                                        std::span<const std::uint8_t> content,
                                                        std::string& problem) {
  struct stat existing {};
  const bool exists = stat(path.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) {
    problem = "cannot write " + path + ": " + std::strerror(EISDIR);
    return std::nullopt;
  }
  // A device or a FIFO would be replaced by the rename, not written.
  if (exists && !S_ISREG(existing.st_mode)) {
    problem = path + " is not a regular file";
    return std::nullopt;
  }
  std::string temporary = temporary_place_beside(path).pattern;
  const int descriptor = mkstemp(temporary.data());
  if (descriptor < 0) {
    problem = "cannot write " + path + ": " + std::strerror(errno);
    return std::nullopt;
  }
  replacement_file file(path, temporary);
  if (std::string reason = write_and_close(descriptor, content, mode_for(exists ? &existing : nullptr));
      !reason.empty()) {
    problem = "cannot write " + path + ": " + reason;
    return std::nullopt;  // the temporary goes with `file`
  }
  return file;
}

replacement_file::replacement_file(replacement_file&& other) noexcept
    : target_(std::move(other.target_)), temporary_(std::exchange(other.temporary_, {})) {}

replacement_file::~replacement_file() {
  if (!temporary_.empty()) std::remove(temporary_.c_str());
}

std::string replacement_file::put_in_place() {
  if (!rename_into_place(temporary_, target_)) return "cannot write " + target_ + ": " + std::strerror(errno);
  temporary_.clear();
  return {};
}

}  // namespace vorlin
