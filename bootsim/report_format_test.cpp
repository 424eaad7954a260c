/*
 * Checks render_report against literal expected texts, with arguments taken from a word list and
 * %s texts from an address map in place of registers and emulated memory. Both tests go through
 * render, which keeps its own position in the word list for each call.
 */
#include "bootsim/report_format.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace vorlin {
namespace {

std::string render(const std::string& format, std::vector<std::uint32_t> words,
                   std::map<std::uint32_t, std::string> texts = {}) {
  std::size_t next = 0;
  report_arguments arguments;
  // A format that takes more words than the case lists gets 0xDEADDEAD, so the surplus shows in
  // the output instead of reading past the vector.
  arguments.next_word = [&]() { return next < words.size() ? words[next++] : 0xDEADDEAD; };
  // An address missing from the map gives an empty text, because operator[] inserts one; that
  // needs a map that is not const.
  arguments.text_at = [&](std::uint32_t address) { return texts[address]; };
  return render_report(format, arguments);
}

TEST(ReportFormat, RendersAsPrintfWould) {
  struct format_case {
    const char* format;
    std::vector<std::uint32_t> words;
    const char* expected;
  };
  // In "%c%c" the word 0x14B keeps only its low byte 0x4B, 'K'. In "%8.3x" the precision first
  // makes 00a, then the width adds five spaces.
  const format_case cases[] = {
      {"\"El Torito\" apploader\n", {}, "\"El Torito\" apploader\n"},
      {"step %d\n", {4}, "step 4\n"},
      {"%d %i", {0xFFFFFFFB, 0x80000000}, "-5 -2147483648"},
      {"%u", {0xFFFFFFFF}, "4294967295"},
      {"%x %X %08X %0X", {0xBEEF, 0xBEEF, 0x817FFFC0, 0x9800}, "beef BEEF 817FFFC0 9800"},
      {"%04X|%02X%02X", {0x1C, 0x55, 0xAA}, "001C|55AA"},
      {"%#x %#o %o", {255, 8, 0}, "0xff 010 0"},
      {"%5d|%-5d|%05d|%+d|% d", {42, 42, 42, 42, 42}, "   42|42   |00042|+42| 42"},
      {"%.3d|%8.3x|%.0d", {7, 0xA, 0}, "007|     00a|"},
      {"%*d|%-*d", {4, 1, 3, 2}, "   1|2  "},
      {"%c%c", {'O', 0x14B}, "OK"},
      {"%p", {0x80003100}, "0x80003100"},
      {"%ld %lx %hhu %zu", {1, 2, 3, 4}, "1 2 3 4"},
      {"100%%", {}, "100%"},
      {"%q and %", {}, "%q and %"},
      {"%lld", {}, "%lld"},
  };
  for (const auto& c : cases) EXPECT_EQ(render(c.format, c.words), c.expected) << c.format;
}

TEST(ReportFormat, TextsComeFromMemory) {
  const std::map<std::uint32_t, std::string> texts = {{0x81201000, "EL TORITO"}};
  EXPECT_EQ(render("[%s] [%12s] [%-10s] [%.2s]", {0x81201000, 0x81201000, 0x81201000, 0x81201000},
                   texts),
            "[EL TORITO] [   EL TORITO] [EL TORITO ] [EL]");
}

}  // namespace
}  // namespace vorlin
