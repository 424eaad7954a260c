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
      {"caf\xC3\xA9", "\"caf\\u00C3\\u00A9\""},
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
