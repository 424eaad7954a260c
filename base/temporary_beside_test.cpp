#include "base/temporary_beside.h"

#include <gtest/gtest.h>

#include <string>

namespace vorlin {
namespace {

TEST(TemporaryBeside, NameKeepsToTheTargetsLengthWhenItMust) {
  struct name_case {
    std::string target;
    std::size_t longest;
    std::string temporary;
  };
  const name_case cases[] = {
      {"disc.iso", 255, ".disc.iso.XXXXXX"},
      {std::string(247, 'd'), 255, "." + std::string(247, 'd') + ".XXXXXX"},
      {std::string(248, 'd'), 255, "." + std::string(240, 'd') + ".XXXXXX"},
      {"disc.iso", 12, "..XXXXXX"},
      // Never cut inside a character: the two bytes of 'é' go together.
      {"a\xC3\xA9" "bcdefgh", 12, ".a.XXXXXX"},
      {"ab\xC3\xA9" "cdefgh", 12, ".ab.XXXXXX"},
  };
  for (const name_case& c : cases) EXPECT_EQ(temporary_name_for(c.target, c.longest), c.temporary) << c.target;
}

// A bare name's temporary is made in the current folder; a path's beside it.
TEST(TemporaryBeside, TheTemporaryLiesInTheTargetsFolder) {
  const temporary_place bare = temporary_place_beside("disc.iso");
  EXPECT_EQ(bare.folder, ".");
  EXPECT_EQ(bare.pattern, "./.disc.iso.XXXXXX");
  const temporary_place nested = temporary_place_beside("/tmp/out/banner.png");
  EXPECT_EQ(nested.folder, "/tmp/out");
  EXPECT_EQ(nested.pattern, "/tmp/out/.banner.png.XXXXXX");
}

}  // namespace
}  // namespace vorlin
