// vorlin-boot: runs a patched disc's own apploader in the emulated console
// boot ROM, or puts a bare DOL on a disc in memory first, and tells whether
// the console would start the program. Everything goes to standard output;
// the exit status is the verdict: 0 it boots, 1 it would not, 2 cannot judge.

#include <cstdio>
#include <string>

#include "boot/judge.h"
#include "boot/report.h"

namespace {

constexpr const char* usage =
    "Usage: vorlin-boot [--json] FILE\n"
    "Runs the disc's own apploader in an emulated console boot ROM and tells\n"
    "whether the console would start the program. FILE is a disc image patched\n"
    "by vorlin -f, or a bare DOL file, which is put on a disc in memory as\n"
    "vorlin -f would write it. The file is only read.\n"
    "  --json  print the same facts as one JSON document\n"
    "  --help  print this text\n"
    "Exit status: 0 it boots, 1 the console would not start it as built,\n"
    "2 cannot judge.\n";

constexpr int usage_error = 2;

}  // namespace

int main(int argc, char** argv) {
  bool json = false;
  bool options_done = false;
  const char* path = nullptr;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (!options_done && argument == "--help") {
      std::fputs(usage, stdout);
      return 0;
    }
    if (!options_done && argument == "--json") {
      json = true;
    } else if (!options_done && argument == "--") {
      options_done = true;
    } else if (!options_done && argument.size() > 1 && argument[0] == '-') {
      std::fputs(usage, stdout);
      return usage_error;
    } else if (path == nullptr) {
      path = argv[i];
    } else {
      std::fputs(usage, stdout);
      return usage_error;
    }
  }
  if (path == nullptr) {
    std::fputs(usage, stdout);
    return usage_error;
  }

  const vorlin::judgement judgement = vorlin::judge_file(path);
  const std::string report = json ? vorlin::report_json(judgement) : vorlin::report_text(judgement);
  std::fwrite(report.data(), 1, report.size(), stdout);
  return vorlin::exit_status(judgement.verdict);
}
