// vorlin-mkdisc: one command from a program to a judged console disc with an
// identity of its own. Findings and the verdict go to standard output, a
// failure to standard error; the exit status is 0 only when the console
// would start the program from the disc.

#include <cstdio>
#include <string>
#include <string_view>

#include "mkdisc/make_disc.h"

namespace {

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
    "  --region REGION       ntsc-u, ntsc-j or pal\n"
    "  --banner PICTURE.png  the menu's 96 x 32 picture\n"
    "  --description TEXT    the menu's description, at most 127 bytes\n"
    "  --help                print this text\n"
    "Exit status: 0 the console would start the program, 1 refused (no disc\n"
    "written), 2 usage error.\n";

int usage_error(const std::string& message) {
  std::fprintf(stderr, "vorlin-mkdisc: %s\n", message.c_str());
  std::fputs(usage, stderr);
  return vorlin::mkdisc_usage_error;
}

}  // namespace

int main(int argc, char** argv) {
  vorlin::mkdisc_options options;
  std::vector<std::string> operands;
  bool options_done = false;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (options_done || argument.empty() || argument[0] != '-' || argument == "-") {
      operands.push_back(argument);
      continue;
    }
    if (argument == "--") {
      options_done = true;
      continue;
    }
    if (argument == "--help") {
      std::fputs(usage, stdout);
      return 0;
    }
    const bool takes_value = argument == "-o" || argument == "--title" || argument == "--game-id" ||
                             argument == "--maker" || argument == "--region" ||
                             argument == "--banner" || argument == "--description";
    if (!takes_value) return usage_error("unknown option " + argument);
    if (i + 1 >= argc) return usage_error(argument + " needs a value");
    const std::string value = argv[++i];
    auto& id = options.identity;
    if (argument == "-o") {
      options.output = value;
    } else if (argument == "--title") {
      id.title = value;
    } else if (argument == "--game-id") {
      id.game_id = value;
    } else if (argument == "--maker") {
      id.maker = value;
    } else if (argument == "--region") {
      id.region = vorlin::region_named(value);
      if (!id.region) return usage_error("--region: \"" + value + "\" is not ntsc-u, ntsc-j or pal");
    } else if (argument == "--banner") {
      id.banner_path = value;
    } else {
      id.description = value;
    }
  }
  if (options.output.empty()) return usage_error("no disc to write: -o DISC.iso is missing");
  if (operands.empty()) return usage_error("no PROGRAM given");
  options.program = operands.front();
  options.paths.assign(operands.begin() + 1, operands.end());
  return vorlin::make_disc(options, stdout, stderr);
}
