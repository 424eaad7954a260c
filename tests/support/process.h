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
};

run_result run_program(const std::vector<std::string>& argv);

}  // namespace vorlin::test
