#pragma once
// Trees of user files for the tests of vorlin-mkdisc's discs, each built in
// a folder of its own: what is special about each is its shape.

#include <string>
#include <vector>

#include "tests/support/temp_dir.h"

namespace vorlin::test {

struct user_tree {
  const char* name;
  // The paths to hand vorlin-mkdisc, each put at the disc's root.
  std::vector<std::string> paths;
};

// Files of odd and whole-sector sizes, an empty one, long names with
// spaces, names in mixed case and beyond ASCII, nested folders.
user_tree mixed_tree(const temp_dir& dir);
// 3,000 small files in 30 folders: an FST of tens of KiB.
user_tree thousands_tree(const temp_dir& dir);
// 24 folders, each inside the last, with a file at every level: three times
// what ISO 9660 itself allows, and as deep as wit follows an FST (25).
user_tree deep_tree(const temp_dir& dir);

// 13,500 empty files of 60-character names in 27 folders: an FST of 986,377
// bytes beside the sample program, near the 1,040,384 that the top of memory holds.
user_tree largest_fst_tree(const temp_dir& dir);

// 1,000 more such files in two more folders: past it.
void grow_past_the_largest_fst(const temp_dir& dir, user_tree& tree);

}  // namespace vorlin::test
