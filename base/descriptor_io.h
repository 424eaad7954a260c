#pragma once
// Whole transfers at a position through a POSIX descriptor: a write or read
// of many bytes may be split by the system, or interrupted by a signal, and
// only the whole count is success. POSIX only: the tools that write through
// descriptors (vorlin-mkdisc) are built only there; everything else goes
// through platform_file.

#include <cstddef>
#include <cstdint>

namespace vorlin {

// False, with errno set, when the bytes could not all be written; a write
// that makes no progress counts as ENOSPC, as it does for a full disk.
bool write_all_at(int fd, std::uint64_t offset, const void* bytes, std::size_t count);

// False when the bytes could not all be read: errno is set for a failed
// read and left as it was at the end of the file.
bool read_all_at(int fd, std::uint64_t offset, void* into, std::size_t count);

}  // namespace vorlin
