// vorlin-mkdisc: one command from a program to a judged console disc with an
// identity of its own. Findings and the verdict go to standard output, a
// failure to standard error; the exit status is 0 only when the console
// would start the program from the disc. The command line follows the GNU
// conventions, as its siblings' do: --help and --version on standard
// output, a usage error (a bad value of an identity option among them) as
// two lines on standard error with status 2.

#include <getopt.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "base/program_start.h"
#include "base/usage_messages.h"
#include "mkdisc/disc_times.h"
#include "disc/region.h"
#include "mkdisc/make_disc.h"
#include "mkdisc/planned_boot_area.h"
#include "mkdisc/run_signals.h"

namespace {

// The name in messages is fixed, as in the usage text: argv[0] may be any path.
constexpr const char* program_name = "vorlin-mkdisc";

constexpr const char* version_text = "vorlin-mkdisc (marrowby) 0.1\n";

std::string usage_text() {
  return "Usage: vorlin-mkdisc [options] -o DISC.iso PROGRAM [FILE|DIR ...]\n"
         "Makes a console disc: an ISO 9660 image (Joliet, Rock Ridge) holding\n"
         "PROGRAM as a DOL and every FILE and DIR at its root, bootable by the\n"
         "console, then runs the disc's own apploader in an emulated boot ROM.\n"
         "PROGRAM is a DOL file or a PowerPC ELF executable.\n"
         "  -o DISC.iso           the disc to write (replaced only by a good disc)\n"
         "  --title TEXT          the game's name, at most 31 characters\n"
         "  --game-id XXXX        4 upper-case letters or digits (default GBLP)\n"
         "  --maker XX            2 upper-case letters or digits (default QV)\n"
         "  --maker-name TEXT     the banner's maker names, at most 31 characters\n"
         "  --long-maker-name TEXT\n"
         "                        the banner's long maker name, at most 63\n"
         "  --region REGION       " + vorlin::region_option_list() + "\n"
         "  --banner PICTURE.png  the menu's 96 x 32 picture\n"
         "  --description TEXT    the menu's description, at most 127 bytes\n"
         "  -h, --help            print this text and exit\n"
         "  --version             print the version and exit\n"
         "Every time on the disc is an input's own, at most SOURCE_DATE_EPOCH\n"
         "when that is set; the same inputs make the same disc.\n"
         "Exit status: 0 the console would start the program, 1 refused (no disc\n"
         "written, a file could not be read or written), 2 usage error (a value\n"
         "that does not fit its field among them).\n";
}

// Values getopt_long returns for the options that have no short form.
enum long_only_option {
  title_option = 256,
  game_id_option,
  maker_option,
  maker_name_option,
  long_maker_name_option,
  region_option,
  banner_option,
  description_option,
  version_option,
};

constexpr option long_options[] = {
    {"title", required_argument, nullptr, title_option},
    {"game-id", required_argument, nullptr, game_id_option},
    {"maker", required_argument, nullptr, maker_option},
    {"maker-name", required_argument, nullptr, maker_name_option},
    {"long-maker-name", required_argument, nullptr, long_maker_name_option},
    {"region", required_argument, nullptr, region_option},
    {"banner", required_argument, nullptr, banner_option},
    {"description", required_argument, nullptr, description_option},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, version_option},
    {nullptr, 0, nullptr, 0},
};

// --help and --version: a text that did not reach standard output is a failure.
int print_text(const std::string& text) {
  return vorlin::print_to_standard_output(program_name, text) ? 0 : vorlin::mkdisc_refused;
}

int fail_usage(const std::string& problem) { return vorlin::fail_usage(program_name, problem); }

// One option and its value into `options`; the exit status when the run
// ends here (a usage error, --help, --version).
std::optional<int> take_option(int option, char** argv, vorlin::mkdisc_options& options) {
  auto& id = options.identity;
  switch (option) {
    case 'o': options.output = optarg; return std::nullopt;
    case title_option: id.title = optarg; return std::nullopt;
    case game_id_option: id.game_id = optarg; return std::nullopt;
    case maker_option: id.maker = optarg; return std::nullopt;
    case maker_name_option: id.maker_name = optarg; return std::nullopt;
    case long_maker_name_option: id.long_maker_name = optarg; return std::nullopt;
    case region_option:
      id.region = vorlin::region_named(optarg);
      if (!id.region)
        return fail_usage(std::string("--region: \"") + optarg + "\" is not " + vorlin::region_option_list());
      return std::nullopt;
    case banner_option: id.banner_path = optarg; return std::nullopt;
    case description_option: id.description = optarg; return std::nullopt;
    case 'h': return print_text(usage_text());
    case version_option: return print_text(version_text);
    default: return fail_usage(vorlin::refused_option(argv[optind - 1], optopt, option == ':'));
  }
}

// The options, then the operands; a text or code that does not fit its
// field is an error of the command line like an unknown option.
std::optional<int> read_command_line(int argc, char** argv, vorlin::mkdisc_options& options) {
  opterr = 0;  // the messages are ours, with the fixed program name
  for (;;) {
    // The leading ':' makes a missing value ':' rather than '?'.
    const int option = getopt_long(argc, argv, ":o:h", long_options, nullptr);
    if (option == -1) break;
    if (auto status = take_option(option, argv, options)) return status;
  }
  if (options.output.empty()) return fail_usage("no disc to write: -o DISC.iso is missing");
  if (optind == argc) return fail_usage("no PROGRAM given");
  options.program = argv[optind];
  options.paths.assign(argv + optind + 1, argv + argc);
  if (auto problem = vorlin::checked_identity(options.identity); !problem.empty()) return fail_usage(problem);
  return std::nullopt;
}

// SOURCE_DATE_EPOCH, when it is set, bounds every time on the disc.
std::optional<int> read_environment(vorlin::mkdisc_options& options) {
  const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
  if (epoch == nullptr) return std::nullopt;
  std::int64_t seconds = 0;
  if (auto problem = vorlin::parse_source_date_epoch(epoch, seconds); !problem.empty()) return fail_usage(problem);
  options.source_date_epoch = seconds;
  return std::nullopt;
}

}  // namespace

int main(int argc, char** argv) {
  if (!vorlin::start_program(program_name)) return vorlin::mkdisc_refused;
  vorlin::set_up_run_signals();
  vorlin::mkdisc_options options;
  if (auto status = read_command_line(argc, argv, options)) return *status;
  if (auto status = read_environment(options)) return *status;
  options.show_progress = ::isatty(STDERR_FILENO) == 1;
  return vorlin::make_disc(options, stdout, stderr);
}
