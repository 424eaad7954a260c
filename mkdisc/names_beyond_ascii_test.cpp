// Names beyond ASCII through the console's disc tools, on a disc of each
// region: wit (which reads FST names as Latin-1) and the current
// dolphin-tool (Shift-JIS) each extract every file as a file of its own,
// with its bytes, under the names written out below; so does dolphin-tool
// from its own scrubbed RVZ. vorlin-mkdisc's whole output tells each name.
// dolphin-tool also reads every character that the FST's names may hold in
// Shift-JIS as that character, and two names that would be one are refused.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/utf8.h"
#include "disc/region.h"
#include "disc/shift_jis.h"
#include "mkdisc/fst_name.h"
#include "mkdisc/make_disc.h"
#include "tests/support/capture_output.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace vorlin {
namespace {

namespace fs = std::filesystem;
using bytes = std::vector<std::uint8_t>;

constexpr std::int64_t test_disc_size = 16 * 1024 * 1024;
const std::string sample_dol = std::string(SAMPLE_DOL_DIR) + "/sample.dol";

// Each file and folder of the tree: its path as the PC names it, as wit
// extracts it and as dolphin-tool does (folders end in "/").
struct named_path {
  std::string host;
  std::string wit;
  std::string dolphin_tool;
};

const std::vector<named_path> tree = {
    {"names/", "names/", "names/"},
    {"names/readme.txt", "names/readme.txt", "names/readme.txt"},
    // Small letters beyond ASCII: escaped, as both show them.
    {"names/caf\xC3\xA9.txt", "names/caf%C3%A9.txt", "names/caf%C3%A9.txt"},
    {"names/caf\xC3\xA8.txt", "names/caf%C3%A8.txt", "names/caf%C3%A8.txt"},
    {"names/Gr\xC3\xBC\xC3\x9F" "e.txt", "names/Gr%C3%BC%C3%9F" "e.txt", "names/Gr%C3%BC%C3%9F" "e.txt"},
    {"names/100% caf\xC3\xA9.txt", "names/100%25 caf%C3%A9.txt", "names/100%25 caf%C3%A9.txt"},
    // Signs and capitals of Latin-1: wit shows them, dolphin-tool katakana.
    {"names/Stra\xC3\x9F" "e.txt", "names/Stra\xC3\x9F" "e.txt", "names/Stra\xEF\xBE\x9F" "e.txt"},
    {"names/\xC3\x9C" "bung/", "names/\xC3\x9C" "bung/", "names/\xEF\xBE\x9C" "bung/"},
    {"names/\xC3\x9C" "bung/\xC3\x9F.txt", "names/\xC3\x9C" "bung/\xC3\x9F.txt",
     "names/\xEF\xBE\x9C" "bung/\xEF\xBE\x9F.txt"},
    // Kana and kanji: dolphin-tool shows them, wit Latin-1 letters and C1
    // control characters (U+0083 and so on), a backslash among them for ソ.
    {"names/\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0.txt", "names/\xC2\x83Q\xC2\x81[\xC2\x83\xC2\x80.txt",
     "names/\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0.txt"},
    {"names/\xE3\x82\xBD\xE3\x83\xBC\xE3\x82\xB9.txt", "names/\xC2\x83\\\xC2\x81[\xC2\x83X.txt",
     "names/\xE3\x82\xBD\xE3\x83\xBC\xE3\x82\xB9.txt"},
    {"names/\xE6\x97\xA5\xE6\x9C\xAC caf\xC3\xA9.txt", "names/\xC2\x93\xC3\xBA\xC2\x96{ caf%C3%A9.txt",
     "names/\xE6\x97\xA5\xE6\x9C\xAC caf%C3%A9.txt"},
    {"names/donn\xC3\xA9" "es/", "names/donn%C3%A9" "es/", "names/donn%C3%A9" "es/"},
    {"names/donn\xC3\xA9" "es/\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB.bin",
     "names/donn%C3%A9" "es/\xC2\x83t\xC2\x83@\xC2\x83" "C\xC2\x83\xC2\x8B.bin",
     "names/donn%C3%A9" "es/\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB.bin"},
};

bool is_folder(const std::string& path) { return path.ends_with('/'); }

// Each file holds its own name, so that a file under another's name shows.
bytes content_of(const std::string& host_path) {
  const std::string text = host_path + "\n";
  return bytes(text.begin(), text.end());
}

std::string build_tree(const test::temp_dir& dir) {
  for (const named_path& path : tree) {
    if (is_folder(path.host)) {
      fs::create_directories(dir.root() / path.host);
    } else {
      dir.write_file(path.host, content_of(path.host));
    }
  }
  return dir.path("names");
}

// Every file and folder below `root` by its path from there, files with
// their bytes; the FST's own banner and structures left out.
struct extracted_tree {
  std::map<std::string, bytes> files;
  std::set<std::string> folders;
  bool operator==(const extracted_tree&) const = default;
};

extracted_tree extracted_below(const fs::path& root) {
  extracted_tree got;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string path = fs::relative(entry.path(), root).string();
    if (path == "opening.bnr" || path == "sample.dol" || path.starts_with("iso9660-structures")) continue;
    if (entry.is_directory()) {
      got.folders.insert(path + "/");
    } else {
      got.files[path] = test::read_file(entry.path().string());
    }
  }
  return got;
}

extracted_tree expected_as(std::string named_path::*as) {
  extracted_tree want;
  for (const named_path& path : tree) {
    if (is_folder(path.host)) {
      want.folders.insert(path.*as);
    } else {
      want.files[path.*as] = content_of(path.host);
    }
  }
  return want;
}

std::string names_of(const extracted_tree& t) {
  std::string all;
  for (const std::string& folder : t.folders) all += folder + "\n";
  for (const auto& [name, unused] : t.files) all += name + "\n";
  return all;
}

void expect_extracted(const extracted_tree& got, const extracted_tree& want) {
  EXPECT_EQ(names_of(got), names_of(want));
  EXPECT_TRUE(got == want) << "a file holds other bytes";
}

// The warnings, in the order of the paths' bytes.
const char* const warnings =
    "Warning    : /names/100% caf\xC3\xA9.txt has its FST name with %-escapes: dolphin-tool and wit show "
    "100%25 caf%C3%A9.txt\n"
    "Warning    : /names/Gr\xC3\xBC\xC3\x9F" "e.txt has its FST name with %-escapes: dolphin-tool and wit show "
    "Gr%C3%BC%C3%9F" "e.txt\n"
    "Warning    : /names/Stra\xC3\x9F" "e.txt has its FST name in Latin-1: dolphin-tool shows "
    "Stra\xEF\xBE\x9F" "e.txt, wit Stra\xC3\x9F" "e.txt\n"
    "Warning    : /names/caf\xC3\xA8.txt has its FST name with %-escapes: dolphin-tool and wit show "
    "caf%C3%A8.txt\n"
    "Warning    : /names/caf\xC3\xA9.txt has its FST name with %-escapes: dolphin-tool and wit show "
    "caf%C3%A9.txt\n"
    "Warning    : /names/donn\xC3\xA9" "es has its FST name with %-escapes: dolphin-tool and wit show "
    "donn%C3%A9" "es\n"
    "Warning    : /names/donn\xC3\xA9" "es/\xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB.bin has its FST name "
    "in Shift-JIS: dolphin-tool shows \xE3\x83\x95\xE3\x82\xA1\xE3\x82\xA4\xE3\x83\xAB.bin, wit "
    "\\u0083t\\u0083@\\u0083" "C\\u0083\\u008B.bin\n"
    "Warning    : /names/\xC3\x9C" "bung has its FST name in Latin-1: dolphin-tool shows \xEF\xBE\x9C" "bung, "
    "wit \xC3\x9C" "bung\n"
    "Warning    : /names/\xC3\x9C" "bung/\xC3\x9F.txt has its FST name in Latin-1: dolphin-tool shows "
    "\xEF\xBE\x9F.txt, wit \xC3\x9F.txt\n"
    "Warning    : /names/\xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0.txt has its FST name in Shift-JIS: dolphin-tool "
    "shows \xE3\x82\xB2\xE3\x83\xBC\xE3\x83\xA0.txt, wit \\u0083Q\\u0081[\\u0083\\u0080.txt\n"
    "Warning    : /names/\xE3\x82\xBD\xE3\x83\xBC\xE3\x82\xB9.txt has its FST name in Shift-JIS: dolphin-tool "
    "shows \xE3\x82\xBD\xE3\x83\xBC\xE3\x82\xB9.txt, wit \\u0083\\\\u0081[\\u0083X.txt\n"
    "Warning    : /names/\xE6\x97\xA5\xE6\x9C\xAC caf\xC3\xA9.txt has its FST name in Shift-JIS with %-escapes: "
    "dolphin-tool shows \xE6\x97\xA5\xE6\x9C\xAC caf%C3%A9.txt, wit \\u0093\xC3\xBA\\u0096{ caf%C3%A9.txt\n";

mkdisc_options options_for(const std::string& tree_path, const std::string& disc) {
  mkdisc_options options;
  options.output = disc;
  options.program = sample_dol;
  options.paths = {tree_path};
  options.disc_size = test_disc_size;
  return options;
}

struct region_case {
  disc_region region;
  const char* game_id_line;
};

class NamesBeyondAscii : public testing::TestWithParam<region_case> {
 protected:
  void SetUp() override {
    if (std::string(CURRENT_DOLPHIN_TOOL).empty())
      GTEST_SKIP() << "the current dolphin-tool is not installed (scripts/install-deps.sh)";
  }
  test::temp_dir dir_;
  std::string disc_ = dir_.path("disc.iso");
};

TEST_P(NamesBeyondAscii, EachToolExtractsEveryFileAsItsOwn) {
  mkdisc_options options = options_for(build_tree(dir_), disc_);
  options.identity.region = GetParam().region;
  const test::captured_run run = test::capture_output_and_errors(
      [&](std::FILE* out, std::FILE* err) { return make_disc(options, out, err); });
  ASSERT_EQ(run.result, mkdisc_done) << run.err;
  EXPECT_EQ(run.out, "Program    : sample.dol, " + std::to_string(fs::file_size(sample_dol)) +
                         " bytes, catalog count 0x0004\n"
                         "Title      : GAMECUBE \"EL TORITO\" BOOTLOADER\n" +
                         GetParam().game_id_line + warnings + "Disc       : " + disc_ +
                         ", 16777216 bytes\n"
                         "The console would start this program at 80003100.\n");
  EXPECT_EQ(run.err, "");

  const test::run_result wit = test::run_program({WIT_PROGRAM, "extract", "--quiet", disc_, dir_.path("wit")});
  ASSERT_EQ(wit.exit_status, 0) << wit.err;
  const fs::path wit_disc = *fs::directory_iterator(dir_.path("wit"));  // named by the game ID
  expect_extracted(extracted_below(wit_disc / "files"), expected_as(&named_path::wit));

  const test::run_result dolphin =
      test::run_program({CURRENT_DOLPHIN_TOOL, "extract", "-q", "-i", disc_, "-o", dir_.path("dolphin")});
  ASSERT_EQ(dolphin.exit_status, 0) << dolphin.err;
  expect_extracted(extracted_below(fs::path(dir_.path("dolphin")) / "files"), expected_as(&named_path::dolphin_tool));

  // The tool's convert crashes once the file it wrote is whole, so what it
  // wrote is judged, not its exit status: extracted, it is the tree.
  const std::string rvz = dir_.path("disc.rvz");
  test::run_program({CURRENT_DOLPHIN_TOOL, "convert", "-u", dir_.path("dolphin-user"), "-i", disc_, "-o", rvz, "-f",
                     "rvz", "--scrub", "-b", "131072", "-c", "zstd", "-l", "5"});
  const test::run_result from_rvz =
      test::run_program({CURRENT_DOLPHIN_TOOL, "extract", "-q", "-i", rvz, "-o", dir_.path("from-rvz")});
  ASSERT_EQ(from_rvz.exit_status, 0) << from_rvz.err;
  expect_extracted(extracted_below(fs::path(dir_.path("from-rvz")) / "files"),
                   expected_as(&named_path::dolphin_tool));
}

INSTANTIATE_TEST_SUITE_P(
    Regions, NamesBeyondAscii,
    testing::Values(region_case{disc_region::ntsc_u, "Game ID    : GBLEQV  region NTSC-U (country code 1)\n"},
                    region_case{disc_region::ntsc_j, "Game ID    : GBLJQV  region NTSC-J (country code 0)\n"},
                    region_case{disc_region::pal, "Game ID    : GBLPQV  region PAL (country code 2)\n"}),
    [](const testing::TestParamInfo<region_case>& param) {
      switch (param.param.region) {
        case disc_region::ntsc_j: return "ntsc_j";
        case disc_region::ntsc_u: return "ntsc_u";
        case disc_region::pal: return "pal";
      }
      return "";
    });

// Names of 40 characters that hold, between them, every character beyond
// ASCII that an FST name may have in Shift-JIS, and one of all of ASCII's
// printable characters but '/': dolphin-tool lists each as it is, wit each
// byte as its Latin-1 character.
TEST(NamesBeyondAsciiTable, DolphinToolReadsEveryCharacterAsItIs) {
  if (std::string(CURRENT_DOLPHIN_TOOL).empty())
    GTEST_SKIP() << "the current dolphin-tool is not installed (scripts/install-deps.sh)";
  std::vector<std::string> names(1);
  for (char c = ' '; c <= '~'; ++c)
    if (c != '/') names.back() += c;
  std::size_t in_name = 40;
  for (char32_t c = 0x80; c < 0x10000; ++c) {
    std::string unused;
    if (!append_shift_jis(c, unused)) continue;
    if (in_name == 40) {
      names.emplace_back();
      in_name = 0;
    }
    append_utf8(c, names.back());
    ++in_name;
  }
  ASSERT_EQ(names.size(), 1u + (63 + 6878 + 39) / 40);
  test::temp_dir dir;
  fs::create_directories(dir.root() / "chars");
  for (const std::string& name : names) dir.write_file("chars/" + name, bytes{'x'});
  const std::string disc = dir.path("disc.iso");
  const test::captured_run run = test::capture_output_and_errors([&](std::FILE* out, std::FILE* err) {
    return make_disc(options_for(dir.path("chars"), disc), out, err);
  });
  ASSERT_EQ(run.result, mkdisc_done) << run.err;

  std::set<std::string> want_dolphin, want_wit;
  for (const std::string& name : names) {
    want_dolphin.insert(name);
    want_wit.insert(as_wit_shows(fst_name_for(name).bytes));
  }
  const auto listed = [](const std::string& out, const std::string& folder) {
    std::set<std::string> got;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
      if (const std::size_t at = line.find(folder); at != std::string::npos && at + folder.size() < line.size())
        got.insert(line.substr(at + folder.size()));
    return got;
  };
  const test::run_result dolphin = test::run_program({CURRENT_DOLPHIN_TOOL, "extract", "-l", "-i", disc});
  ASSERT_EQ(dolphin.exit_status, 0) << dolphin.err;
  EXPECT_EQ(listed(dolphin.out, "chars/"), want_dolphin);
  const test::run_result wit = test::run_program({WIT_PROGRAM, "files", disc});
  ASSERT_EQ(wit.exit_status, 0) << wit.err;
  EXPECT_EQ(listed(wit.out, "files/chars/"), want_wit);
}

// Two names of a folder that the FST would hold as the same bytes: refused
// before a disc is left, with both names and what the tools would show.
TEST(NamesBeyondAsciiTable, NamesThatWouldBeOneAreRefused) {
  struct same_case {
    std::string first;
    std::string second;
    std::string err;
  };
  const same_case cases[] = {
      {"\xC3\x9C" "bung.txt", "\xEF\xBE\x9C" "bung.txt",
       "vorlin-mkdisc: /same/\xC3\x9C" "bung.txt and /same/\xEF\xBE\x9C" "bung.txt would have the same name in "
       "the FST (dolphin-tool shows \xEF\xBE\x9C" "bung.txt, wit \xC3\x9C" "bung.txt); rename one of them\n"},
      {"caf\xC3\xA9.txt", "caf%C3%A9.txt",
       "vorlin-mkdisc: /same/caf%C3%A9.txt and /same/caf\xC3\xA9.txt would have the same name in the FST "
       "(dolphin-tool and wit show caf%C3%A9.txt); rename one of them\n"},
  };
  for (const same_case& c : cases) {
    test::temp_dir dir;
    fs::create_directories(dir.root() / "same");
    dir.write_file("same/" + c.first, bytes{'1'});
    dir.write_file("same/" + c.second, bytes{'2'});
    const std::string disc = dir.path("disc.iso");
    const test::captured_run run = test::capture_output_and_errors([&](std::FILE* out, std::FILE* err) {
      return make_disc(options_for(dir.path("same"), disc), out, err);
    });
    EXPECT_EQ(run.result, mkdisc_refused) << c.first;
    EXPECT_EQ(run.err, c.err);
    EXPECT_FALSE(fs::exists(disc)) << c.first;
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.root()), fs::directory_iterator{}), 1) << "a file left behind";
  }
}

}  // namespace
}  // namespace vorlin
