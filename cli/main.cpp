// vorlin: prints the banner, then runs the one job that the command line
// names, or prints the usage text. The exit status is 0 whatever happened;
// the job's own output is the report.

#include <cstdio>

#include "base/write_failure_signals.h"

#if defined(_WIN32)
#include <string>
#include <vector>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include "base/windows_utf16.h"
#endif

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

void run(int argc, char** argv) {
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
}

}  // namespace

#if defined(_WIN32)
// Windows passes the arguments in UTF-16; through main they would pass the
// ANSI code page, which turns every letter it lacks into '?'. They become
// UTF-8 here, the paths are opened with the wide calls, and a path is
// printed as UTF-8, which a console shows while its output code page is
// UTF-8 (set for the run, then put back).
int wmain(int argc, wchar_t** wide_argv) {
  std::vector<std::string> arguments;
  for (int i = 0; i < argc; ++i) arguments.push_back(vorlin::utf8_from_utf16(wide_argv[i]));
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);

  const UINT console_code_page = GetConsoleOutputCP();
  SetConsoleOutputCP(CP_UTF8);
  run(argc, argv.data());
  std::fflush(stdout);
  if (console_code_page != 0) SetConsoleOutputCP(console_code_page);
  return 0;
}
#else
int main(int argc, char** argv) {
  run(argc, argv);
  return 0;
}
#endif
