// vorlin-mkdisc: one command from a program to a judged console disc with an
// identity of its own. Findings and the verdict go to standard output, a
// failure to standard error; the exit status is 0 only when the console
// would start the program from the disc. The command line follows the GNU
// conventions, as vorlin-boot's does: --help and --version on standard
// output, a usage error as two lines on standard error with status 2.

#include <getopt.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/standard_streams.h"
#include "base/usage_messages.h"
#include "mkdisc/disc_times.h"
#include "mkdisc/make_disc.h"
#include "mkdisc/run_signals.h"

namespace {

// The name in messages is fixed, as in the usage text: argv[0] may be any path.
constexpr const char* program_name = "vorlin-mkdisc";

constexpr const char* version_text = "vorlin-mkdisc (marrowby) 0.1\n";

constexpr const char* usage =
    "Usage: vorlin-mkdisc [options] -o DISC.iso PROGRAM [FILE|DIR ...]\n"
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
    "  --region REGION       ntsc-u, ntsc-j or pal\n"
    "  --banner PICTURE.png  the menu's 96 x 32 picture\n"
    "  --description TEXT    the menu's description, at most 127 bytes\n"
    "  -h, --help            print this text and exit\n"
    "  --version             print the version and exit\n"
    "Every time on the disc is an input's own, at most SOURCE_DATE_EPOCH\n"
    "when that is set; the same inputs make the same disc.\n"
    "Exit status: 0 the console would start the program, 1 refused (no disc\n"
    "written), 2 usage error.\n";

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
int print_text(const char* text) {
  std::fputs(text, stdout);
  if (auto problem = vorlin::report_failure(stdout); !problem.empty()) {
    std::fprintf(stderr, "%s: %s\n", program_name, problem.c_str());
    return vorlin::mkdisc_refused;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Before any file is opened, so that none of them takes the number of a
  // closed standard stream. Standard error may be the closed one: the
  // message is then lost, and no file can have taken its number.
  if (auto problem = vorlin::open_closed_standard_streams(); !problem.empty()) {
    std::fprintf(stderr, "%s: %s\n", program_name, problem.c_str());
    return vorlin::mkdisc_refused;
  }
  vorlin::set_up_run_signals();
  vorlin::mkdisc_options options;
  auto& id = options.identity;
  opterr = 0;  // the messages are ours, with the fixed program name
  for (;;) {
    // The leading ':' makes a missing value ':' rather than '?'.
    const int option = getopt_long(argc, argv, ":o:h", long_options, nullptr);
    if (option == -1) break;
    switch (option) {
      case 'o':
        options.output = optarg;
        break;
      case title_option:
        id.title = optarg;
        break;
      case game_id_option:
        id.game_id = optarg;
        break;
      case maker_option:
        id.maker = optarg;
        break;
      case maker_name_option:
        id.maker_name = optarg;
        break;
      case long_maker_name_option:
        id.long_maker_name = optarg;
        break;
      case region_option:
        id.region = vorlin::region_named(optarg);
        if (!id.region)
          return vorlin::fail_usage(program_name,
                                    std::string("--region: \"") + optarg + "\" is not ntsc-u, ntsc-j or pal");
        break;
      case banner_option:
        id.banner_path = optarg;
        break;
      case description_option:
        id.description = optarg;
        break;
      case 'h':
        return print_text(usage);
      case version_option:
        return print_text(version_text);
      default:
        return vorlin::fail_usage(program_name, vorlin::refused_option(argv[optind - 1], optopt, option == ':'));
    }
  }
  if (options.output.empty()) return vorlin::fail_usage(program_name, "no disc to write: -o DISC.iso is missing");
  if (optind == argc) return vorlin::fail_usage(program_name, "no PROGRAM given");
  options.program = argv[optind];
  options.paths.assign(argv + optind + 1, argv + argc);
  if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH"); epoch != nullptr) {
    std::int64_t seconds = 0;
    if (auto problem = vorlin::parse_source_date_epoch(epoch, seconds); !problem.empty())
      return vorlin::fail_usage(program_name, problem);
    options.source_date_epoch = seconds;
  }
  options.show_progress = ::isatty(STDERR_FILENO) == 1;
  return vorlin::make_disc(options, stdout, stderr);
}
