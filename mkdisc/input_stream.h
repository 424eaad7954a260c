#pragma once
// The bytes of a scanned file as they are copied onto the disc. A file is
// read as it was scanned and nothing else: when it is opened, read and
// closed, it is checked that the path still names the same file (device and
// inode), with the size and modification time of the scan, and that every
// byte up to that size could be read. Any other finding is a fault, logged
// by the file's path: the disc is then refused, never finished with zeros
// where the file's bytes should be.
//
// The bytes reach the image in one of two ways. libisofs may read them
// itself, through a stream (new_input_stream), a sector at a time in a
// thread of its own. Or the image's structures are written first, with
// streams that only stand in for the files' sizes and identities
// (new_stand_in_stream), and each file is then copied to its place through
// a checked_input.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "mkdisc/input_scan.h"

struct iso_stream;

namespace vorlin {

// Faults found while the image is written. libisofs reads the files in a
// thread of its own, so the log is shared under a lock.
class copy_fault_log {
 public:
  void add(std::string fault);
  std::vector<std::string> faults() const;
  bool empty() const;

 private:
  mutable std::mutex lock_;
  std::vector<std::string> faults_;
};

// One scanned regular file, opened and read from its start with every
// check above. After a fault every call fails; the fault is logged once.
class checked_input {
 public:
  checked_input(const scanned_input& file, copy_fault_log& log);
  ~checked_input();
  checked_input(const checked_input&) = delete;
  checked_input& operator=(const checked_input&) = delete;

  // Opens the path and checks it against the scan.
  bool open();
  // The next `count` bytes, or what is left of the scanned size, into
  // `into`: the count read (0 at the scanned end), or -1 on a fault (a read
  // that fails, or a file that ends early).
  long read(void* into, std::size_t count);
  // Checks the path and the open file once more, and closes it.
  bool close();

  bool is_open() const { return fd_ >= 0; }
  bool faulted() const { return faulted_; }
  const struct stat& scanned() const { return scanned_; }
  std::uint64_t file_number() const { return number_; }

 private:
  void fault(const std::string& why);
  void check_still_scanned();

  std::string path_;
  struct stat scanned_ {};
  std::uint64_t number_ = 0;
  copy_fault_log* log_;
  int fd_ = -1;
  off_t position_ = 0;
  bool faulted_ = false;
};

// A new stream (one reference, for iso_tree_add_new_file) through which
// libisofs reads a scanned regular file; nullptr when there is no memory.
iso_stream* new_input_stream(const scanned_input& file, copy_fault_log& log);

// A new stream with the file's size and identity that reads as zeros and
// never touches the file: for an image whose files are copied to their
// places afterwards. nullptr when there is no memory.
iso_stream* new_stand_in_stream(const scanned_input& file);

}  // namespace vorlin
