// vorlin-mkdisc's job run in-process on small discs (the console disc size
// is the program's; the tests pad to 4 MiB), read back by the peers: xorriso
// extracts the file tree, wit reads the identity and the banner, vorlin-boot
// and vorlin -f judge and recognise the disc. Then every refusal, with no
// file left behind.

#include "mkdisc/make_disc.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "base/endian.h"
#include "disc/boot_area.h"
#include "disc/el_torito.h"
#include "image/boot_header_image.h"
#include "image/png_file.h"
#include "mkdisc/banner_picture.h"
#include "tests/support/capture_output.h"
#include "tests/support/dol_builder.h"
#include "tests/support/elf_builder.h"
#include "tests/support/patch_test_support.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace vorlin {
namespace {

namespace fs = std::filesystem;
using bytes = std::vector<std::uint8_t>;

constexpr std::int64_t small_disc = 4 * 1024 * 1024;
const std::string sample_dol = std::string(SAMPLE_DOL_DIR) + "/sample.dol";
const std::string sample_elf = std::string(SAMPLE_DOL_DIR) + "/sample.elf";

struct mkdisc_run {
  int status = -1;
  std::string out;
  std::string err;
};

mkdisc_run run_mkdisc(mkdisc_options options) {
  if (options.disc_size == console_disc_size) options.disc_size = small_disc;
  const test::captured_run run = test::capture_output_and_errors(
      [&](std::FILE* out, std::FILE* err) { return make_disc(options, out, err); });
  return {run.result, run.out, run.err};
}

// Every name in a directory, recursively, relative to it.
std::set<std::string> names_in(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    names.insert(fs::relative(entry.path(), dir).string());
  return names;
}

bytes pattern_bytes(std::size_t count, unsigned seed) {
  bytes b(count);
  for (std::size_t i = 0; i < count; ++i) b[i] = static_cast<std::uint8_t>((i * 7 + seed) ^ (i >> 9));
  return b;
}

// The user's files: a text file, and a directory with a nested one and a
// file of an odd size.
struct user_files {
  test::temp_dir dir;
  std::string readme;
  std::string data;
  user_files() {
    readme = dir.write_file("readme.txt", bytes{'h', 'e', 'l', 'l', 'o', '\n'});
    fs::create_directories(dir.root() / "data" / "levels");
    dir.write_file("data/levels/level-one.bin", pattern_bytes(100'001, 3));
    dir.write_file("data/A Long Name With Spaces.txt", pattern_bytes(5000, 9));
    data = dir.path("data");
  }
};

mkdisc_options options_for(const std::string& output, const std::string& program,
                           std::vector<std::string> paths = {}) {
  mkdisc_options options;
  options.output = output;
  options.program = program;
  options.paths = std::move(paths);
  return options;
}

std::string write_picture(const test::temp_dir& dir, std::uint32_t width, std::uint32_t height) {
  rgba_picture picture;
  picture.width = width;
  picture.height = height;
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x)
      picture.pixels.push_back({static_cast<std::uint8_t>(x * 2), static_cast<std::uint8_t>(y * 8),
                                200, static_cast<std::uint8_t>(x < 4 ? 0 : 255)});
  const std::string path = dir.path("banner-" + std::to_string(width) + "x" + std::to_string(height) + ".png");
  EXPECT_EQ(write_png(path, picture), "");
  return path;
}

identity_choice own_identity(const std::string& banner) {
  identity_choice choice;
  choice.title = "Tile Garden";
  choice.game_id = "GTGP";
  choice.maker = "7Q";
  choice.maker_name = "Fern Hollow";
  choice.long_maker_name = "Fern Hollow Software Garden";
  choice.region = disc_region::pal;
  choice.description = "Plant tiles,\nwatch them grow";
  choice.banner_path = banner;
  return choice;
}

std::uint16_t catalog_count_of(const std::string& disc) {
  const bytes record = test::read_range(disc, 17 * 2048, 2048);
  const std::uint32_t catalog = load_le32(&record[71]);
  return test::sector_count_at(disc, std::int64_t{catalog} * 2048);
}

// ---- The disc

TEST(MakeDisc, FilesLandByteIdenticalOnTheIsoTreeBesideTheDol) {
  user_files files;
  const std::string disc = files.dir.path("disc.iso");
  const mkdisc_run run = run_mkdisc(options_for(disc, sample_dol, {files.readme, files.data}));
  ASSERT_EQ(run.status, 0) << run.out << run.err;

  // Rock Ridge names, as a PC reads them.
  const std::string into = files.dir.path("extracted");
  const test::run_result extract = test::run_program(
      {XORRISO_PATH, "-osirrox", "on", "-indev", disc, "-extract", "/", into});
  ASSERT_EQ(extract.exit_status, 0) << extract.err;
  EXPECT_EQ(names_in(into), (std::set<std::string>{"sample.dol", "readme.txt", "data", "data/levels",
                                                   "data/levels/level-one.bin",
                                                   "data/A Long Name With Spaces.txt"}));
  EXPECT_EQ(test::read_file(into + "/sample.dol"), test::read_file(sample_dol));
  EXPECT_EQ(test::read_file(into + "/readme.txt"), test::read_file(files.readme));
  for (const char* name : {"data/levels/level-one.bin", "data/A Long Name With Spaces.txt"})
    EXPECT_EQ(test::read_file(into + "/" + name), test::read_file(files.dir.path(name))) << name;

  // The Joliet tree carries the same names.
  const test::run_result joliet = test::run_program(
      {XORRISO_PATH, "-rockridge", "off", "-indev", disc, "-find", "/", "-type", "f"});
  EXPECT_EQ(joliet.exit_status, 0) << joliet.err;
  EXPECT_NE(joliet.out.find("'/data/A Long Name With Spaces.txt'"), std::string::npos) << joliet.out;
}

// The standard block but for the disc header's DOL and FST places, which
// name the DOL and the FST behind the image; what vorlin -f makes of the
// same image is that disc without them.
TEST(MakeDisc, DefaultsGiveTheStandardBlockAndWhatAuthoringPlusPatchingGives) {
  user_files files;
  const std::string disc = files.dir.path("disc.iso");
  const mkdisc_run run = run_mkdisc(options_for(disc, sample_dol, {files.readme}));
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "Program    : sample.dol, " + std::to_string(fs::file_size(sample_dol)) +
                " bytes, catalog count 0x0004\n"
                "Title      : GAMECUBE \"EL TORITO\" BOOTLOADER\n"
                "Game ID    : GBLPQV  region NTSC-U (country code 1)\n"
                "Disc       : " + disc + ", 4194304 bytes\n"
                "The console would start this program at 80003100.\n");
  EXPECT_EQ(run.err, "");
  const bytes made = test::read_file(disc);
  const std::uint32_t dol_offset = load_be32(&made[0x420]);
  const std::uint32_t fst_offset = load_be32(&made[0x424]);
  const std::uint32_t fst_size = load_be32(&made[0x428]);
  EXPECT_EQ(load_be32(&made[0x42C]), fst_size);
  EXPECT_EQ(fst_offset % 2048, 0u);
  const std::uint32_t catalog = load_le32(&made[17 * 2048 + 71]);
  EXPECT_EQ(dol_offset, load_le32(&made[std::size_t{catalog} * 2048 + 0x28]) * 2048) << "the catalog's DOL";
  bytes standard(boot_header_image.begin(), boot_header_image.end());
  std::copy_n(made.begin() + 0x420, 16, standard.begin() + 0x420);
  EXPECT_EQ(bytes(made.begin(), made.begin() + boot_area_size), standard);
  EXPECT_EQ(test::file_size(disc), small_disc);
  EXPECT_EQ(catalog_count_of(disc), 4);

  // The image up to the FST, its system area emptied and the count taken
  // back, is an authored image: vorlin -f makes it this disc without the
  // FST and with the standard block's four words.
  bytes unpatched(made.begin(), made.begin() + fst_offset);
  std::fill_n(unpatched.begin(), boot_area_size, std::uint8_t{0});
  store_le16(&unpatched[std::size_t{catalog} * 2048 + 32 + 6], 1);
  const std::string authored = files.dir.write_file("authored.iso", unpatched);
  ASSERT_EQ(test::run_patch_job(authored, {.disc_size = small_disc}).result, 1);
  bytes expected = made;
  std::copy_n(boot_header_image.begin() + 0x420, 16, expected.begin() + 0x420);
  std::fill_n(expected.begin() + fst_offset, fst_size, std::uint8_t{0});
  EXPECT_TRUE(test::read_file(authored) == expected);
}

TEST(MakeDisc, OwnIdentityIsReadByWitAndRecognisedByThePatcher) {
  user_files files;
  const std::string banner = write_picture(files.dir, 96, 32);
  mkdisc_options options = options_for(files.dir.path("own.iso"), sample_elf, {files.readme});
  options.identity = own_identity(banner);
  const mkdisc_run run = run_mkdisc(options);
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  const std::string disc = options.output;

  const test::run_result dump = test::run_program({WIT_PROGRAM, "dump", disc});
  ASSERT_EQ(dump.exit_status, 0) << dump.err;
  for (const char* seen : {"disc=GTGP7Q", "Disc name:         Tile Garden", "BI2 Region:        2 [Europe]"})
    EXPECT_NE(dump.out.find(seen), std::string::npos) << seen << " in\n" << dump.out;

  // wit's copy of opening.bnr is the banner the identity makes.
  const std::string into = files.dir.path("wit");
  const test::run_result extract = test::run_program({WIT_PROGRAM, "extract", "--quiet", disc, into});
  ASSERT_EQ(extract.exit_status, 0) << extract.err;
  std::vector<bytes> banners;
  for (const auto& entry : fs::recursive_directory_iterator(into))
    if (entry.path().filename() == "opening.bnr") banners.push_back(test::read_file(entry.path().string()));
  ASSERT_EQ(banners.size(), 1u);
  banner_picture_bytes picture{};
  ASSERT_EQ(banner_picture_from_png(banner, picture), "");
  std::array<std::uint8_t, layout::banner_size> expected{};
  ASSERT_EQ(assemble_banner(identity_from(options.identity, picture), expected), "");
  EXPECT_TRUE(banners[0] == bytes(expected.begin(), expected.end()));
  // The first pixel is translucent: alpha 0, blue 200 of 255 is 12 of 15.
  EXPECT_EQ(load_be16(&banners[0][0x20]), 0x000C);
  // The maker names, each with the zeros of its field behind it.
  auto padded = [](std::string text, std::size_t size) {
    text.resize(size, '\0');
    return bytes(text.begin(), text.end());
  };
  EXPECT_EQ(bytes(banners[0].begin() + 0x1840, banners[0].begin() + 0x1860), padded("Fern Hollow", 0x20));
  EXPECT_EQ(bytes(banners[0].begin() + 0x18A0, banners[0].begin() + 0x18E0),
            padded("Fern Hollow Software Garden", 0x40));

  // vorlin-boot passes it; vorlin -f leaves it alone.
  const test::run_result boot = test::run_program({VORLIN_BOOT_PROGRAM, disc});
  EXPECT_EQ(boot.exit_status, 0) << boot.out;
  EXPECT_TRUE(boot.out.starts_with("Disc       : " + disc +
                                   "\nIdentity   : GTGP7Q  region PAL (country code 2)  title \"Tile Garden\"\n"))
      << boot.out;
  const test::run_result json = test::run_program({VORLIN_BOOT_PROGRAM, "--json", disc});
  EXPECT_NE(json.out.find("  \"identity\": {\n"
                          "    \"title\": \"Tile Garden\",\n"
                          "    \"game_id\": \"GTGP7Q\",\n"
                          "    \"country_code\": 2,\n"
                          "    \"region\": \"PAL\"\n"
                          "  },\n"),
            std::string::npos)
      << json.out;
  const bytes before = test::read_file(disc);
  const test::job_run patch = test::run_patch_job(disc, {.disc_size = small_disc});
  EXPECT_EQ(patch.out, "This is already a marrowby bootable image!\n");
  EXPECT_TRUE(test::read_file(disc) == before);
}

// A DOL as the homebrew toolchain links it: a gap between its segments. The
// count covers it to the end of its furthest segment, not to 256 plus its
// lengths.
TEST(MakeDisc, DolWithAGapIsCoveredToItsFurthestSegment) {
  test::temp_dir dir;
  test::dol_spec spec = test::dol_of({test::text_segment(0, 0x100, 0x80003100, 0x100),
                                      test::data_segment(0, 0x1000, 0x80004000, 0x40)});
  const std::string program = dir.write_file("gap.dol", test::build_dol(spec));
  const std::string disc = dir.path("disc.iso");
  const mkdisc_run run = run_mkdisc(options_for(disc, program));
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(catalog_count_of(disc), 12);  // 0x1040 bytes: 3 sectors
}

// What the console would not object to but the user should know: a program
// linked where Wii programs load, and a game ID whose region letter is
// another region's than --region's. The disc is made all the same.
TEST(MakeDisc, WarnsOfAWiiProgramAndOfARegionLetterThatDisagrees) {
  test::temp_dir dir;
  const std::string program = dir.write_file(
      "wii.dol", test::build_dol(test::laid_out_dol({test::text_segment(0, 0, 0x80004000, 0x200),
                                                     test::data_segment(0, 0, 0x80005000, 0x40)})));
  const std::string disc = dir.path("disc.iso");
  mkdisc_options options = options_for(disc, program);
  options.identity.game_id = "GTGJ";
  options.identity.region = disc_region::pal;
  const mkdisc_run run = run_mkdisc(options);
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out,
            "Program    : wii.dol, 832 bytes, catalog count 0x0004\n"
            "Title      : GAMECUBE \"EL TORITO\" BOOTLOADER\n"
            "Game ID    : GTGJQV  region PAL (country code 2)\n"
            "Warning    : game ID GTGJ ends in J, the region letter of NTSC-J, but --region makes the "
            "disc PAL (country code 2): tools that go by the game ID will take it for NTSC-J\n"
            "Warning    : TS 00 loads at 80004000, where Wii programs load: this is probably a Wii "
            "program, which a GameCube cannot run\n"
            "Disc       : " + disc + ", 4194304 bytes\n"
            "The console would start this program at 80004000.\n");
  EXPECT_EQ(run.err, "");

  // wit, too, names two regions for the disc.
  const test::run_result dump = test::run_program({WIT_PROGRAM, "dump", disc});
  for (const char* seen : {"ID Region:         Japan", "BI2 Region:        2 [Europe]"})
    EXPECT_NE(dump.out.find(seen), std::string::npos) << seen << " in\n" << dump.out;
}

// A packed program cut short of its last segment's end: on the disc it has
// zeros up to there, as a loader that reads it into cleared memory gives it,
// and the run says how much was missing. The disc then holds the whole DOL,
// so vorlin-boot finds nothing to warn of.
TEST(MakeDisc, ADolCutShortOfItsSegmentsGetsZerosUpToTheirEndAndAWarning) {
  test::temp_dir dir;
  test::dol_spec spec = test::laid_out_dol({test::text_segment(0, 0, 0x80003100, 0x100),
                                            test::data_segment(0, 0, 0x80004000, 0x40)});
  spec.file_size = 0x200 + 0x2C;  // the last 20 bytes of DS 00 missing
  const bytes cut = test::build_dol(spec);
  const std::string program = dir.write_file("packed.dol", cut);
  const std::string disc = dir.path("disc.iso");
  const mkdisc_run run = run_mkdisc(options_for(disc, program));
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(run.out,
            "Program    : packed.dol, 576 bytes, catalog count 0x0004\n"
            "Warning    : the file ends at 0000022C, 20 bytes short of where its segments end, 00000240: "
            "the disc gives it zeros up to there, as loaders that read a DOL into cleared memory do\n"
            "Title      : GAMECUBE \"EL TORITO\" BOOTLOADER\n"
            "Game ID    : GBLPQV  region NTSC-U (country code 1)\n"
            "Disc       : " + disc + ", 4194304 bytes\n"
            "The console would start this program at 80003100.\n");
  EXPECT_EQ(run.err, "");

  const bytes record = test::read_range(disc, 17 * 2048, 2048);
  const bytes catalog = test::read_range(disc, std::int64_t{load_le32(&record[71])} * 2048, 2048);
  bytes expected = cut;
  expected.resize(0x240, 0);
  EXPECT_EQ(test::read_range(disc, std::int64_t{load_le32(&catalog[0x28])} * 2048, 0x240), expected);
  const test::run_result boot = test::run_program({VORLIN_BOOT_PROGRAM, disc});
  EXPECT_EQ(boot.exit_status, 0) << boot.out;
  EXPECT_EQ(boot.out.find("Warning"), std::string::npos) << boot.out;
}

TEST(MakeDisc, ProgressLineOnStandardErrorWhileLargeImagesAreWritten) {
  user_files files;
  const std::string disc = files.dir.path("disc.iso");
  mkdisc_options options = options_for(disc, sample_dol, {files.data});
  options.progress_from = 0;
  options.show_progress = true;
  const mkdisc_run run = run_mkdisc(options);
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out.find("Writing"), std::string::npos) << "the report holds no progress";
  EXPECT_TRUE(run.err.ends_with("\rWriting    : 100% of 0 MiB\n")) << run.err;
  EXPECT_NE(run.err.find("\rWriting    : "), run.err.rfind("\rWriting    : ")) << "one step before the end";
}

// ---- Identity options at their limits

TEST(IdentityOptions, EachValueAtItsLimitAndOnePast) {
  struct limit_case {
    const char* name;
    std::string (*check)(std::string_view);
    std::string value;
    std::string message;  // empty: accepted
  };
  const std::string long_title(32, 'T');
  const std::string long_description(128, 'd');
  const limit_case cases[] = {
      {"title of 31", check_title, std::string(31, 'T'), ""},
      {"title of 32", check_title, long_title,
       "--title: \"" + long_title + "\" is 32 characters; the banner's short game name holds at most 31"},
      {"empty title", check_title, "", "--title: the title is empty"},
      {"title with a line feed", check_title, "Tile\nGarden",
       "--title: character 5 is byte 0x0A; only printable ASCII characters are allowed"},
      {"title beyond ASCII", check_title, "Caf\xC3\xA9",
       "--title: character 4 is byte 0xC3; only printable ASCII characters are allowed"},
      {"game ID of 4", check_game_id, "G0Z9", ""},
      {"game ID of 5", check_game_id, "GTGPX",
       "--game-id: \"GTGPX\" is not a game ID: exactly 4 upper-case letters or digits (A-Z, 0-9)"},
      {"game ID of 3", check_game_id, "GTG",
       "--game-id: \"GTG\" is not a game ID: exactly 4 upper-case letters or digits (A-Z, 0-9)"},
      {"game ID in lower case", check_game_id, "gtgp",
       "--game-id: \"gtgp\" is not a game ID: exactly 4 upper-case letters or digits (A-Z, 0-9)"},
      {"maker of 2", check_maker, "7Q", ""},
      {"maker of 1", check_maker, "7",
       "--maker: \"7\" is not a maker code: exactly 2 upper-case letters or digits (A-Z, 0-9)"},
      {"maker of 3", check_maker, "7QQ",
       "--maker: \"7QQ\" is not a maker code: exactly 2 upper-case letters or digits (A-Z, 0-9)"},
      {"maker name of 31", check_maker_name, std::string(31, 'M'), ""},
      {"maker name of 32", check_maker_name, std::string(32, 'M'),
       "--maker-name: \"" + std::string(32, 'M') +
           "\" is 32 characters; the banner's short maker name holds at most 31"},
      {"empty maker name", check_maker_name, "", "--maker-name: the maker name is empty"},
      {"maker name with a line feed", check_maker_name, "Fern\nHollow",
       "--maker-name: character 5 is byte 0x0A; only printable ASCII characters are allowed"},
      {"long maker name of 63", check_long_maker_name, std::string(63, 'L'), ""},
      {"long maker name of 64", check_long_maker_name, std::string(64, 'L'),
       "--long-maker-name: \"" + std::string(64, 'L') +
           "\" is 64 characters; the banner's long maker name holds at most 63"},
      {"empty long maker name", check_long_maker_name, "", "--long-maker-name: the maker name is empty"},
      {"long maker name beyond ASCII", check_long_maker_name, "Caf\xC3\xA9",
       "--long-maker-name: character 4 is byte 0xC3; only printable ASCII characters are allowed"},
      {"description of 127", check_description, std::string(127, 'd'), ""},
      {"description with line feeds", check_description, "one\ntwo\n", ""},
      {"empty description", check_description, "", ""},
      {"description of 128", check_description, long_description,
       "--description: the text is 128 bytes; the banner's description holds at most 127"},
      {"description with a tab", check_description, "a\tb",
       "--description: character 2 is byte 0x09; only printable ASCII characters and line feeds "
       "are allowed"},
  };
  for (const limit_case& c : cases) EXPECT_EQ(c.check(c.value), c.message) << c.name;

  EXPECT_EQ(region_named("ntsc-u"), disc_region::ntsc_u);
  EXPECT_EQ(region_named("ntsc-j"), disc_region::ntsc_j);
  EXPECT_EQ(region_named("pal"), disc_region::pal);
  EXPECT_EQ(region_named("PAL"), std::nullopt);
}

// The region sets bi2's country code, and the game code's letter when no ID
// is given; an ID that is given stays as it is.
TEST(IdentityOptions, RegionSetsTheCountryCodeAndTheLetterOfTheStandardId) {
  struct region_case {
    disc_region region;
    std::optional<std::string> id;
    std::string game_code;
    std::uint32_t country_code;
  };
  const region_case cases[] = {
      {disc_region::ntsc_u, std::nullopt, "GBLE", 1}, {disc_region::ntsc_j, std::nullopt, "GBLJ", 0},
      {disc_region::pal, std::nullopt, "GBLP", 2},    {disc_region::ntsc_j, "GTGE", "GTGE", 0},
  };
  for (const region_case& c : cases) {
    identity_choice choice;
    choice.region = c.region;
    choice.game_id = c.id;
    const boot_identity identity = identity_from(choice, {});
    EXPECT_EQ(identity.game_code, c.game_code);
    EXPECT_EQ(identity.country_code, c.country_code);
  }
}

// The warning comes only where both the ID and the region are the user's
// and the ID's last letter is another region's: a letter that is no
// region's (D, for one) says nothing either way.
TEST(IdentityOptions, RegionLetterThatDisagreesWithTheRegionIsTold) {
  struct disagreement_case {
    std::optional<std::string> id;
    std::optional<disc_region> region;
    std::optional<std::string> warning;
  };
  const disagreement_case cases[] = {
      {"GTGJ", disc_region::pal,
       "game ID GTGJ ends in J, the region letter of NTSC-J, but --region makes the disc PAL "
       "(country code 2): tools that go by the game ID will take it for NTSC-J"},
      {"GTGP", disc_region::ntsc_u,
       "game ID GTGP ends in P, the region letter of PAL, but --region makes the disc NTSC-U "
       "(country code 1): tools that go by the game ID will take it for PAL"},
      {"GTGE", disc_region::ntsc_j,
       "game ID GTGE ends in E, the region letter of NTSC-U, but --region makes the disc NTSC-J "
       "(country code 0): tools that go by the game ID will take it for NTSC-U"},
      {"GTGE", disc_region::ntsc_u, std::nullopt},
      {"GTGJ", disc_region::ntsc_j, std::nullopt},
      {"GTGP", disc_region::pal, std::nullopt},
      {"GTGD", disc_region::pal, std::nullopt},
      {"GTGJ", std::nullopt, std::nullopt},
      {std::nullopt, disc_region::ntsc_j, std::nullopt},
  };
  for (const disagreement_case& c : cases) {
    identity_choice choice;
    choice.game_id = c.id;
    choice.region = c.region;
    EXPECT_EQ(region_disagreement(choice), c.warning) << c.id.value_or("no ID");
  }
}

// --maker-name fills both of the banner's maker names, as --title both game
// names; --long-maker-name takes the long one's place.
TEST(IdentityOptions, MakerNamesFillTheBannersMakerFields) {
  struct maker_case {
    std::optional<std::string> name;
    std::optional<std::string> long_name;
    std::string short_field;
    std::string long_field;
  };
  const maker_case cases[] = {
      {std::nullopt, std::nullopt, "marrowby.example", "marrowby.example"},
      {"Fern Hollow", std::nullopt, "Fern Hollow", "Fern Hollow"},
      {"Fern Hollow", "Fern Hollow Software Garden", "Fern Hollow", "Fern Hollow Software Garden"},
      {std::nullopt, "Fern Hollow Software Garden", "marrowby.example", "Fern Hollow Software Garden"},
  };
  for (const maker_case& c : cases) {
    identity_choice choice;
    choice.maker_name = c.name;
    choice.long_maker_name = c.long_name;
    const boot_identity identity = identity_from(choice, {});
    EXPECT_EQ(identity.short_maker_name, c.short_field) << c.long_field;
    EXPECT_EQ(identity.long_maker_name, c.long_field) << c.short_field;
  }
}

// ---- The command line

// A usage error: one line that names the fault, one that points to --help.
std::string usage_error(const std::string& problem) {
  return "vorlin-mkdisc: " + problem + "\nTry 'vorlin-mkdisc --help' for more information.\n";
}

TEST(MkdiscCommand, HelpAndVersionGoToStandardOutput) {
  const test::run_result help = test::run_program({VORLIN_MKDISC_PROGRAM, "--help"});
  EXPECT_EQ(help.exit_status, 0);
  EXPECT_EQ(help.out,
            "Usage: vorlin-mkdisc [options] -o DISC.iso PROGRAM [FILE|DIR ...]\n"
            "Makes a console disc: an ISO 9660 image (Joliet, Rock Ridge) holding\n"
            "PROGRAM as a DOL and every FILE and DIR at its root, bootable by the\n"
            "console, then runs the disc's own apploader in an emulated boot ROM.\n"
            "PROGRAM is a DOL file or a PowerPC ELF executable.\n"
            "  -o DISC.iso           the disc to write (replaced only by a good disc)\n"
            "  --title TEXT          the game's name, at most 31 characters\n"
            "  --game-id XXXX        4 upper-case letters or digits (default GBLP)\n"
            "  --maker XX            2 upper-case letters or digits (default QV)\n"
            "  --maker-name TEXT     the banner's maker names, at most 31 characters\n"
            "  --long-maker-name TEXT\n"
            "                        the banner's long maker name, at most 63\n"
            "  --region REGION       ntsc-u, ntsc-j or pal\n"
            "  --banner PICTURE.png  the menu's 96 x 32 picture\n"
            "  --description TEXT    the menu's description, at most 127 bytes\n"
            "  -h, --help            print this text and exit\n"
            "  --version             print the version and exit\n"
            "Every time on the disc is an input's own, at most SOURCE_DATE_EPOCH\n"
            "when that is set; the same inputs make the same disc.\n"
            "Exit status: 0 the console would start the program, 1 refused (no disc\n"
            "written, a file could not be read or written), 2 usage error (a value\n"
            "that does not fit its field among them).\n");
  EXPECT_EQ(help.err, "");
  EXPECT_EQ(test::run_program({VORLIN_MKDISC_PROGRAM, "-h"}).out, help.out);
  const test::run_result version = test::run_program({VORLIN_MKDISC_PROGRAM, "--version"});
  EXPECT_EQ(version.out, "vorlin-mkdisc (marrowby) 0.1\n");
  EXPECT_EQ(version.err, "");
  EXPECT_EQ(version.exit_status, 0);
}

// Every error of the command line exits 2 with the pointer to --help; a file
// that cannot be read is a failure on a file: one line, status 1. Neither
// writes anything.
TEST(MkdiscCommand, UsageErrorsExitWith2FileFailuresWith1AndNeitherWrites) {
  test::temp_dir dir;
  const std::string disc = dir.path("disc.iso");
  const std::string missing = dir.path("missing.dol");
  const std::string picture = dir.path("missing.png");
  struct usage_case {
    std::vector<std::string> arguments;
    std::string err;
    int exit_status = mkdisc_usage_error;
  };
  const usage_case cases[] = {
      {{sample_dol}, usage_error("no disc to write: -o DISC.iso is missing")},
      {{"-o", disc}, usage_error("no PROGRAM given")},
      {{"-o", disc, "--region", "secam", sample_dol},
       usage_error("--region: \"secam\" is not ntsc-u, ntsc-j or pal")},
      {{"-o", disc, "--region=secam", sample_dol},
       usage_error("--region: \"secam\" is not ntsc-u, ntsc-j or pal")},
      {{"-o", disc, "--colour", "red", sample_dol}, usage_error("unrecognized option '--colour'")},
      {{"-o", disc, "-x", sample_dol}, usage_error("invalid option -- 'x'")},
      {{"-o", disc, "--help=me", sample_dol}, usage_error("option '--help' doesn't allow an argument")},
      {{"-o", disc, sample_dol, "--title"}, usage_error("option '--title' requires an argument")},
      {{"-o", disc, sample_dol, "--long-maker-name"},
       usage_error("option '--long-maker-name' requires an argument")},
      {{sample_dol, "-o"}, usage_error("option requires an argument -- 'o'")},
      // A value that does not fit its field is an error of the command line too.
      {{"-o", disc, "--game-id", "gtgp", sample_dol},
       usage_error("--game-id: \"gtgp\" is not a game ID: exactly 4 upper-case letters or digits (A-Z, 0-9)")},
      {{"-o", disc, "--maker", "7QQ", sample_dol},
       usage_error("--maker: \"7QQ\" is not a maker code: exactly 2 upper-case letters or digits (A-Z, 0-9)")},
      {{"-o", disc, "--title", std::string(32, 'T'), sample_dol},
       usage_error("--title: \"" + std::string(32, 'T') +
                   "\" is 32 characters; the banner's short game name holds at most 31")},
      {{"-o", disc, "--title=", sample_dol}, usage_error("--title: the title is empty")},
      {{"-o", disc, "--maker-name", "Fern\nHollow", sample_dol},
       usage_error("--maker-name: character 5 is byte 0x0A; only printable ASCII characters are allowed")},
      {{"-o", disc, "--long-maker-name", std::string(64, 'L'), sample_dol},
       usage_error("--long-maker-name: \"" + std::string(64, 'L') +
                   "\" is 64 characters; the banner's long maker name holds at most 63")},
      {{"-o", disc, "--description", std::string(128, 'd'), sample_dol},
       usage_error("--description: the text is 128 bytes; the banner's description holds at most 127")},
      // The first command-line error is told: the option before the value.
      {{"-o", disc, "--game-id", "gtgp", "--colour", sample_dol}, usage_error("unrecognized option '--colour'")},
      {{"-o", disc, missing}, "vorlin-mkdisc: cannot open " + missing + ": No such file or directory\n",
       mkdisc_refused},
      {{"-o", disc, "--banner", picture, sample_dol},
       "vorlin-mkdisc: --banner: cannot open " + picture + ": No such file or directory\n", mkdisc_refused},
  };
  for (const usage_case& c : cases) {
    std::vector<std::string> argv{VORLIN_MKDISC_PROGRAM};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    const test::run_result run = test::run_program(argv);
    EXPECT_EQ(run.exit_status, c.exit_status) << c.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, c.err);
  }
  EXPECT_TRUE(names_in(dir.root()).empty());
}

// Options may follow the operands and take their values after '=', as in
// every GNU tool; "--" ends the options.
TEST(MkdiscCommand, OptionsInAnyOrderAndWithEquals) {
  test::temp_dir dir;
  const std::string disc = dir.path("disc.iso");
  const test::run_result run = test::run_program(
      {VORLIN_MKDISC_PROGRAM, sample_dol, "--title=Equals and order", "-o", disc, "--region=pal",
       "--maker-name=Fern Hollow", "--long-maker-name", "Fern Hollow Software Garden", "--"});
  EXPECT_EQ(run.out,
            "Program    : sample.dol, " + std::to_string(fs::file_size(sample_dol)) +
                " bytes, catalog count 0x0004\n"
                "Title      : Equals and order\n"
                "Game ID    : GBLPQV  region PAL (country code 2)\n"
                "Disc       : " + disc + ", 1459978240 bytes\n"
                "The console would start this program at 80003100.\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exit_status, 0);
  const bytes area = test::read_range(disc, 0, boot_area_size);
  const boot_identity back =
      read_boot_identity(std::span<const std::uint8_t, boot_area_size>(area.data(), boot_area_size));
  EXPECT_EQ(back.short_maker_name, "Fern Hollow");
  EXPECT_EQ(back.long_maker_name, "Fern Hollow Software Garden");
}

// The longest title, maker names and description reach the disc whole, each field still
// ending in a zero byte; vorlin -f still takes the disc for ours.
TEST(IdentityOptions, LongestValuesReachTheDisc) {
  test::temp_dir dir;
  mkdisc_options options = options_for(dir.path("disc.iso"), sample_dol);
  const std::string title(31, 'T');
  const std::string description = std::string(63, 'd') + "\n" + std::string(63, 'e');
  options.identity.title = title;
  options.identity.description = description;
  options.identity.game_id = "Z9Z9";
  options.identity.maker = "00";
  options.identity.maker_name = std::string(31, 'M');
  options.identity.long_maker_name = std::string(63, 'L');
  options.identity.region = disc_region::ntsc_j;
  const mkdisc_run run = run_mkdisc(options);
  ASSERT_EQ(run.status, 0) << run.err;
  const bytes area = test::read_range(options.output, 0, boot_area_size);
  const boot_identity back = read_boot_identity(std::span<const std::uint8_t, boot_area_size>(area.data(), boot_area_size));
  EXPECT_EQ(back.game_name, title);
  EXPECT_EQ(back.short_game_name, title);
  EXPECT_EQ(back.long_game_name, title);
  EXPECT_EQ(back.description, description);
  EXPECT_EQ(back.game_code, "Z9Z9");
  EXPECT_EQ(back.maker_code, "00");
  EXPECT_EQ(back.short_maker_name, std::string(31, 'M'));
  EXPECT_EQ(back.long_maker_name, std::string(63, 'L'));
  EXPECT_EQ(back.country_code, 0u);
  EXPECT_EQ(area[0x4580 + 0x1820 + 31], 0);
  EXPECT_EQ(area[0x4580 + 0x1840 + 31], 0);
  EXPECT_EQ(area[0x4580 + 0x18A0 + 63], 0);
  EXPECT_EQ(area[0x4580 + 0x18E0 + 127], 0);
  EXPECT_EQ(test::run_patch_job(options.output, {.disc_size = small_disc}).out,
            "This is already a marrowby bootable image!\n");
}

// ---- Refusals: nothing under the target's name, no temporary file

class MakeDiscRefuses : public testing::Test {
 protected:
  // The run's whole standard error, with the directory left as it was: an
  // existing disc under the target's name keeps its bytes.
  std::string refusal_of(mkdisc_options options) {
    const bytes old_disc{'o', 'l', 'd'};
    const std::string target = dir_.write_file("disc.iso", old_disc);
    const std::set<std::string> before = names_in(dir_.root());
    options.output = target;
    const mkdisc_run run = run_mkdisc(options);
    EXPECT_EQ(run.status, mkdisc_refused);
    EXPECT_EQ(names_in(dir_.root()), before);
    EXPECT_EQ(test::read_file(target), old_disc);
    out_ = run.out;
    return run.err;
  }
  test::temp_dir dir_;
  std::string out_;
};

TEST_F(MakeDiscRefuses, ProgramsTheConsoleWouldNotStart) {
  // The apploader's own words for each, as it would stop the console.
  test::dol_spec outside_text = test::laid_out_dol({test::text_segment(0, 0, 0x80003100, 0x100)});
  outside_text.entry_point = 0x80001000;
  test::dol_spec too_high = test::laid_out_dol({test::text_segment(0, 0, 0x81200000, 0x100)});
  too_high.entry_point = 0x81200000;
  struct program_case {
    const char* name;
    test::dol_spec spec;
    const char* words;
  };
  const program_case cases[] = {
      {"entry point outside the code", outside_text, "entry point out of text segment"},
      {"code over the apploader", too_high, "segment ends above 0x81200000"},
  };
  for (const program_case& c : cases) {
    const std::string program = dir_.write_file(std::string(c.name) + ".dol", test::build_dol(c.spec));
    EXPECT_EQ(refusal_of(options_for("", program)),
              "vorlin-mkdisc: " + program + ": the console would not start this program (\"" + c.words +
                  "\"); no disc was written\n")
        << c.name;
    EXPECT_EQ(out_, "Program    : " + std::string(c.name) +
                        ".dol, 512 bytes, catalog count 0x0004\n"
                        "Title      : GAMECUBE \"EL TORITO\" BOOTLOADER\n"
                        "Game ID    : GBLPQV  region NTSC-U (country code 1)\n")
        << c.name;
    std::filesystem::remove(program);
  }
}

TEST_F(MakeDiscRefuses, ProgramsThatAreNoDol) {
  test::elf_spec no_entry = test::simple_program();
  no_entry.entry = 0x80009000;
  const std::string elf = dir_.write_file("program.elf", test::build_elf(no_entry));
  const std::string text = dir_.write_file("notes.txt", bytes(300, 'x'));
  struct program_case {
    std::string path;
    std::string message;
  };
  const program_case cases[] = {
      {elf, elf + ": this ELF cannot become a DOL: entry point 0x80009000 lies in no executable segment"},
      {text, text + ": neither a DOL file nor an ELF executable"},
      {dir_.path("missing.dol"), "cannot open " + dir_.path("missing.dol") + ": No such file or directory"},
  };
  for (const program_case& c : cases)
    EXPECT_EQ(refusal_of(options_for("", c.path)), "vorlin-mkdisc: " + c.message + "\n") << c.path;
}

// The standard banner picture, but for its first pixel, which is zero.
std::string standard_picture_with_a_zero_pixel(const test::temp_dir& dir) {
  rgba_picture picture;
  picture.width = layout::banner_width;
  picture.height = layout::banner_height;
  const std::size_t at = layout::banner_region.offset + layout::banner_picture_offset;
  for (std::uint32_t y = 0; y < picture.height; ++y)
    for (std::uint32_t x = 0; x < picture.width; ++x)
      picture.pixels.push_back(
          rgba8_from_rgb5a3(load_be16(&boot_header_image[at + layout::banner_pixel_offset(x, y)])));
  picture.pixels[0] = {0, 0, 0, 0};
  const std::string path = dir.path("standard-but-one.png");
  EXPECT_EQ(write_png(path, picture), "");
  return path;
}

TEST_F(MakeDiscRefuses, IdentitiesAndFilesThatDoNotFit) {
  const std::string wrong_size = write_picture(dir_, 96, 33);
  const std::string standard_but_one = standard_picture_with_a_zero_pixel(dir_);
  const std::string not_png = dir_.write_file("picture.png", bytes(64, 'p'));
  fs::create_directories(dir_.root() / "other");
  const std::string clash = dir_.write_file("other/sample.dol", bytes(10, 1));
  std::filesystem::create_directories(dir_.path("a"));
  std::filesystem::create_directories(dir_.path("b"));
  dir_.write_file("a/note.txt", bytes(10, 2));
  const std::string second_note = dir_.write_file("b/note.txt", bytes(10, 3));
  const std::string big = dir_.write_file("big.bin", bytes(5 * 1024 * 1024, 7));
  struct option_case {
    const char* name;
    void (*change)(mkdisc_options&, const std::string&);
    std::string value;
    std::string message;
  };
  const option_case cases[] = {
      {"long title", [](mkdisc_options& o, const std::string& v) { o.identity.title = v; },
       std::string(40, 'T'),
       "--title: \"" + std::string(40, 'T') + "\" is 40 characters; the banner's short game name holds at most 31"},
      {"banner of the wrong size",
       [](mkdisc_options& o, const std::string& v) { o.identity.banner_path = v; }, wrong_size,
       "--banner: " + wrong_size + " is 96 x 33 pixels; the banner's picture is exactly 96 x 32"},
      {"banner that is no PNG",
       [](mkdisc_options& o, const std::string& v) { o.identity.banner_path = v; }, not_png,
       "--banner: " + not_png + ": Not a PNG file"},
      {"description that begins the standard one",
       [](mkdisc_options& o, const std::string& v) { o.identity.description = v; }, "Built with",
       "--description: a disc with the standard identity and a description that begins the "
       "standard one would read like a boot area cut short; choose another description"},
      {"maker name that begins the standard one",
       [](mkdisc_options& o, const std::string& v) { o.identity.maker_name = v; }, "marrowby",
       "--maker-name: a disc with the standard identity and a maker name that begins the standard "
       "one would read like a boot area cut short; choose another maker name"},
      {"long maker name that begins the standard one",
       [](mkdisc_options& o, const std::string& v) { o.identity.long_maker_name = v; }, "marrowby.",
       "--long-maker-name: a disc with the standard identity and a maker name that begins the "
       "standard one would read like a boot area cut short; choose another maker name"},
      {"standard picture with a pixel of zero",
       [](mkdisc_options& o, const std::string& v) { o.identity.banner_path = v; }, standard_but_one,
       "--banner: a disc with the standard identity and the standard picture with pixels of zero in "
       "it would read like a boot area cut short; choose another picture"},
      {"country code 0 beside the standard game ID",
       [](mkdisc_options& o, const std::string& v) {
         o.identity.game_id = v;
         o.identity.region = disc_region::ntsc_j;
       },
       "GBLP",
       "--region: a disc with the standard identity and game ID but country code 0 would read like "
       "a boot area cut short; choose another game ID"},
      {"long maker name of 64", [](mkdisc_options& o, const std::string& v) { o.identity.long_maker_name = v; },
       std::string(64, 'L'),
       "--long-maker-name: \"" + std::string(64, 'L') +
           "\" is 64 characters; the banner's long maker name holds at most 63"},
      {"missing file", [](mkdisc_options& o, const std::string& v) { o.paths = {v}; },
       dir_.path("missing.txt"), dir_.path("missing.txt") + ": No such file or directory"},
      {"file named like the DOL", [](mkdisc_options& o, const std::string& v) { o.paths = {v}; },
       clash, clash + ": the disc's root already holds a file named sample.dol"},
      // a/note.txt beside the value's b/note.txt.
      {"two files of one name",
       [](mkdisc_options& o, const std::string& v) {
         o.paths = {(std::filesystem::path(v).parent_path().parent_path() / "a" / "note.txt").string(), v};
       },
       second_note, second_note + ": the disc's root already holds a file named note.txt"},
      {"files larger than a disc", [](mkdisc_options& o, const std::string& v) { o.paths = {v}; }, big,
       "the files do not fit on a console disc: the image would be 5314560 bytes; a console disc "
       "holds 4194304"},
  };
  for (const option_case& c : cases) {
    mkdisc_options options = options_for("", sample_dol);
    c.change(options, c.value);
    EXPECT_EQ(refusal_of(options), "vorlin-mkdisc: " + c.message + "\n") << c.name;
  }
}

// A file-size limit reached while the image is written: the write fails
// (SIGXFSZ is ignored, not fatal), the run says so and the temporary file
// goes.
TEST_F(MakeDiscRefuses, AFileSizeLimitLeavesNoFile) {
  dir_.write_file("big.bin", pattern_bytes(600'000, 5));
  const std::set<std::string> before = names_in(dir_.root());
  const test::run_result run = test::run_program(
      {"/bin/sh", "-c", "ulimit -f 256; exec \"$0\" -o \"$1\" \"$2\" \"$3\"", VORLIN_MKDISC_PROGRAM,
       dir_.path("disc.iso"), sample_dol, dir_.path("big.bin")});
  EXPECT_EQ(run.exit_status, mkdisc_refused);
  EXPECT_EQ(run.err, "vorlin-mkdisc: cannot write the disc: File too large\n");
  EXPECT_EQ(names_in(dir_.root()), before);
}

}  // namespace
}  // namespace vorlin

namespace vorlin {
namespace {

// The emulator takes 1 GiB of address space for its translated code. On a
// system that gives less, neither program says anything of the console:
// vorlin-boot cannot judge (status 2), vorlin-mkdisc leaves no disc. An
// address sanitizer's shadow memory needs more than the limit allows.
#if !defined(__SANITIZE_ADDRESS__) && !defined(_WIN32)
TEST(WithoutMemoryForTheEmulator, NothingIsSaidOfTheConsoleAndNoDiscIsLeft) {
  const std::string limit = "--as=900000000";
  const test::run_result boot = test::run_program({"/usr/bin/prlimit", limit, VORLIN_BOOT_PROGRAM, sample_dol});
  EXPECT_EQ(boot.exit_status, 2);
  EXPECT_EQ(boot.out,
            "DOL file   : " + sample_dol +
                "\nDisc       : built in memory as vorlin -f writes it, DOL at sector 20, catalog count 0004 "
                "(512-byte sectors)\n\nCannot judge: the emulator ran out of memory.\n");
  EXPECT_EQ(boot.err, "vorlin-boot: Cannot judge: the emulator ran out of memory.\n");

  test::temp_dir dir;
  const std::string disc = dir.path("game.iso");
  const test::run_result made =
      test::run_program({"/usr/bin/prlimit", limit, VORLIN_MKDISC_PROGRAM, "-o", disc, sample_dol});
  EXPECT_EQ(made.exit_status, 1);
  EXPECT_EQ(made.err, "vorlin-mkdisc: " + disc +
                          ": the disc could not be judged (the emulator ran out of memory); no disc was left\n");
  EXPECT_FALSE(std::filesystem::exists(disc));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.root()), {}), 0);
}
#endif

}  // namespace
}  // namespace vorlin
