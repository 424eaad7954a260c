// The FST of vorlin-mkdisc's discs, as the job writes it: the whole table of
// a mixed tree in entry order, links and special files told and left out, an
// FST near the limit that the top of memory sets, and the trees whose FST
// cannot be.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "base/endian.h"
#include "disc/console_fst.h"
#include "mkdisc/make_disc.h"
#include "tests/support/capture_output.h"
#include "tests/support/mkdisc_discs.h"
#include "tests/support/patch_test_support.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_trees.h"

namespace vorlin {
namespace {

namespace fs = std::filesystem;
using bytes = std::vector<std::uint8_t>;
using test::boot_report;
using test::boot_report_of;
using test::last_line;
using test::make_disc_of;
using test::sample_dol;
using test::test_disc_size;
using test::wit_files;
using test::without_sector_number;

// The whole FST of the mixed tree, in entry order: each folder's entries by
// name without regard to ASCII case, the banner and the structures folder
// among the tree's own; café escaped. (The structures follow libisofs's
// layout: each tree's directories and path tables lie in a run of their own.)
TEST(MkdiscFst, TheMixedTreesWholeTableInEntryOrder) {
  test::temp_dir dir;
  const std::string disc = dir.path("disc.iso");
  make_disc_of(test::mixed_tree(dir), disc);
  const bytes header = test::read_range(disc, 0, 0x440);
  const auto files = decode_fst_files(test::read_range(disc, load_be32(&header[0x424]), load_be32(&header[0x428])));
  ASSERT_TRUE(files.has_value());
  std::vector<std::string> paths;
  for (const fst_file& f : *files) paths.push_back(without_sector_number(f.path));
  EXPECT_EQ(paths, (std::vector<std::string>{
                       "/data/A Long Name With Spaces, Longer Than Thirty Characters.txt",
                       "/data/caf%C3%A9.txt",
                       "/data/empty",
                       "/data/levels/level-one.bin",
                       "/data/levels/whole-sector.bin",
                       "/data/Mixed.Case.TXT",
                       "/iso9660-structures/boot-catalog",
                       "/iso9660-structures/directories",  // of the Rock Ridge tree
                       "/iso9660-structures/directories",  // of the Joliet tree
                       "/iso9660-structures/path-tables",
                       "/iso9660-structures/path-tables",
                       "/iso9660-structures/volume-descriptors",
                       "/opening.bnr",
                       "/readme.txt",
                       "/sample.dol",
                   }));
}

// ---- What the FST cannot hold

struct mkdisc_result {
  int status = -1;
  std::string out;
  std::string err;
};

mkdisc_result run_mkdisc(const std::vector<std::string>& paths, const std::string& output) {
  mkdisc_options options;
  options.output = output;
  options.program = sample_dol;
  options.paths = paths;
  options.disc_size = test_disc_size;
  const test::captured_run run = test::capture_output_and_errors(
      [&](std::FILE* out, std::FILE* err) { return make_disc(options, out, err); });
  return {run.result, run.out, run.err};
}

// A symbolic link and a FIFO stay in the ISO 9660 tree for PCs; the FST has
// no form for either, so each is told and left out of it.
TEST(MkdiscFst, LinksAndSpecialFilesAreToldAndLeftOut) {
  test::temp_dir dir;
  fs::create_directories(dir.root() / "tree");
  dir.write_file("tree/target.txt", bytes{'t', '\n'});
  fs::create_symlink("target.txt", dir.root() / "tree" / "link");
  ASSERT_EQ(::mkfifo(dir.path("tree/pipe").c_str(), 0600), 0);
  const std::string disc = dir.path("disc.iso");
  const mkdisc_result run = run_mkdisc({dir.path("tree")}, disc);
  EXPECT_EQ(run.status, mkdisc_done) << run.err;
  EXPECT_EQ(run.out,
            "Program    : sample.dol, " + std::to_string(fs::file_size(sample_dol)) +
                " bytes, catalog count 0x0004\n"
                "Title      : GAMECUBE \"EL TORITO\" BOOTLOADER\n"
                "Game ID    : GBLPQV  region NTSC-U (country code 1)\n"
                "Not in FST : /tree/link, a symbolic link, which the console's FST has no form for\n"
                "Not in FST : /tree/pipe, a special file, which the console's FST has no form for\n"
                "Disc       : " + disc + ", 16777216 bytes\n"
                "The console would start this program at 80003100.\n");
  EXPECT_EQ(run.err, "");
  const std::set<std::string> listed = wit_files(disc);
  EXPECT_TRUE(listed.contains("tree/target.txt"));
  EXPECT_FALSE(listed.contains("tree/link"));
  EXPECT_FALSE(listed.contains("tree/pipe"));
  const test::run_result find = test::run_program({XORRISO_PATH, "-indev", disc, "-find", "/tree", "-type", "l"});
  EXPECT_NE(find.out.find("'/tree/link'"), std::string::npos) << find.out;
}

// The largest FSTs that the top of memory holds: the program is still
// judged to start (the FST and bi2 lie above it and above the boot ROM's
// stack), and vorlin-boot sees the FST read end at the end of memory.
TEST(MkdiscFst, AnFstNearItsLimitLeavesTheProgramItsRoom) {
  test::temp_dir dir;
  const test::user_tree tree = test::largest_fst_tree(dir);
  const std::string disc = dir.path("disc.iso");
  const std::string out = make_disc_of(tree, disc);
  EXPECT_EQ(last_line(out), "The console would start this program at 80003100.");
  EXPECT_EQ(load_be32(test::read_range(disc, 0x428, 4).data()), 986'377u);
  // 986,377 rounded up to 32 is 986,400 (0xF0D20): from 0x8170F2E0 up, and bi2
  // below it from 0x8170D2E0.
  const boot_report report = boot_report_of(disc);
  EXPECT_NE(report.out.find("length 000F0D20  to 8170F2E0\n"), std::string::npos) << report.out;
  EXPECT_NE(report.out.find("length 00002000  to 8170D2E0\n"), std::string::npos) << report.out;
  EXPECT_EQ(report.exit_status, 0);
}

TEST(MkdiscFst, TreesWhoseFstCannotBeAreRefused) {
  test::temp_dir dir;
  fs::create_directories(dir.root() / "banner");
  const std::string banner = dir.write_file("banner/Opening.BNR", bytes{'x'});
  fs::create_directories(dir.root() / "iso9660-Structures");
  test::user_tree long_names = test::largest_fst_tree(dir);
  test::grow_past_the_largest_fst(dir, long_names);
  struct refusal_case {
    std::string path;
    std::string err;
  };
  const refusal_case cases[] = {
      {banner, "vorlin-mkdisc: the disc's root holds Opening.BNR, the name of the console's banner file\n"},
      {dir.path("iso9660-Structures"),
       "vorlin-mkdisc: the disc's root holds iso9660-Structures, the name of the FST's folder for the ISO 9660 "
       "structures\n"},
      {dir.path("long-names"),
       "vorlin-mkdisc: the FST for 14506 files and 31 folders would be at least 1059345 bytes; the apploader "
       "places it at the top of main memory, where it may take at most 1040384; no disc was written\n"},
  };
  for (const refusal_case& c : cases) {
    const std::string disc = dir.path("disc.iso");
    const mkdisc_result run = run_mkdisc({c.path}, disc);
    EXPECT_EQ(run.status, mkdisc_refused) << c.path;
    EXPECT_EQ(run.err, c.err);
    EXPECT_FALSE(fs::exists(disc)) << c.path;
  }
  std::set<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir.root())) left.insert(entry.path().filename().string());
  EXPECT_EQ(left, (std::set<std::string>{"banner", "iso9660-Structures", "long-names"})) << "no temporary file";
}

}  // namespace
}  // namespace vorlin
