#pragma once
// The bytes of a scanned file as libisofs copies them onto the disc. The
// stream reads the file that was scanned and nothing else: when it is
// opened, read and closed it checks that the path still names the same file
// (device and inode), with the size and modification time of the scan, and
// that every byte up to that size could be read. Any other finding is a
// fault, logged by the file's path: the disc is then refused, never
// finished with zeros where the file's bytes should be.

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

// A new stream (one reference, for iso_tree_add_new_file) for a scanned
// regular file; nullptr when there is no memory for it.
iso_stream* new_input_stream(const scanned_input& file, copy_fault_log& log);

}  // namespace vorlin
