#pragma once
// Writes a file whole or not at all: the content goes to a temporary file
// beside the target (base/temporary_beside.h), synced to the disk, and is
// renamed onto the target only once every byte is written and the caller has
// done what must come first (its report). A failed write, or a run that
// stops before the rename, leaves what was there before, a file of the
// user's or nothing, and never half a picture; only a regular file, or a
// name that is free, is replaced.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace vorlin {

class replacement_file {
 public:
  // Empty, with `problem` set, when the content cannot be written whole
  // beside `path`; a fault that comes from the system ends with the
  // system's reason.
  static std::optional<replacement_file> write(const std::string& path, std::span<const std::uint8_t> content,
                                               std::string& problem);

  replacement_file(replacement_file&& other) noexcept;
  replacement_file(const replacement_file&) = delete;
  replacement_file& operator=(const replacement_file&) = delete;
  replacement_file& operator=(replacement_file&&) = delete;
  // Removes the temporary unless it was put in place.
  ~replacement_file();

  // Renames the temporary onto the target. Returns what went wrong, empty
  // when the file is in place.
  std::string put_in_place();

 private:
  replacement_file(std::string target, std::string temporary)
      : target_(std::move(target)), temporary_(std::move(temporary)) {}

  std::string target_;
  std::string temporary_;  // empty once renamed or moved from
};

}  // namespace vorlin
