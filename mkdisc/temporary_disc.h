#pragma once
// The disc while it is written: a hidden file beside the target that only
// the user may read (base/temporary_beside.h), renamed onto the target when
// it is good, and removed on every other way out, a terminating signal
// included (see run_signals.h).

#include <optional>
#include <string>

namespace vorlin {

class temporary_disc {
 public:
  // Empty, with `error` set, when no file can be made beside `target`.
  static std::optional<temporary_disc> create(const std::string& target, std::string& error);

  temporary_disc(temporary_disc&& other) noexcept;
  temporary_disc(const temporary_disc&) = delete;
  temporary_disc& operator=(const temporary_disc&) = delete;
  temporary_disc& operator=(temporary_disc&&) = delete;
  ~temporary_disc() { discard(); }

  int fd() const { return fd_; }
  const std::string& path() const { return path_; }

  bool close();

  // Renames it onto the target, with the permissions a new file gets.
  // False, with errno set, when that fails.
  bool move_to(const std::string& target);

  // Closes and removes it. False when the file could not be removed.
  bool discard();

 private:
  temporary_disc(int fd, std::string path) : fd_(fd), path_(std::move(path)) {}
  void forget();

  int fd_ = -1;
  std::string path_;
};

}  // namespace vorlin
