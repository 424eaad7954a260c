#pragma once
// Runs a program with an argument list (no shell in between) and captures
// everything it wrote to each stream, and how it ended.

#include <string>
#include <vector>

namespace vorlin::test {

struct run_result {
  std::string out;
  std::string err;
  int exit_status = -1;  // -1 when the program did not exit normally
  int end_signal = 0;    // the signal that ended it, if one did
};

run_result run_program(const std::vector<std::string>& argv);

#if !defined(_WIN32)
// How the child starts, for the tests of how a program copes with what it
// inherits: its folder, its standard output, signals it finds ignored, its
// user, added environment variables.
struct child_setup {
  std::string working_dir;  // empty: the test's own
  enum class output { captured, closed, reader_gone, full_disk };
  output standard_output = output::captured;
  std::vector<int> ignored_signals;
  bool as_nobody = false;  // user and group 65534, when the test runs as root
  std::vector<std::string> environment;  // "NAME=value", added to the test's own
};

run_result run_program(const std::vector<std::string>& argv, const child_setup& setup);

// "ASAN_OPTIONS=..." as the test has it, with leak checks off, for a child
// run under ptrace (strace), where LeakSanitizer cannot run: in a sanitizer
// build it would end the run with an error of its own. (Ignored elsewhere.)
std::string environment_without_leak_checks();
#endif

}  // namespace vorlin::test
