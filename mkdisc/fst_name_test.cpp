// The FST's bytes for names beyond ASCII, with the whole warning that each
// gets: Shift-JIS where every character has a form in it, Latin-1 where
// every character is one of ¡ to ß, escapes otherwise; and what each of the
// console's disc tools shows for them. (The tools themselves extract such
// names in console_tools_test.cpp.)

#include "mkdisc/fst_name.h"

#include <gtest/gtest.h>

#include <string>

namespace vorlin {
namespace {

// Each row goes through fst_name_for and then, beyond ASCII, fst_name_warning, so it pins the
// choice of form as well as the bytes. The rows with escapes show that one character ruling out
// both Shift-JIS and Latin-1 changes the whole name: in Grüße the ß, which Latin-1 alone would
// keep, is escaped along with the ü.
TEST(FstName, BytesFormAndWarningOfEachKindOfName) {
  struct name_case {
    const char* what;
    std::string rock_ridge;
    std::string fst;
    fst_name_form form;
    std::string warning;  // for the name at the disc's root; empty for ASCII
  };
  // A literal is split after a hex escape where the next character is a hex digit too, as in
  // "\xC2\xB1" "1.txt", because the escape would otherwise swallow it. A percent sign stays as it
  // is in ASCII and Shift-JIS names and becomes %25 only in an escaped one. In the row that is not
  // UTF-8, 0xE9 begins no whole sequence and turns into %E9; the reading goes on with the next
  // byte, so the kanji behind it still gets its Shift-JIS bytes 0x93 0xFA.
  const name_case cases[] = {
      {"ASCII", "Mixed.Case 100%.TXT", "Mixed.Case 100%.TXT", fst_name_form::ascii, ""},
      {"kana", "\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0.txt", "\x83\x51\x81\x5B\x83\x80.txt",
       fst_name_form::shift_jis,
       "/\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0.txt has its FST name in Shift-JIS: dolphin-tool shows "
       "\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0.txt, wit \\u0083Q\\u0081[\\u0083\\u0080.txt"},
      {"kanji and a percent sign, kept", "100% \xE6\x97\xA5\xE6\x9C\xAC", "100% \x93\xFA\x96\x7B",
       fst_name_form::shift_jis,
       "/100% \xE6\x97\xA5\xE6\x9C\xAC has its FST name in Shift-JIS: dolphin-tool shows 100% "
       "\xE6\x97\xA5\xE6\x9C\xAC, wit 100% \\u0093\xC3\xBA\\u0096{"},
      {"a Latin-1 sign that Shift-JIS has too", "\xC2\xB1" "1.txt", "\x81\x7D" "1.txt", fst_name_form::shift_jis,
       "/\xC2\xB1" "1.txt has its FST name in Shift-JIS: dolphin-tool shows \xC2\xB1" "1.txt, wit \\u0081}1.txt"},
      {"a capital and sharp s", "\xC3\x9C" "ber Stra\xC3\x9F" "e.txt", "\xDC" "ber Stra\xDF" "e.txt",
       fst_name_form::latin1,
       "/\xC3\x9C" "ber Stra\xC3\x9F" "e.txt has its FST name in Latin-1: dolphin-tool shows \xEF\xBE\x9C"
       "ber Stra\xEF\xBE\x9F" "e.txt, wit \xC3\x9C" "ber Stra\xC3\x9F" "e.txt"},
      {"the first and last of the signs and capitals", "\xC2\xA1\xC3\x9F", "\xA1\xDF", fst_name_form::latin1,
       "/\xC2\xA1\xC3\x9F has its FST name in Latin-1: dolphin-tool shows \xEF\xBD\xA1\xEF\xBE\x9F, wit "
       "\xC2\xA1\xC3\x9F"},
      {"a small letter", "caf\xC3\xA9.txt", "caf%C3%A9.txt", fst_name_form::escaped,
       "/caf\xC3\xA9.txt has its FST name with %-escapes: dolphin-tool and wit show caf%C3%A9.txt"},
      {"a small letter that would join the next into a kanji", "\xC3\xA0" "b", "%C3%A0b", fst_name_form::escaped,
       "/\xC3\xA0" "b has its FST name with %-escapes: dolphin-tool and wit show %C3%A0b"},
      {"small letters beside capitals", "Gr\xC3\xBC\xC3\x9F" "e", "Gr%C3%BC%C3%9F" "e", fst_name_form::escaped,
       "/Gr\xC3\xBC\xC3\x9F" "e has its FST name with %-escapes: dolphin-tool and wit show Gr%C3%BC%C3%9F" "e"},
      {"no-break space", "a\xC2\xA0" "b", "a%C2%A0b", fst_name_form::escaped,
       "/a\xC2\xA0" "b has its FST name with %-escapes: dolphin-tool and wit show a%C2%A0b"},
      {"a percent sign beside an escape", "100% caf\xC3\xA9", "100%25 caf%C3%A9", fst_name_form::escaped,
       "/100% caf\xC3\xA9 has its FST name with %-escapes: dolphin-tool and wit show 100%25 caf%C3%A9"},
      {"kanji beside an escape", "\xE6\x97\xA5\xE6\x9C\xAC caf\xC3\xA9", "\x93\xFA\x96\x7B caf%C3%A9",
       fst_name_form::escaped,
       "/\xE6\x97\xA5\xE6\x9C\xAC caf\xC3\xA9 has its FST name in Shift-JIS with %-escapes: dolphin-tool shows "
       "\xE6\x97\xA5\xE6\x9C\xAC caf%C3%A9, wit \\u0093\xC3\xBA\\u0096{ caf%C3%A9"},
      {"the full-width reverse solidus", "\xEF\xBC\xBC", "%EF%BC%BC", fst_name_form::escaped,
       "/\xEF\xBC\xBC has its FST name with %-escapes: dolphin-tool and wit show %EF%BC%BC"},
      {"a C1 control character", "a\xC2\x85", "a%C2%85", fst_name_form::escaped,
       "/a\xC2\x85 has its FST name with %-escapes: dolphin-tool and wit show a%C2%85"},
      {"beyond the first plane", "\xF0\x9F\x98\x80", "%F0%9F%98%80", fst_name_form::escaped,
       "/\xF0\x9F\x98\x80 has its FST name with %-escapes: dolphin-tool and wit show %F0%9F%98%80"},
      {"not UTF-8", "caf\xE9 \xE6\x97\xA5", "caf%E9 \x93\xFA", fst_name_form::escaped,
       "/caf\xE9 \xE6\x97\xA5 has its FST name in Shift-JIS with %-escapes: dolphin-tool shows caf%E9 \xE6\x97\xA5, "
       "wit caf%E9 \\u0093\xC3\xBA"},
      {"cut short", "caf\xC3", "caf%C3", fst_name_form::escaped,
       "/caf\xC3 has its FST name with %-escapes: dolphin-tool and wit show caf%C3"},
  };
  for (const name_case& c : cases) {
    const fst_name name = fst_name_for(c.rock_ridge);
    // These expectations do not stop the test, so one wrong row hides no later one; c.what tells
    // which row it was.
    EXPECT_EQ(name.bytes, c.fst) << c.what;
    EXPECT_EQ(name.form, c.form) << c.what;
    // fst_name_warning would give a text for an ASCII name as well, so the empty warning of that
    // row is not compared.
    if (c.form != fst_name_form::ascii) {
      // The path goes into the warning byte for byte, even where it is not UTF-8; only what the
      // tools show is rewritten.
      EXPECT_EQ(fst_name_warning("/" + c.rock_ridge, name), c.warning) << c.what;
    }
  }
}

// What wit extracts is each byte as its Latin-1 character, the C1 control
// characters among them; the warning writes those as escapes.
TEST(FstName, WhatTheToolsExtract) {
  // 0x83 0x51 is one two-byte character in Shift-JIS, 0xDF a half-width katakana on its own, and %
  // is ASCII in both readings.
  const std::string bytes = "\x83\x51\xDF%";
  // Four bytes make four characters; those from 0x80 up take two bytes each in UTF-8, 0x83 as 0xC2
  // 0x83 and 0xDF as 0xC3 0x9F.
  EXPECT_EQ(as_wit_shows(bytes), "\xC2\x83Q\xC3\x9F%");
  EXPECT_EQ(as_dolphin_tool_shows(bytes), "\xE3\x82\xB2\xEF\xBE\x9F%");
  // Only the C1 character is rewritten; ß, above that range, stays as it is.
  EXPECT_EQ(what_the_tools_show(bytes), "dolphin-tool shows \xE3\x82\xB2\xEF\xBE\x9F%, wit \\u0083Q\xC3\x9F%");
}

}  // namespace
}  // namespace vorlin
