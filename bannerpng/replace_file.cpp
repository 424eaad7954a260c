#include "bannerpng/replace_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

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

// Writes the content to the open temporary file and closes it; the
// system's reason when any step fails.
std::string write_and_close(int descriptor, std::span<const std::uint8_t> content, mode_t mode) {
  if (fchmod(descriptor, mode) != 0) {
    const std::string reason = std::strerror(errno);
    ::close(descriptor);
    return reason;
  }
  std::FILE* file = fdopen(descriptor, "wb");
  if (file == nullptr) {
    const std::string reason = std::strerror(errno);
    ::close(descriptor);
    return reason;
  }
  const bool written = std::fwrite(content.data(), 1, content.size(), file) == content.size();
  std::string reason = written ? "" : std::strerror(errno);
  // Closing writes what the stream still holds: a full disk may show only here.
  if (std::fclose(file) != 0 && reason.empty()) reason = std::strerror(errno);
  return reason;
}

}  // namespace

std::string replace_file(const std::string& path, std::span<const std::uint8_t> content) {
  struct stat existing {};
  const bool exists = stat(path.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) return "cannot write " + path + ": " + std::strerror(EISDIR);
  // A device or a FIFO would be replaced by the rename, not written.
  if (exists && !S_ISREG(existing.st_mode)) return path + " is not a regular file";

  std::string temporary = temporary_name_pattern(path);
  const int descriptor = mkstemp(temporary.data());
  if (descriptor < 0) return "cannot write " + path + ": " + std::strerror(errno);
  std::string reason = write_and_close(descriptor, content, mode_for(exists ? &existing : nullptr));
  if (reason.empty() && std::rename(temporary.c_str(), path.c_str()) != 0) reason = std::strerror(errno);
  if (reason.empty()) return {};
  std::remove(temporary.c_str());
  return "cannot write " + path + ": " + reason;
}

}  // namespace vorlin
