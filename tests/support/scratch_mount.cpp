#include "tests/support/scratch_mount.h"

#if defined(__linux__)
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace vorlin::test {

#if defined(__linux__)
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

scratch_mount::~scratch_mount() {
  if (mounted_) umount2(dir_.root().c_str(), MNT_DETACH);
}

bool scratch_mount::make_read_only() {
  return mounted_ &&
         mount("tmpfs", dir_.root().c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
}
#else
scratch_mount::scratch_mount(const std::string&) { reason_ = "tmpfs mounts are made on Linux only"; }
scratch_mount::~scratch_mount() = default;
bool scratch_mount::make_read_only() { return false; }
#endif

}  // namespace vorlin::test
