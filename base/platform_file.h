#pragma once
// Binary file access with 64-bit positions: the one place that knows the
// platform's calls. Files are only ever opened as they exist: never created,
// never truncated. The handle closes its file when it goes out of scope, so
// every path out of a job closes it; close() exists for callers that must
// know whether closing succeeded. The file is unbuffered: every read and
// write goes to the system as one request, so a write that returned its full
// count has reached the file, and a failed one leaves nothing held back.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>

namespace vorlin {

// What a path names. Only a regular file has bytes to read at any position;
// opening a FIFO for reading waits for a writer, and a socket cannot be opened.
enum class file_type { regular, directory, fifo, character_device, block_device, socket, other };

// Found without opening the path, so it never waits. Empty when the path
// names nothing that can be looked at (missing, or not allowed).
std::optional<file_type> type_of_path(const char* path);

class platform_file {
 public:
  enum class access { read_only, read_write };

  // Opens an existing file in binary mode ("rb" or "r+b"). Empty when the
  // file cannot be opened with that access. On POSIX systems also empty, at
  // once and without blocking, for a FIFO, a device or a socket: only a
  // regular file is opened (and, for reading, a directory, which reads as
  // empty). On Windows the path is UTF-8 and is opened with the wide (UTF-16)
  // calls, so any name works.
  static std::optional<platform_file> open_existing(const char* path, access how);

  platform_file(platform_file&& other) noexcept;
  platform_file& operator=(platform_file&& other) noexcept;
  platform_file(const platform_file&) = delete;
  platform_file& operator=(const platform_file&) = delete;
  ~platform_file();

  // Positions counted from the start of the file. A negative offset fails.
  bool seek_to(std::int64_t offset);
  bool seek_to_end();
  std::optional<std::int64_t> tell();
  // The file's length in bytes, measured at its end; the position is then
  // back at the start.
  std::optional<std::int64_t> size();

  // Each returns the number of bytes transferred.
  std::size_t read(void* buffer, std::size_t count);
  // Whether a read came back short because it failed (errno then says why),
  // not because the file ended.
  bool read_failed() const;
  std::size_t write(const void* buffer, std::size_t count);

  // Waits until the file's bytes and length are on the disk (fdatasync), so
  // that they survive a power loss. Slow when the page cache holds much of
  // the file unwritten.
  bool sync_data();
  // False when closing failed. The handle is then closed whatever the result.
  bool close();

  // Cuts the file back to `size` bytes (never used to grow it) and leaves the
  // position there.
  bool truncate_to(std::int64_t size);

  enum class extend_result { extended, unsupported, failed };
  // Makes the file `new_end` bytes long, the new bytes zero, without writing
  // them: where the file system keeps holes they take no space (ftruncate;
  // on Windows the end of the file is set, and NTFS reads zeros behind the
  // valid data length). A file system without holes allocates and zeroes
  // the space itself in the same call, and refuses it when the disk is full.
  // The length is read back before `extended` is returned. `unsupported`
  // means the file system offers no such extension and the file keeps
  // `old_end` bytes; the caller then writes the zeros itself. `failed` means
  // it was refused, usually for lack of space or past a file size limit.
  extend_result extend_to(std::int64_t old_end, std::int64_t new_end);

 private:
  explicit platform_file(std::FILE* stream) : stream_(stream) {}
  std::FILE* stream_ = nullptr;
};

}  // namespace vorlin
