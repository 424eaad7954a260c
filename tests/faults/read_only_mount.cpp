/*
 * Bind-mounts one directory onto another, remounts it read-only, and hands the mount to an object
 * whose destructor unmounts it. The stored target path doubles as the mark of ownership: while it
 * is empty there is nothing to unmount.
 */
#include "tests/faults/read_only_mount.h"

#include <utility>

#if defined(__linux__)
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace vorlin::test {

std::optional<read_only_mount> read_only_mount::make(const std::string& source,
                                                     const std::string& target, std::string& why) {
#if defined(__linux__)
  if (geteuid() != 0) {
    why = "a read-only bind mount needs root";
    return std::nullopt;
  }
  if (mount(source.c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0) {
    why = std::string("cannot bind-mount here: ") + std::strerror(errno);
    return std::nullopt;
  }
  // A bind mount takes the read-only flag only when it is mounted again.
  if (mount(nullptr, target.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
    why = std::string("cannot make the bind mount read-only: ") + std::strerror(errno);
    // The first mount succeeded and no object owns it yet, so it is undone here, after errno has
    // gone into the message.
    umount(target.c_str());
    return std::nullopt;
  }
  return read_only_mount(target);
#else
  (void)source;
  (void)target;
  why = "read-only bind mounts are made on Linux only";
  return std::nullopt;
#endif
}

// Emptying the source's path keeps its destructor from unmounting what this object now owns.
read_only_mount::read_only_mount(read_only_mount&& other) noexcept
    : target_(std::exchange(other.target_, {})) {}

read_only_mount::~read_only_mount() {
#if defined(__linux__)
  if (!target_.empty()) umount(target_.c_str());
#endif
}

}  // namespace vorlin::test
