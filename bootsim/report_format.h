#pragma once
// Renders the texts that the apploader hands to the boot ROM's report
// routine: a printf-style format and 32-bit arguments, as the console's C
// library would print them.

#include <cstdint>
#include <functional>
#include <string>

namespace vorlin {

struct report_arguments {
  // The next 32-bit argument, in order (registers first, then the stack).
  std::function<std::uint32_t()> next_word;
  // The zero-ended text at an address of the emulated memory.
  std::function<std::string(std::uint32_t address)> text_at;
};

// Conversions: d i u x X o c s p %, with the flags - 0 + space #, a field
// width and a precision (numbers or *), and the length letters h hh l z t j,
// which all mean 32 bits here. Anything else is copied as it stands.
std::string render_report(const std::string& format, const report_arguments& arguments);

}  // namespace vorlin
