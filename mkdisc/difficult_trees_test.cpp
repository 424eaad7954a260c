// Trees that the ISO library or the console's tools trip over. Folders of
// many long names, which libisofs lays out in more sectors than it writes,
// become whole discs (every file read back by xorriso and listed by wit); the
// directory mender is shown on a stream of a few sectors; a tree whose FST
// is over the cap is refused while the disc is planned. Then the warnings
// for what the console's tools would say of a disc: a game ID whose letter
// is another region's or none's, and folders deeper than wit follows.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/endian.h"
#include "mkdisc/directory_mender.h"
#include "mkdisc/disc_plan.h"
#include "mkdisc/identity_options.h"
#include "mkdisc/make_disc.h"
#include "tests/support/capture_output.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_trees.h"

namespace vorlin {
namespace {

namespace fs = std::filesystem;
using bytes = std::vector<std::uint8_t>;

constexpr std::int64_t small_disc = 8 * 1024 * 1024;
const std::string sample_dol = std::string(SAMPLE_DOL_DIR) + "/sample.dol";

struct mkdisc_run {
  int status = -1;
  std::string out;
  std::string err;
};

mkdisc_run run_mkdisc(mkdisc_options options) {
  options.program = sample_dol;
  options.disc_size = small_disc;
  const test::captured_run run = test::capture_output_and_errors(
      [&](std::FILE* out, std::FILE* err) { return make_disc(options, out, err); });
  return {run.result, run.out, run.err};
}

std::string text_of(const bytes& b) { return std::string(b.begin(), b.end()); }
bytes bytes_of(const std::string& s) { return bytes(s.begin(), s.end()); }

// ---- Folders of many long names

struct long_name_case {
  const char* name;
  int files;
  std::size_t name_length;
  bool shared_prefix;  // all names alike up to their last digits
};

// The names of one case: each its own length up to `name_length`, so that
// their continuation areas fall on every offset of a sector.
std::vector<std::string> long_names(const long_name_case& c) {
  std::vector<std::string> names;
  for (int i = 0; i < c.files; ++i) {
    const std::string number = std::to_string(100000 + i);
    const std::size_t length = c.shared_prefix ? c.name_length : c.name_length - static_cast<std::size_t>(i % 61);
    std::string name = c.shared_prefix ? std::string(length - number.size(), 'x') : std::string();
    if (!c.shared_prefix)
      for (std::size_t k = 0; name.size() + number.size() < length; ++k)
        name.push_back(static_cast<char>('a' + (static_cast<std::size_t>(i) * 7 + k * 3) % 26));
    names.push_back(name + number);
  }
  return names;
}

std::set<std::string> wit_paths_under(const std::string& disc, const std::string& folder) {
  const test::run_result run = test::run_program({WIT_PROGRAM, "files", disc});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  std::set<std::string> paths;
  std::istringstream lines(run.out);
  const std::string prefix = "/files/" + folder + "/";
  for (std::string line; std::getline(lines, line);) {
    const std::size_t at = line.find(prefix);
    if (at != std::string::npos && line.size() > at + prefix.size()) paths.insert(line.substr(at + prefix.size()));
  }
  return paths;
}

TEST(LongNameFolders, BecomeDiscsThatHoldEveryFile) {
  const long_name_case cases[] = {
      {"1,000 names of 200 bytes", 1000, 200, false},
      {"300 names of 150 bytes with one prefix", 300, 150, true},
      {"700 names of up to 255 bytes", 700, 255, false},
  };
  for (const long_name_case& c : cases) {
    test::temp_dir dir;
    fs::create_directories(dir.root() / "long" / "inner");
    const std::vector<std::string> names = long_names(c);
    std::set<std::string> expected;
    for (std::size_t i = 0; i < names.size(); ++i) {
      // Every third one in a folder inside, so that a mended folder is
      // followed by another.
      const std::string path = (i % 3 == 0 ? "inner/" : "") + names[i];
      dir.write_file("long/" + path, bytes_of(path + "\n"));
      expected.insert(path);
    }
    expected.insert("inner/");
    mkdisc_options options;
    options.output = dir.path("disc.iso");
    options.paths = {dir.path("long")};
    const mkdisc_run run = run_mkdisc(options);
    ASSERT_EQ(run.status, mkdisc_done) << c.name << ": " << run.err;
    EXPECT_EQ(run.err, "") << c.name;

    const std::string extracted = dir.path("extracted");
    const test::run_result extract = test::run_program(
        {XORRISO_PATH, "-osirrox", "on", "-indev", options.output, "-extract", "/long", extracted});
    ASSERT_EQ(extract.exit_status, 0) << c.name << ": " << extract.err;
    std::set<std::string> found;
    for (const auto& entry : fs::recursive_directory_iterator(extracted)) {
      const std::string path = fs::relative(entry.path(), extracted).string();
      if (entry.is_directory()) {
        found.insert(path + "/");
        continue;
      }
      found.insert(path);
      EXPECT_EQ(text_of(test::read_file(entry.path().string())), path + "\n") << c.name;
    }
    EXPECT_EQ(found, expected) << c.name;
    EXPECT_EQ(wit_paths_under(options.output, "long"), expected) << c.name;
  }
}

// ---- The mender on a stream of sectors

using sector = std::array<std::uint8_t, 2048>;

// The primary volume descriptor: the root folder of one sector at 18, the L
// path table at `path_table`.
sector descriptor(std::uint32_t path_table) {
  sector s{};
  s[0] = 1;
  std::memcpy(s.data() + 1, "CD001", 5);
  s[156] = 34;
  store_le32(s.data() + 156 + 2, 18);
  store_le32(s.data() + 156 + 10, 2048);
  s[156 + 25] = 2;
  s[156 + 32] = 1;
  store_le32(s.data() + 140, path_table);
  return s;
}

void put_record(sector& s, std::size_t& at, std::uint32_t place, char name) {
  s[at] = 34;
  store_le32(s.data() + at + 2, place);
  store_le32(s.data() + at + 10, 2048);
  s[at + 25] = 2;
  s[at + 32] = 1;
  s[at + 33] = static_cast<std::uint8_t>(name);
  at += 34;
}

// A folder's one sector of records: "." at `place`, "..", and one
// subfolder "A" at `child` when there is one.
sector folder(std::uint32_t place, std::uint32_t child) {
  sector s{};
  std::size_t at = 0;
  put_record(s, at, place, '\0');
  put_record(s, at, 18, '\1');
  if (child != 0) put_record(s, at, child, 'A');
  return s;
}

sector continuation() {
  sector s{};
  std::memcpy(s.data(), "NM\x0A\x01\x00" "abcde", 10);
  return s;
}

sector path_table() {
  sector s{};
  s[0] = 1;
  store_le32(s.data() + 2, 18);
  store_le16(s.data() + 6, 1);
  return s;
}

struct mended_stream {
  std::vector<std::uint32_t> zeros_before;  // for each sector given
  std::optional<std::string> overlong_folder;
};

mended_stream mend(const std::vector<sector>& sectors) {
  directory_mender mender;
  mended_stream result;
  for (const sector& s : sectors) {
    const directory_mender::step step = mender.next(s.data());
    result.zeros_before.push_back(step.zeros_before);
    if (step.overlong_folder) result.overlong_folder = step.overlong_folder;
  }
  return result;
}

// Sectors 0 to 17: the system area, the descriptor and a terminator.
std::vector<sector> volume_start(std::uint32_t path_table_place) {
  std::vector<sector> sectors(16);
  sectors.push_back(descriptor(path_table_place));
  sector terminator{};
  terminator[0] = 255;
  sectors.push_back(terminator);
  return sectors;
}

TEST(DirectoryMender, PutsBackTheSectorsThatAFolderCameOutShort) {
  struct mender_case {
    const char* name;
    std::uint32_t child;       // where the root's records place folder A
    std::uint32_t path_table;  // where the descriptor places the L path table
    int root_continuations;    // sectors written behind the root's records
    int child_continuations;
    std::vector<std::uint32_t> zeros;  // zeros before the root's sector, A's, the path table's
    std::optional<std::string> overlong;
  };
  const mender_case cases[] = {
      {"as reckoned", 20, 22, 1, 1, {0, 0, 0}, std::nullopt},
      {"root one short", 21, 23, 1, 1, {0, 1, 0}, std::nullopt},
      {"both short", 22, 26, 1, 1, {0, 2, 2}, std::nullopt},
      // The root's path on the disc is empty: its folders' begin with "/".
      {"root one too long", 20, 22, 2, 1, {0, 0, 0}, ""},
  };
  for (const mender_case& c : cases) {
    std::vector<sector> sectors = volume_start(c.path_table);
    std::vector<std::size_t> watched;
    watched.push_back(sectors.size());
    sectors.push_back(folder(18, c.child));
    for (int i = 0; i < c.root_continuations; ++i) sectors.push_back(continuation());
    watched.push_back(sectors.size());
    sectors.push_back(folder(c.child, 0));
    for (int i = 0; i < c.child_continuations; ++i) sectors.push_back(continuation());
    watched.push_back(sectors.size());
    sectors.push_back(path_table());
    sectors.push_back(continuation());  // file data: passed as it is
    const mended_stream mended = mend(sectors);
    if (c.overlong) {
      EXPECT_EQ(mended.overlong_folder, c.overlong) << c.name;
      continue;
    }
    EXPECT_EQ(mended.overlong_folder, std::nullopt) << c.name;
    std::vector<std::uint32_t> zeros;
    for (std::size_t at : watched) zeros.push_back(mended.zeros_before[at]);
    EXPECT_EQ(zeros, c.zeros) << c.name;
    std::uint32_t total = 0;
    for (std::uint32_t z : mended.zeros_before) total += z;
    EXPECT_EQ(total, c.zeros[1] + c.zeros[2]) << c.name << ": zeros anywhere else";
  }
}

// ---- The FST's cap, while the disc is planned

TEST(PlannedFst, ATreeOverTheCapIsRefusedBeforeTheImageIsLaidOut) {
  test::temp_dir dir;
  test::user_tree tree = test::largest_fst_tree(dir);
  test::grow_past_the_largest_fst(dir, tree);
  mkdisc_options options;
  options.output = dir.path("disc.iso");
  options.program = sample_dol;
  options.paths = tree.paths;
  disc_plan plan;
  std::string refusal;
  const test::captured_run run = test::capture_output([&](std::FILE* out) {
    refusal = plan_disc(options, out, plan);
    return 0;
  });
  EXPECT_EQ(refusal,
            "the FST for 14506 files and 31 folders would be at least 1059345 bytes; the apploader places it at "
            "the top of main memory, where it may take at most 1040384; no disc was written");
  EXPECT_EQ(run.out, "Program    : sample.dol, " + std::to_string(fs::file_size(sample_dol)) +
                         " bytes, catalog count 0x0004\n"
                         "Title      : GAMECUBE \"EL TORITO\" BOOTLOADER\n"
                         "Game ID    : GBLPQV  region NTSC-U (country code 1)\n");
}

// ---- Warnings

TEST(IdentityOptions, GameIdLettersOfNoRegionOrAnotherAreTold) {
  struct letter_case {
    std::string id;
    std::optional<disc_region> region;
    std::uint32_t country_code;  // the disc's, as the identity gives it
    std::optional<std::string> warning;
  };
  const std::string verdict = ": Dolphin's verify will report that the region code does not match the game ID";
  const letter_case cases[] = {
      {"QAA5", std::nullopt, 1, "game ID QAA5 ends in 5, which is no region's letter" + verdict},
      {"GTGA", disc_region::pal, 2, "game ID GTGA ends in A, which is no region's letter" + verdict},
      {"GTGD", disc_region::ntsc_u, 1, "game ID GTGD ends in D, a letter of PAL, but the disc is NTSC-U (country code 1)" + verdict},
      {"GTGW", disc_region::ntsc_u, 1,
       "game ID GTGW ends in W, a letter of NTSC-J and PAL, but the disc is NTSC-U (country code 1)" + verdict},
      {"GTGJ", std::nullopt, 1, "game ID GTGJ ends in J, a letter of NTSC-J, but the disc is NTSC-U (country code 1)" + verdict},
      {"GTGD", disc_region::pal, 2, std::nullopt},
      {"GTGW", disc_region::pal, 2, std::nullopt},
      {"GTGK", disc_region::ntsc_j, 0, std::nullopt},
      {"GTGE", std::nullopt, 1, std::nullopt},
      // Told by the disagreement with --region instead.
      {"GTGJ", disc_region::pal, 2, std::nullopt},
  };
  for (const letter_case& c : cases) {
    identity_choice choice;
    choice.game_id = c.id;
    choice.region = c.region;
    EXPECT_EQ(id_letter_warning(choice, c.country_code), c.warning) << c.id;
  }
  EXPECT_EQ(id_letter_warning(identity_choice{}, 1), std::nullopt) << "the standard ID is left alone";
}

std::string deep_folder_tree(const test::temp_dir& dir, int folders) {
  std::string path = "deep";
  for (int level = 2; level <= folders; ++level) path += "/d" + std::to_string(level);
  fs::create_directories(dir.root() / path);
  dir.write_file(path + "/bottom.txt", bytes_of("bottom\n"));
  return path;
}

TEST(MkdiscWarnings, AreToldBetweenTheFindingsAndTheDisc) {
  struct warning_case {
    const char* name;
    std::optional<std::string> game_id;
    int folders;  // how deep the tree goes
    std::string warnings;
  };
  const warning_case cases[] = {
      {"a game ID of no region", "QAA5", 1,
       "Warning    : game ID QAA5 ends in 5, which is no region's letter: Dolphin's verify will report that the "
       "region code does not match the game ID\n"},
      {"as deep as wit follows", std::nullopt, 25, ""},
      {"deeper than wit follows", std::nullopt, 26,
       "Warning    : DIR/deep/d2/d3/d4/d5/d6/d7/d8/d9/d10/d11/d12/d13/d14/d15/d16/d17/d18/d19/d20/d21/d22/d23/"
       "d24/d25/d26 lies 26 folders deep on the disc: wit follows the FST only 25 folders deep, and its extract "
       "of the disc stops at a failed assertion\n"},
  };
  for (const warning_case& c : cases) {
    test::temp_dir dir;
    deep_folder_tree(dir, c.folders);
    mkdisc_options options;
    options.output = dir.path("disc.iso");
    options.paths = {dir.path("deep")};
    options.identity.game_id = c.game_id;
    const mkdisc_run run = run_mkdisc(options);
    EXPECT_EQ(run.status, mkdisc_done) << c.name << ": " << run.err;
    std::string out = run.out;
    const std::string folder = dir.root().string();
    for (std::size_t at = out.find(folder); at != std::string::npos; at = out.find(folder))
      out.replace(at, folder.size(), "DIR");
    const std::string id = c.game_id.value_or("GBLP");
    EXPECT_EQ(out, "Program    : sample.dol, " + std::to_string(fs::file_size(sample_dol)) +
                       " bytes, catalog count 0x0004\n"
                       "Title      : GAMECUBE \"EL TORITO\" BOOTLOADER\n"
                       "Game ID    : " + id + "QV  region NTSC-U (country code 1)\n" + c.warnings +
                       "Disc       : DIR/disc.iso, 8388608 bytes\n"
                       "The console would start this program at 80003100.\n")
        << c.name;
  }
}

}  // namespace
}  // namespace vorlin
