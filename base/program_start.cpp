#include "base/program_start.h"

#include <cstdio>
#include <string>

#include "base/standard_streams.h"
#include "base/write_failure_signals.h"

namespace vorlin {

bool start_program(const char* program_name) {
  // Standard error may be the closed stream: the message is then lost, and
  // no file can have taken its number.
  if (const std::string problem = open_closed_standard_streams(); !problem.empty()) {
    std::fprintf(stderr, "%s: %s\n", program_name, problem.c_str());
    return false;
  }
  let_write_failures_reach_the_checks();
  return true;
}

bool standard_output_went_out(const char* program_name) {
  const std::string problem = report_failure(stdout);
  if (problem.empty()) return true;
  std::fprintf(stderr, "%s: %s\n", program_name, problem.c_str());
  return false;
}

bool print_to_standard_output(const char* program_name, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  return standard_output_went_out(program_name);
}

}  // namespace vorlin
