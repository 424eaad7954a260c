#include "bannerpng/replace_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>

#include "base/descriptor_io.h"
#include "base/folder_sync.h"

namespace vorlin {

namespace {

// Beside the target, so that the rename stays inside one file system, and
// hidden by its leading dot.
std::string temporary_name_pattern(const std::string& path) {
  const std::filesystem::path target(path);
  // Appended piece by piece: GCC 12 at -O3 takes "." + string for an
  // overlapping copy (-Wrestrict).
  std::string hidden_name(1, '.');
  hidden_name += target.filename().string();
  hidden_name += ".XXXXXX";
  return (target.parent_path() / hidden_name).string();
}

// A replaced file keeps its mode; a new one gets what creating it would give.
mode_t mode_for(const struct stat* existing) {
  if (existing != nullptr) return existing->st_mode & 07777;
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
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
  std::string temporary = temporary_name_pattern(path);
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
  if (std::rename(temporary_.c_str(), target_.c_str()) != 0) return "cannot write " + target_ + ": " + std::strerror(errno);
  temporary_.clear();
  // The picture is whole under its name now. A folder that cannot be synced
  // (some file systems refuse) only leaves the rename to the system's own
  // time: a power loss before it brings back the old file, never half of one.
  (void)sync_folder_of(target_);
  return {};
}

}  // namespace vorlin
