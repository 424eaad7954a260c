#pragma once
// The command-line messages of vorlin-boot, vorlin-mkdisc and
// vorlin-banner-png, in the form of the GNU tools: a usage error is the fault
// and a pointer to --help, on standard error, and what getopt_long refused is
// told in those tools' words.

#include <string>

namespace vorlin {

// The exit status of a command line the program refuses.
inline constexpr int usage_error_status = 2;

// Prints "NAME: PROBLEM" and "Try 'NAME --help' for more information." to
// standard error and returns usage_error_status, for main to return. The name
// is the program's fixed one, not argv[0].
int fail_usage(const char* program_name, const std::string& problem);

// What getopt_long refused: `argument` is the refused argument, `short_option`
// the letter getopt_long looked at (optopt), and `missing_value` tells a known
// option given without its value from an unknown one.
std::string refused_option(const std::string& argument, int short_option, bool missing_value);

}  // namespace vorlin
