// The JSON writer: strings that scripts can parse whatever an apploader
// printed, and the layout of nested values.

#include <gtest/gtest.h>

#include "boot/json.h"

namespace vorlin {
namespace {

TEST(Json, StringsAreEscaped) {
  const struct {
    std::string text;
    std::string quoted;
  } cases[] = {
      {"", "\"\""},
      {"step 1\n", "\"step 1\\n\""},
      {"\"El Torito\" apploader", "\"\\\"El Torito\\\" apploader\""},
      {"C:\\disc.iso", "\"C:\\\\disc.iso\""},
      {"a\tb\rc", "\"a\\tb\\rc\""},
      {std::string("nul\0one\x01", 8), "\"nul\\u0000one\\u0001\""},
      {"del\x7F", "\"del\\u007F\""},
      // Well-formed UTF-8 passes through: two, three and four bytes, the
      // first and last of each length.
      {"caf\xC3\xA9.dol", "\"caf\xC3\xA9.dol\""},
      {"\xC2\x80\xDF\xBF", "\"\xC2\x80\xDF\xBF\""},
      {"\xE0\xA0\x80\xEF\xBF\xBF\xE2\x82\xAC", "\"\xE0\xA0\x80\xEF\xBF\xBF\xE2\x82\xAC\""},
      {"\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", "\"\xF0\x90\x80\x80\xF4\x8F\xBF\xBF\""},
      // Anything else byte by byte: Latin-1, a stray continuation byte, a
      // sequence cut short (at the end and before an ASCII byte), overlong
      // forms, a surrogate, past U+10FFFF, bytes that never occur.
      {"caf\xE9", "\"caf\\u00E9\""},
      {"\x80", "\"\\u0080\""},
      {"\xC3", "\"\\u00C3\""},
      {"\xE2\x82", "\"\\u00E2\\u0082\""},
      {"\xC3x", "\"\\u00C3x\""},
      {"\xC0\xAF", "\"\\u00C0\\u00AF\""},
      {"\xE0\x9F\xBF", "\"\\u00E0\\u009F\\u00BF\""},
      {"\xF0\x8F\xBF\xBF", "\"\\u00F0\\u008F\\u00BF\\u00BF\""},
      {"\xED\xA0\x80", "\"\\u00ED\\u00A0\\u0080\""},
      {"\xF4\x90\x80\x80", "\"\\u00F4\\u0090\\u0080\\u0080\""},
      {"\xF5\xFE\xFF", "\"\\u00F5\\u00FE\\u00FF\""},
      // A good character right behind a bad byte is kept.
      {"\xFF\xC3\xA9", "\"\\u00FF\xC3\xA9\""},
  };
  for (const auto& c : cases) EXPECT_EQ(json_quote(c.text), c.quoted);
}

TEST(Json, NestedValuesAreIndentedTwoSpacesALevel) {
  const json_value document = json_value::object{
      {"name", "disc"},
      {"size", std::uint32_t{0x81800000}},
      {"read", true},
      {"none", json_value()},
      {"empty", json_value::array{}},
      {"nothing", json_value::object{}},
      {"list", json_value::array{1, json_value::object{{"a", false}}}},
  };
  EXPECT_EQ(document.write(),
            "{\n"
            "  \"name\": \"disc\",\n"
            "  \"size\": 2172649472,\n"
            "  \"read\": true,\n"
            "  \"none\": null,\n"
            "  \"empty\": [],\n"
            "  \"nothing\": {},\n"
            "  \"list\": [\n"
            "    1,\n"
            "    {\n"
            "      \"a\": false\n"
            "    }\n"
            "  ]\n"
            "}\n");
}

}  // namespace
}  // namespace vorlin
