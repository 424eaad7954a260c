#pragma once
// A file system of its own, mounted over a private temporary folder for one
// test and unmounted after it: a real full disk (from its size), a real
// read-only file system (a tmpfs remounted so: the one way to make a file
// unwritable for root, who ignores permission bits), or a real disk file
// system without fallocate (ext2, loop-mounted). Linux and root only;
// elsewhere mounted() is false and reason() says why, for GTEST_SKIP.

#include <cstdint>
#include <string>

#include "tests/support/temp_dir.h"

namespace vorlin::test {

class scratch_mount {
 public:
  // A tmpfs; `size` as its size option takes it: "256k", "1m".
  explicit scratch_mount(const std::string& size);
  // An ext2 file system of `bytes` in a file, loop-mounted with writes
  // synchronous, so that what a killed process wrote is what the file holds.
  struct ext2_loop {
    std::int64_t bytes;
  };
  explicit scratch_mount(ext2_loop file_system);
  ~scratch_mount();
  scratch_mount(const scratch_mount&) = delete;
  scratch_mount& operator=(const scratch_mount&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& reason() const { return reason_; }
  const temp_dir& dir() const { return dir_; }
  // Remounts a tmpfs read-only, with the files written to it so far.
  bool make_read_only();

 private:
  temp_dir backing_;  // holds the ext2 file system's file
  temp_dir dir_;      // the mount point
  bool mounted_ = false;
  bool loop_ = false;
  std::string reason_;
};

}  // namespace vorlin::test
