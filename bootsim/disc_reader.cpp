/*
 * Serves bounded reads of a disc from a file, from owned bytes or from a caller's bytes. Each read
 * first checks its range against the disc's size. The file reader also remembers its first failure
 * inside that range, while the two memory readers share one routine that pads with zeros.
 */
#include "bootsim/disc_reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>

namespace vorlin {

namespace {

// Compares with size - offset instead of adding, since offset + count could wrap round. An empty
// read exactly at the end passes.
bool lies_inside(std::uint64_t offset, std::size_t count, std::uint64_t size) {
  return offset <= size && count <= size - offset;
}

}  // namespace

std::optional<file_disc_reader> file_disc_reader::open(const std::string& path) {
  auto file = platform_file::open_existing(path.c_str(), platform_file::access::read_only);
  if (!file) return std::nullopt;
  const auto end = file->size();
  if (!end) return std::nullopt;
  return file_disc_reader(std::move(*file), static_cast<std::uint64_t>(*end));
}

bool file_disc_reader::read(std::uint64_t offset, std::uint8_t* buffer, std::size_t count) {
  if (!lies_inside(offset, count, size_)) return false;
  // The seek takes a signed offset. Refusing here does not count as a file failure.
  if (offset > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return false;
  // Cleared so that a short read at the end of the file leaves 0, not the errno of some earlier
  // call.
  errno = 0;
  if (!file_.seek_to(static_cast<std::int64_t>(offset))) return fail_in_file();
  if (file_.read(buffer, count) != count) return fail_in_file();
  return true;
}

// The first failure is the one told; errno still holds its reason.
bool file_disc_reader::fail_in_file() {
  if (!file_failed_) {
    file_failed_ = true;
    file_error_ = errno;
  }
  return false;
}

memory_disc_reader::memory_disc_reader(std::vector<std::uint8_t> bytes)
    : bytes_(std::move(bytes)), size_(bytes_.size()) {}

// A declared size below the bytes given is raised to their length.
memory_disc_reader::memory_disc_reader(std::vector<std::uint8_t> bytes, std::uint64_t disc_size)
    : bytes_(std::move(bytes)), size_(std::max<std::uint64_t>(disc_size, bytes_.size())) {}

namespace {

// Bytes past the ones held read as zeros, up to the disc's size.
bool read_held_bytes(std::span<const std::uint8_t> bytes, std::uint64_t size, std::uint64_t offset,
                     std::uint8_t* buffer, std::size_t count) {
  if (!lies_inside(offset, count, size)) return false;
  std::memset(buffer, 0, count);
  if (offset < bytes.size()) {
    const std::size_t from = static_cast<std::size_t>(offset);
    // With 100 bytes held, a read of 32 at offset 90 copies 10 and leaves 22 zeros.
    const std::size_t present = std::min(count, bytes.size() - from);
    std::memcpy(buffer, bytes.data() + from, present);
  }
  return true;
}

}  // namespace

bool memory_disc_reader::read(std::uint64_t offset, std::uint8_t* buffer, std::size_t count) {
  return read_held_bytes(bytes_, size_, offset, buffer, count);
}

view_disc_reader::view_disc_reader(std::span<const std::uint8_t> bytes, std::uint64_t disc_size)
    : bytes_(bytes), size_(std::max<std::uint64_t>(disc_size, bytes.size())) {}

bool view_disc_reader::read(std::uint64_t offset, std::uint8_t* buffer, std::size_t count) {
  return read_held_bytes(bytes_, size_, offset, buffer, count);
}

}  // namespace vorlin
