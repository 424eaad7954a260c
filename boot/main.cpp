// vorlin-boot: runs a patched disc's own apploader in the emulated console
// boot ROM, or puts a bare DOL (or the DOL of a PowerPC ELF) on a disc in
// memory first, and tells whether the console would start the program. The
// command line follows the GNU conventions, as its siblings' do: --help and
// --version on standard output, a usage error as two lines on standard error
// with status 2. The report goes to standard output, and a file it cannot
// judge is said on standard error too; the exit status is the verdict: 0 it
// boots, 1 it would not, 2 cannot judge.

#include <getopt.h>

#include <cstdio>
#include <new>
#include <string>

#include "base/program_start.h"
#include "base/usage_messages.h"
#include "boot/judge.h"
#include "boot/report.h"

namespace {

// The name in messages is fixed, as in the usage text: argv[0] may be any path.
constexpr const char* program_name = "vorlin-boot";

constexpr const char* version_text = "vorlin-boot (marrowby) 0.1\n";

constexpr const char* usage =
    "Usage: vorlin-boot [--json] FILE\n"
    "Runs the disc's own apploader in an emulated console boot ROM and tells\n"
    "whether the console would start the program. FILE is a disc image patched\n"
    "by vorlin -f or made by vorlin-mkdisc, or a bare DOL file or PowerPC ELF\n"
    "executable, which is put on a disc in memory as vorlin -f would write it\n"
    "(an ELF as the DOL that vorlin-mkdisc makes of it). The file is only read.\n"
    "      --json     print the same facts as one JSON document\n"
    "  -h, --help     print this text and exit\n"
    "      --version  print the version and exit\n"
    "Exit status: 0 it boots, 1 the console would not start it as built,\n"
    "2 cannot judge (the file cannot be read or is no disc or program, or the\n"
    "report cannot be written) or usage error.\n";

// A verdict that the user never sees is no verdict.
constexpr int cannot_report = 2;

// Values getopt_long returns for the options that have no short form.
enum long_only_option { json_option = 256, version_option };

constexpr option long_options[] = {
    {"json", no_argument, nullptr, json_option},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, version_option},
    {nullptr, 0, nullptr, 0},
};

// A judgement whatever happens: a disc that needs more memory than the
// system gives cannot be judged, and says so like any other.
vorlin::judgement judge_file_or_say_why(const char* path) {
  try {
    return vorlin::judge_file(path);
  } catch (const std::bad_alloc&) {
    vorlin::judgement j;
    j.path = path;
    j.verdict = vorlin::boot_verdict::cannot_judge;
    j.reason = std::string("the system has not enough memory to judge ") + path;
    return j;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (!vorlin::start_program(program_name)) return cannot_report;
  bool json = false;
  opterr = 0;  // the messages are ours, with the fixed program name
  for (;;) {
    const int option = getopt_long(argc, argv, "h", long_options, nullptr);
    if (option == -1) break;
    switch (option) {
      case json_option:
        json = true;
        break;
      case 'h':
        return vorlin::print_to_standard_output(program_name, usage) ? 0 : cannot_report;
      case version_option:
        return vorlin::print_to_standard_output(program_name, version_text) ? 0 : cannot_report;
      default:
        return vorlin::fail_usage(program_name, vorlin::refused_option(argv[optind - 1], optopt, false));
    }
  }
  if (optind == argc) return vorlin::fail_usage(program_name, "missing FILE");
  if (optind + 1 < argc)
    return vorlin::fail_usage(program_name, std::string("extra operand '") + argv[optind + 1] + "'");
  const char* path = argv[optind];

  const vorlin::judgement judgement = judge_file_or_say_why(path);
  const std::string report = json ? vorlin::report_json(judgement) : vorlin::report_text(judgement);
  // A full disk or a pipe whose reader has gone behind standard output ends
  // the run as one that cannot judge, said on standard error.
  if (!vorlin::print_to_standard_output(program_name, report)) return cannot_report;
  // A script that keeps only the errors learns of a file it cannot judge.
  if (judgement.verdict == vorlin::boot_verdict::cannot_judge)
    std::fprintf(stderr, "%s: %s", program_name, vorlin::verdict_text(judgement).c_str());
  return vorlin::exit_status(judgement.verdict);
}
