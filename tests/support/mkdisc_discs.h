#pragma once
// What the tests of vorlin-mkdisc's discs share: a disc made in-process from
// a tree and the sample program, and what wit and vorlin-boot make of it.
// Built into mkdisc_tests itself, whose build gives it the sample folder and
// the programs' paths.

#include <cstdint>
#include <set>
#include <string>

#include "tests/support/test_trees.h"

namespace vorlin::test {

// Large enough for the tree of thousands of files, whose each file takes a
// sector; the RVZ comes back as a disc of this size, every byte written.
inline constexpr std::int64_t test_disc_size = 16 * 1024 * 1024;
extern const std::string sample_dol;

// Makes the disc of `tree` and the sample program at `output`, and gives
// back what the job printed; a job that does not finish fails the test.
std::string make_disc_of(const user_tree& tree, const std::string& output);

// "directories-000047" without "-000047".
std::string without_sector_number(const std::string& name);

// The paths that `wit files` lists below the disc's files/ folder, each
// structure's sector number taken off its name.
std::set<std::string> wit_files(const std::string& disc);

// vorlin-boot's whole report, with the disc's path taken out.
struct boot_report {
  std::string out;
  int exit_status = -1;
};
boot_report boot_report_of(const std::string& disc);

std::string last_line(const std::string& text);

}  // namespace vorlin::test
