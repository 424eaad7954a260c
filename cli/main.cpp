// vorlin: prints the banner, then runs the one job that the command line
// names, or prints the usage text. The exit status is 0 whatever happened;
// the job's own output is the report.

#include <cstdio>

#include "cli/write_failure_signals.h"
#include "dol/check_dol.h"
#include "iso/patch_iso.h"

namespace {

constexpr const char* banner = "Tesk marrowby Bootable Disc Helper Utility 0.1\n\n";
constexpr const char* usage =
    "To test a dol file for booting use : vorlin -c dolfile.dol\n"
    "To patch a Tesk ISO image use      : vorlin -f file.iso\n";

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The whole argument must be the option, ignoring the case of ASCII letters
// only, so that no locale can change which options are accepted.
bool is_option(const char* argument, const char* option) {
  for (; *argument != '\0' && *option != '\0'; ++argument, ++option)
    if (ascii_lower(*argument) != ascii_lower(*option)) return false;
  return *argument == '\0' && *option == '\0';
}

}  // namespace

int main(int argc, char** argv) {
  vorlin::let_write_failures_reach_the_checks();
  std::fputs(banner, stdout);
  if (argc != 3) {
    std::fputs(usage, stdout);
  } else if (is_option(argv[1], "-c")) {
    vorlin::check_dol(argv[2]);
  } else if (is_option(argv[1], "-f")) {
    vorlin::patch_iso(argv[2]);
  } else {
    std::fputs(usage, stdout);
  }
  return 0;
}
