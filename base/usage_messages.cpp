/*
 * Words command-line refusals and prints them: refused_option turns what getopt_long rejected into
 * a sentence, and fail_usage puts a sentence on standard error and hands back the exit status.
 */
#include "base/usage_messages.h"

#include <cstdio>

namespace vorlin {

int fail_usage(const char* program_name, const std::string& problem) {
  std::fprintf(stderr, "%s: %s\nTry '%s --help' for more information.\n", program_name, problem.c_str(),
               program_name);
  return usage_error_status;
}

std::string refused_option(const std::string& argument, int short_option, bool missing_value) {
  const bool is_long = argument.rfind("--", 0) == 0;
  // Short options can be bundled, so in -abc only the letter tells which one was refused.
  const std::string letter(1, static_cast<char>(short_option));
  if (missing_value) {
    if (is_long) return "option '" + argument + "' requires an argument";
    return "option requires an argument -- '" + letter + "'";
  }
  if (!is_long) return "invalid option -- '" + letter + "'";
  if (const std::size_t equals = argument.find('='); equals != std::string::npos)
    return "option '" + argument.substr(0, equals) + "' doesn't allow an argument";
  return "unrecognized option '" + argument + "'";
}

}  // namespace vorlin
