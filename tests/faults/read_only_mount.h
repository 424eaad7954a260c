#pragma once
// A directory seen through a read-only bind mount: the one way to make a
// file unwritable for root, who ignores permission bits.

#include <optional>
#include <string>

namespace vorlin::test {

class read_only_mount {
 public:
  // Mounts `source` read-only at `target` (an existing empty directory).
  // Empty, with `why` set, where that cannot be done (not Linux, not root,
  // or no mount rights in this container).
  static std::optional<read_only_mount> make(const std::string& source, const std::string& target,
                                             std::string& why);
  read_only_mount(read_only_mount&& other) noexcept;
  read_only_mount& operator=(read_only_mount&&) = delete;
  read_only_mount(const read_only_mount&) = delete;
  ~read_only_mount();

 private:
  explicit read_only_mount(std::string target) : target_(std::move(target)) {}
  std::string target_;
};

}  // namespace vorlin::test
