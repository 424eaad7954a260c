#pragma once
// A tmpfs of its own, mounted over a private temporary folder for one test
// and unmounted after it: a real full disk (from its size) and a real
// read-only file system (remounted so), the one way to make a file
// unwritable for root, who ignores permission bits. Linux and root only;
// elsewhere mounted() is false and reason() says why, for GTEST_SKIP.

#include <string>

#include "tests/support/temp_dir.h"

namespace vorlin::test {

class scratch_mount {
 public:
  // `size` as the tmpfs size option takes it: "256k", "1m".
  explicit scratch_mount(const std::string& size);
  ~scratch_mount();
  scratch_mount(const scratch_mount&) = delete;
  scratch_mount& operator=(const scratch_mount&) = delete;

  bool mounted() const { return mounted_; }
  const std::string& reason() const { return reason_; }
  const temp_dir& dir() const { return dir_; }
  // Remounts the tmpfs read-only, with the files written to it so far.
  bool make_read_only();

 private:
  temp_dir dir_;
  bool mounted_ = false;
  std::string reason_;
};

}  // namespace vorlin::test
