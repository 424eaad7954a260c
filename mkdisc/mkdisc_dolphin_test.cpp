// Discs that vorlin-mkdisc made, booted in Dolphin by scripts/boot-in-dolphin.sh:
// the sample program from its DOL and from its ELF, and from the ELFs that
// other linkers and layouts make of it, each with an identity of its own;
// and discs of a tree of files, of thousands of files and of deep folders
// and of the largest FST, scrubbed to RVZ by dolphin-tool and booted from
// the RVZ.
// Label: dolphin.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_trees.h"

namespace vorlin {
namespace {

namespace fs = std::filesystem;

bool dolphin_is_installed() {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(std::string(path != nullptr ? path : "") + ":/usr/games");
  for (std::string dir; std::getline(dirs, dir, ':');)
    if (!dir.empty() && fs::exists(fs::path(dir) / "dolphin-emu-nogui")) return true;
  return false;
}

std::string last_line(const std::string& text) {
  std::string line;
  std::istringstream in(text);
  for (std::string next; std::getline(in, next);) line = next;
  return line.substr(0, line.rfind(" (after "));
}

// sample.dol, sample.elf, and each ELF that the build linked another way.
std::vector<std::string> programs() {
  std::vector<std::string> names = {"sample.dol", "sample.elf"};
  std::istringstream layouts(ELF_LAYOUT_SAMPLES);
  for (std::string name; std::getline(layouts, name, ',');)
    if (!name.empty()) names.push_back(name + ".elf");
  return names;
}

class MkdiscDolphin : public testing::TestWithParam<std::string> {};

TEST_P(MkdiscDolphin, BootsTheSampleProgram) {
  if (!dolphin_is_installed()) GTEST_SKIP() << "dolphin-emu-nogui is not installed (Debian package dolphin-emu)";
  test::temp_dir dir;
  const std::string disc = dir.path("disc.iso");
  const std::string program = std::string(SAMPLE_DOL_DIR) + "/" + GetParam();
  const test::run_result made = test::run_program(
      {VORLIN_MKDISC_PROGRAM, "--title", "Sample in Dolphin", "--game-id", "GSDE", "--region",
       "ntsc-u", "-o", disc, program});
  ASSERT_EQ(made.exit_status, 0) << made.out << made.err;
  const test::run_result boot = test::run_program({"/bin/bash", BOOT_IN_DOLPHIN_SCRIPT, disc});
  EXPECT_EQ(last_line(boot.out), "booted: the program's line is in Dolphin's log") << boot.out;
  EXPECT_EQ(boot.exit_status, 0);
}

// A packed program often ends a few hundred bytes before its last segment
// does: the sample with the last 16 bytes of its data segment, zeros, cut
// off. vorlin-mkdisc gives them back as zeros, and the program runs.
TEST(MkdiscDolphinShortDol, BootsTheSampleCutShortOfItsLastSegment) {
  if (!dolphin_is_installed()) GTEST_SKIP() << "dolphin-emu-nogui is not installed (Debian package dolphin-emu)";
  test::temp_dir dir;
  std::vector<std::uint8_t> dol = test::read_file(std::string(SAMPLE_DOL_DIR) + "/sample.dol");
  ASSERT_GT(dol.size(), 16u);
  ASSERT_TRUE(std::all_of(dol.end() - 16, dol.end(), [](std::uint8_t b) { return b == 0; }));
  dol.resize(dol.size() - 16);
  const std::string program = dir.write_file("cut.dol", dol);
  const std::string disc = dir.path("disc.iso");
  const test::run_result made = test::run_program({VORLIN_MKDISC_PROGRAM, "-o", disc, program});
  ASSERT_EQ(made.exit_status, 0) << made.out << made.err;
  EXPECT_NE(made.out.find("Warning    : the file ends at "), std::string::npos) << made.out;
  const test::run_result boot = test::run_program({"/bin/bash", BOOT_IN_DOLPHIN_SCRIPT, disc});
  EXPECT_EQ(last_line(boot.out), "booted: the program's line is in Dolphin's log") << boot.out;
  EXPECT_EQ(boot.exit_status, 0);
}

INSTANTIATE_TEST_SUITE_P(Programs, MkdiscDolphin, testing::ValuesIn(programs()),
                         [](const testing::TestParamInfo<std::string>& param) {
                           std::string name(param.param);
                           name[name.find('.')] = '_';  // sample.dol -> sample_dol
                           return name;
                         });

// A scrubbed RVZ keeps what the disc's FST names; Dolphin boots it, so
// the boot catalog and the DOL are among what it kept.
class MkdiscScrubbedRvz : public testing::TestWithParam<test::user_tree (*)(const test::temp_dir&)> {};

TEST_P(MkdiscScrubbedRvz, DolphinBootsIt) {
  if (!dolphin_is_installed() || std::string(DOLPHIN_TOOL).empty())
    GTEST_SKIP() << "dolphin-emu-nogui or dolphin-tool is not installed (Debian package dolphin-emu)";
  test::temp_dir dir;
  const test::user_tree tree = GetParam()(dir);
  const std::string disc = dir.path("disc.iso");
  std::vector<std::string> make = {VORLIN_MKDISC_PROGRAM, "-o", disc, std::string(SAMPLE_DOL_DIR) + "/sample.dol"};
  make.insert(make.end(), tree.paths.begin(), tree.paths.end());
  const test::run_result made = test::run_program(make);
  ASSERT_EQ(made.exit_status, 0) << made.out << made.err;
  const std::string rvz = dir.path("disc.rvz");
  const test::run_result scrub =
      test::run_program({DOLPHIN_TOOL, "convert", "-u", dir.path("dolphin-user"), "-i", disc, "-o", rvz, "-f",
                         "rvz", "--scrub", "-b", "131072", "-c", "zstd", "-l", "5"});
  ASSERT_EQ(scrub.exit_status, 0) << scrub.out << scrub.err;
  std::filesystem::remove(disc);  // only the RVZ is left to boot
  const test::run_result boot = test::run_program({"/bin/bash", BOOT_IN_DOLPHIN_SCRIPT, rvz});
  EXPECT_EQ(last_line(boot.out), "booted: the program's line is in Dolphin's log") << boot.out;
  EXPECT_EQ(boot.exit_status, 0);
}

INSTANTIATE_TEST_SUITE_P(Trees, MkdiscScrubbedRvz,
                         testing::Values(&test::mixed_tree, &test::thousands_tree, &test::deep_tree,
                                         &test::largest_fst_tree),
                         [](const testing::TestParamInfo<MkdiscScrubbedRvz::ParamType>& param) {
                           test::temp_dir scratch;
                           return std::string(param.param(scratch).name);
                         });

}  // namespace
}  // namespace vorlin
