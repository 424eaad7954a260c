/*
 * Gives disc tests their helpers: make_disc_of builds a disc in process, while wit_files and
 * boot_report_of run external programs on one and turn their output into values that tests can
 * compare. Failed expectations are recorded without stopping the helper, so a result still comes
 * back.
 */
#include "tests/support/mkdisc_discs.h"

#include <gtest/gtest.h>

#include <sstream>

#include "mkdisc/make_disc.h"
#include "tests/support/capture_output.h"
#include "tests/support/process.h"

namespace vorlin::test {

const std::string sample_dol = std::string(SAMPLE_DOL_DIR) + "/sample.dol";

std::string make_disc_of(const user_tree& tree, const std::string& output) {
  mkdisc_options options;
  options.output = output;
  options.program = sample_dol;
  options.paths = tree.paths;
  options.disc_size = test_disc_size;
  const captured_run run =
      capture_output_and_errors([&](std::FILE* out, std::FILE* err) { return make_disc(options, out, err); });
  EXPECT_EQ(run.result, mkdisc_done) << run.out << run.err;
  return run.out;
}

// Strips a dash and exactly six digits from the end: "a.txt-000123" becomes "a.txt", while
// "a-12345" stays whole.
std::string without_sector_number(const std::string& name) {
  const std::size_t dash = name.size() >= 7 ? name.size() - 7 : std::string::npos;
  if (dash == std::string::npos || name[dash] != '-') return name;
  for (std::size_t i = dash + 1; i < name.size(); ++i)
    if (name[i] < '0' || name[i] > '9') return name;
  return name.substr(0, dash);
}

std::set<std::string> wit_files(const std::string& disc) {
  const run_result run = run_program({WIT_PROGRAM, "files", disc});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  std::set<std::string> paths;
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) {
    const std::size_t at = line.find("/files/");
    // Cuts at the first "/files/", so a deeper folder of that name stays in the path.
    if (at == std::string::npos || at + 7 == line.size()) continue;  // the files/ folder itself
    std::string path = line.substr(at + 7);
    paths.insert(without_sector_number(path));
  }
  return paths;
}

boot_report boot_report_of(const std::string& disc) {
  run_result run = run_program({VORLIN_BOOT_PROGRAM, disc});
  const std::size_t at = run.out.find(disc);
  // Puts a fixed word for the first mention of the path, so reports on discs in different places
  // compare equal.
  if (at != std::string::npos) run.out.replace(at, disc.size(), "DISC");
  return {run.out, run.exit_status};
}

std::string last_line(const std::string& text) {
  const std::size_t end = text.find_last_not_of('\n');
  const std::size_t start = text.rfind('\n', end);
  // For "a\nb\n" end is 2 and start 1, giving "b". For empty text the count wraps to 0, giving an
  // empty string.
  return text.substr(start == std::string::npos ? 0 : start + 1, end - (start == std::string::npos ? 0 : start + 1) + 1);
}

}  // namespace vorlin::test
