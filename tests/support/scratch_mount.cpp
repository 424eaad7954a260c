/*
 * Mounts a tmpfs or a loop-mounted ext2 image over a temporary folder and undoes it on
 * destruction. Most failures do not throw: the constructor records a reason and returns with
 * `mounted_` still false, which also tells the destructor to leave the mount alone.
 */
#include "tests/support/scratch_mount.h"

#include <filesystem>
#include <vector>

#if defined(__linux__)
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tests/support/process.h"
#endif

namespace vorlin::test {

#if defined(__linux__)
namespace {

// Returns the first path this process may execute, or an empty string if there is none.
std::string first_program_of(const std::vector<std::string>& candidates) {
  for (const auto& candidate : candidates)
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
  return {};
}

}  // namespace

scratch_mount::scratch_mount(const std::string& size) {
  if (geteuid() != 0) {
    reason_ = "mounting a tmpfs needs root";
    return;
  }
  const std::string options = "size=" + size;
  if (mount("tmpfs", dir_.root().c_str(), "tmpfs", 0, options.c_str()) != 0) {
    reason_ = std::string("mount -t tmpfs failed: ") + std::strerror(errno);
    return;
  }
  mounted_ = true;
}

// `loop_` is set before anything can fail; it selects the way to unmount and rules out the
// read-only remount.
scratch_mount::scratch_mount(ext2_loop file_system) : loop_(true) {
  if (geteuid() != 0) {
    reason_ = "a loop mount needs root";
    return;
  }
  const std::string mkfs = first_program_of({"/usr/sbin/mkfs.ext2", "/sbin/mkfs.ext2"});
  if (mkfs.empty()) {
    reason_ = "mkfs.ext2 is missing (e2fsprogs)";
    return;
  }
  const std::string backing = backing_.write_file("ext2.img", {});
  // Growing the empty file gives mkfs its full size to work with; the added bytes read as zeros.
  std::filesystem::resize_file(backing, static_cast<std::uintmax_t>(file_system.bytes));
  // -F makes mkfs accept a regular file instead of a block device.
  if (run_program({mkfs, "-q", "-F", backing}).exit_status != 0) {
    reason_ = "mkfs.ext2 failed";
    return;
  }
  const run_result mounted =
      run_program({"/bin/mount", "-o", "loop,sync", backing, dir_.root().string()});
  if (mounted.exit_status != 0) {
    reason_ = "mount -o loop failed: " + mounted.err;
    return;
  }
  mounted_ = true;
}

scratch_mount::~scratch_mount() {
  // This body runs before the members are destroyed, so the file system is unmounted before `dir_`
  // and then `backing_` remove their folders.
  if (!mounted_) return;
  // umount(8) also frees the loop device that mount(8) set up.
  if (loop_) {
    run_program({"/bin/umount", dir_.root().string()});
  } else {
    // MNT_DETACH takes the mount out of the tree even while files on it are open.
    umount2(dir_.root().c_str(), MNT_DETACH);
  }
}

bool scratch_mount::make_read_only() {
  return mounted_ && !loop_ &&
         mount("tmpfs", dir_.root().c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}
#else
scratch_mount::scratch_mount(const std::string&) { reason_ = "tmpfs mounts are made on Linux only"; }
scratch_mount::scratch_mount(ext2_loop) : loop_(true) { reason_ = "loop mounts are made on Linux only"; }
scratch_mount::~scratch_mount() = default;
bool scratch_mount::make_read_only() { return false; }
#endif

}  // namespace vorlin::test
