#pragma once
// The checks on -o's target, made before anything is read or written: the
// disc replaces only a regular file, never one of its own inputs, and is
// never written inside a folder that goes onto it. Inputs are compared by
// device and inode, so that a hard link, a symbolic link or another
// spelling of an input's path is caught too. A target that is a symbolic
// link is judged by the file it names; the rename then replaces the link
// itself, and the file it named is left as it was.

#include <sys/stat.h>

#include <optional>
#include <string>
#include <vector>

#include "mkdisc/input_scan.h"

namespace vorlin {

// An input that -o must not name: the program, the --banner picture, or one
// of the scanned inputs.
struct named_input {
  std::string role;  // "the program", "the --banner picture", "an input"
  std::string path;
  struct stat info {};
};

// Empty when the target may be written; otherwise the one message why not.
std::string check_output_target(const std::string& target, const std::vector<named_input>& named,
                                const input_scan& scan);

}  // namespace vorlin
