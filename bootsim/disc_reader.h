#pragma once
// Where the emulated boot ROM gets its disc bytes from: an image file, or a
// disc that a caller has put together in memory (for example a bare DOL
// wrapped in the structures that the apploader reads).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <span>
#include <vector>

#include "base/platform_file.h"

namespace vorlin {

class disc_reader {
 public:
  virtual ~disc_reader() = default;
  virtual std::uint64_t size() const = 0;
  // Reads exactly `count` bytes from `offset`. False when any of them lies
  // past the end of the disc or the read fails; the buffer is then unspecified.
  virtual bool read(std::uint64_t offset, std::uint8_t* buffer, std::size_t count) = 0;
};

// A disc image file, opened for reading only.
class file_disc_reader final : public disc_reader {
 public:
  // Empty when the file cannot be opened or measured.
  static std::optional<file_disc_reader> open(const std::string& path);
  // An image file that the caller has opened already; the disc ends at
  // `disc_size`, which may be less than the file's length.
  static file_disc_reader over(platform_file file, std::uint64_t disc_size) {
    return file_disc_reader(std::move(file), disc_size);
  }

  std::uint64_t size() const override { return size_; }
  bool read(std::uint64_t offset, std::uint8_t* buffer, std::size_t count) override;
  // Whether a read inside the disc failed in the file itself (a failed seek
  // or read, or a file that ended early), not because it asked for bytes
  // past the disc's end: the run then says nothing of the disc.
  bool file_failed() const { return file_failed_; }
  // The system's errno for that failure; 0 when the file ended early.
  int file_error() const { return file_error_; }

 private:
  file_disc_reader(platform_file file, std::uint64_t size) : file_(std::move(file)), size_(size) {}
  bool fail_in_file();

  platform_file file_;
  std::uint64_t size_;
  bool file_failed_ = false;
  int file_error_ = 0;
};

// A disc held in memory. The disc may be declared longer than the bytes
// given: everything behind them reads as zeros, as on a padded image.
// The bytes of a disc that the caller keeps, read where they are: for a
// caller that boots many discs from one buffer.
class view_disc_reader final : public disc_reader {
 public:
  view_disc_reader(std::span<const std::uint8_t> bytes, std::uint64_t disc_size);

  std::uint64_t size() const override { return size_; }
  bool read(std::uint64_t offset, std::uint8_t* buffer, std::size_t count) override;

 private:
  std::span<const std::uint8_t> bytes_;
  std::uint64_t size_;
};

class memory_disc_reader final : public disc_reader {
 public:
  explicit memory_disc_reader(std::vector<std::uint8_t> bytes);
  memory_disc_reader(std::vector<std::uint8_t> bytes, std::uint64_t disc_size);

  std::uint64_t size() const override { return size_; }
  bool read(std::uint64_t offset, std::uint8_t* buffer, std::size_t count) override;

 private:
  std::vector<std::uint8_t> bytes_;
  std::uint64_t size_;
};

}  // namespace vorlin
