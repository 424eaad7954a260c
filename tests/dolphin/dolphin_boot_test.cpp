// End-to-end: the sample programs, put on an El Torito disc by xorriso or
// genisoimage and patched by vorlin -f, boots in Dolphin. Each case compares
// the whole transcript that scripts/boot-in-dolphin.sh prints from Dolphin's
// log (the apploader's report lines, the reads Dolphin performed for it, the
// program's UART line or the rumble line, and the verdict) with the one that
// the disc's layout calls for. Images whose DOL or catalog the apploader must
// refuse stop with the failure's text, the rumble line and no program line.
// Where they are built, the emulated boot ROM and vorlin-boot judge every
// image too, and must have made the same reads (and reported the same lines).

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/endian.h"
#include "image/png_file.h"
#include "tests/dolphin/boot_transcript.h"
#include "tests/support/temp_dir.h"

namespace vorlin {
namespace {

namespace fs = std::filesystem;

using test::boot_in_dolphin;
using test::boot_record_offset;
using test::booted_verdict;
using test::disc_layout;
using test::expect_emulator_agrees;
using test::expected_load;
using test::iso_tool;
using test::iso_tool_path;
using test::layout_of;
using test::patch;
using test::sector_buffer_of;
using test::transcript;
using test::write_at;

constexpr const char* program_line = "marrowby sample: hello from the disc";
constexpr const char* picture_verdict = "booted: a frame from the program shows a picture";
constexpr const char* no_picture_verdict =
    "booted: the program set the video interface going; no frame showed a picture";
constexpr const char* stopped_verdict =
    "stopped: the apploader switched the rumble motor on and no program line followed";

// ---- Tools

// Why the case cannot run here, or nothing when it can.
std::string missing_tool(const std::string& iso_tool) {
  if (const std::string dolphin = test::dolphin_missing(); !dolphin.empty()) return dolphin;
  if (iso_tool.empty()) return "the ISO authoring tool for this case is not installed";
  return "";
}

// ---- Discs

// A directory with the DOL and a few other files, made into an El Torito
// image whose no-emulation boot image is the DOL.
std::string author_iso(const test::temp_dir& dir, test::iso_tool tool, const std::vector<std::uint8_t>& dol) {
  const fs::path root = dir.root() / "disc";
  fs::create_directories(root / "docs");
  dir.write_file("disc/sample.dol", dol);
  dir.write_file("disc/readme.txt", {'m', 'a', 'r', 'r', 'o', 'w', 'b', 'y', '\n'});
  dir.write_file("disc/docs/notes.txt", std::vector<std::uint8_t>(5000, 'n'));
  const std::string iso = dir.path("disc.iso");
  test::author_el_torito(tool, root.string(), "sample.dol", iso);
  return iso;
}

// ---- The sample DOLs and their changes

std::vector<std::uint8_t> sample_dol(const std::string& name) {
  return test::read_file(std::string(SAMPLE_DOL_DIR) + "/" + name + ".dol");
}

// The first data segment's number k, whatever the DOL.
int first_data_segment(const std::vector<std::uint8_t>& dol) {
  for (int k = 7; k < 18; ++k)
    if (load_be32(&dol[static_cast<std::size_t>(0x90 + 4 * k)]) != 0) return k;
  throw std::runtime_error("the sample DOL has no data segment");
}

void set_word(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value) {
  store_be32(&bytes[offset], value);
}

// ---- Cases that boot

enum class boot_sign { uart_line, picture, no_picture };

struct boot_case {
  const char* name;
  const char* dol;
  iso_tool tool;
  // Changes the sample DOL before it goes on the disc, if set.
  std::function<void(std::vector<std::uint8_t>&)> change_dol = nullptr;
  // 1 where a segment's bytes do not survive the load, which vorlin-boot
  // reports as a program that starts, but not as built.
  int vorlin_boot_status = 0;
  // How the boot shows: the sample's UART line; for a program that sends
  // none, the picture it shows, which the script then keeps as a screenshot;
  // or, when every frame is of one colour, the video interface running.
  boot_sign sign = boot_sign::uart_line;
};

// Adds a data segment of 0xFF bytes over the BSS area. The apploader reads it
// before the last segment and clears the BSS area only then, so the program
// finds the area zero (and says hello) only when the clearing happened.
void fill_bss_before_it_is_cleared(std::vector<std::uint8_t>& dol) {
  const std::uint32_t bss_address = load_be32(&dol[0xD8]);
  const std::uint32_t bss_length = (load_be32(&dol[0xDC]) + 31) & ~31u;
  int free_k = 7;
  while (load_be32(&dol[static_cast<std::size_t>(0x90 + 4 * free_k)]) != 0) ++free_k;
  const auto at = static_cast<std::size_t>(4 * free_k);
  set_word(dol, at, static_cast<std::uint32_t>(dol.size()));
  set_word(dol, 0x48 + at, bss_address);
  set_word(dol, 0x90 + at, bss_length);
  dol.insert(dol.end(), bss_length, 0xFF);
}

std::size_t colours_in(const rgba_picture& picture) {
  std::set<std::uint32_t> colours;
  for (const rgba8& pixel : picture.pixels)
    colours.insert(std::uint32_t{pixel.r} << 16 | std::uint32_t{pixel.g} << 8 | pixel.b);
  return colours.size();
}

// Test names show the case's name, not its bytes.
void PrintTo(const boot_case& c, std::ostream* out) { *out << c.name; }

class DolphinBoots : public testing::TestWithParam<boot_case> {};

TEST_P(DolphinBoots, TheProgramRunsAfterTheReadsTheLayoutCallsFor) {
  const boot_case& c = GetParam();
  const std::string missing = missing_tool(iso_tool_path(c.tool));
  if (!missing.empty()) GTEST_SKIP() << missing;

  test::temp_dir dir;
  std::vector<std::uint8_t> dol = sample_dol(c.dol);
  if (c.change_dol) c.change_dol(dol);
  const std::string iso = author_iso(dir, c.tool, dol);
  patch(iso);
  const disc_layout layout = layout_of(iso);

  // A screenshot is asked for where the program sends no line: the script
  // keeps the best picture, or says that no frame showed one, and the boot
  // is told by its frames all the same.
  const bool prints_a_line = c.sign == boot_sign::uart_line;
  const std::string screenshot = prints_a_line ? "" : dir.path("screenshot.png");
  const transcript boot = boot_in_dolphin(iso, screenshot);
  const std::uint32_t sector_buffer = sector_buffer_of(boot);
  EXPECT_GE(sector_buffer, 0x81200000u);
  EXPECT_LT(sector_buffer, 0x812020E0u - 0x800u);
  EXPECT_EQ(sector_buffer % 32, 0u);

  std::vector<std::string> expected = expected_load(
      layout, sector_buffer, std::nullopt, "",
      prints_a_line ? std::vector<std::string>{program_line} : std::vector<std::string>{});
  if (c.sign == boot_sign::picture) expected.push_back("screenshot: " + screenshot);
  if (c.sign == boot_sign::no_picture) expected.push_back("screenshot: none: no frame showed a picture");
  EXPECT_EQ(boot.lines, expected);
  EXPECT_EQ(boot.verdict, c.sign == boot_sign::uart_line ? booted_verdict
                         : c.sign == boot_sign::picture  ? picture_verdict
                                                         : no_picture_verdict);
  EXPECT_EQ(boot.exit_status, 0);
  if (c.sign == boot_sign::picture) {
    // The checkerboard, not the plain screen that a late picture follows.
    rgba_picture picture;
    ASSERT_EQ(read_png(screenshot, picture), "");
    EXPECT_GE(colours_in(picture), 2u);
  } else {
    EXPECT_FALSE(fs::exists(screenshot));
  }
  expect_emulator_agrees(iso, boot, c.vorlin_boot_status);
}

INSTANTIATE_TEST_SUITE_P(
    Images, DolphinBoots,
    testing::Values(boot_case{"sample_by_xorriso", "sample", iso_tool::xorriso},
                    boot_case{"sample_by_genisoimage", "sample", iso_tool::genisoimage},
                    boot_case{"data_before_text", "sample_data_first", iso_tool::xorriso},
                    boot_case{"three_segments_out_of_order", "sample_split", iso_tool::genisoimage},
                    boot_case{"linked_at_0x80800000", "sample_high", iso_tool::xorriso},
                    boot_case{"bss_filled_before_it_is_cleared", "sample_data_first",
                              iso_tool::xorriso, fill_bss_before_it_is_cleared, 1},
                    boot_case{"silent_program_told_by_its_picture", "sample_silent", iso_tool::xorriso,
                              nullptr, 0, boot_sign::picture},
                    boot_case{"silent_program_of_one_colour", "sample_one_colour", iso_tool::xorriso,
                              nullptr, 0, boot_sign::no_picture},
                    boot_case{"silent_program_whose_picture_follows_a_plain_screen",
                              "sample_late_picture", iso_tool::xorriso, nullptr, 0,
                              boot_sign::picture}),
    [](const testing::TestParamInfo<boot_case>& param) { return std::string(param.param.name); });

// ---- Cases the apploader must refuse

struct refusal_case {
  const char* name;
  // Changes the sample DOL's header once the disc is patched: vorlin -f
  // refuses a disc whose DOL the apploader would refuse.
  std::function<void(std::vector<std::uint8_t>&)> change_dol;
  // Changes the patched image.
  std::function<void(const std::string& iso, const disc_layout&)> change_image;
  int failing_step;
  const char* text;
};

void PrintTo(const refusal_case& c, std::ostream* out) { *out << c.name; }

class DolphinStops : public testing::TestWithParam<refusal_case> {};

TEST_P(DolphinStops, TheApploaderReportsWhyRumblesAndStartsNothing) {
  const refusal_case& c = GetParam();
  const std::string missing = missing_tool(iso_tool_path(iso_tool::xorriso));
  if (!missing.empty()) GTEST_SKIP() << missing;

  test::temp_dir dir;
  std::vector<std::uint8_t> dol = sample_dol("sample");
  const std::string iso = author_iso(dir, iso_tool::xorriso, dol);
  patch(iso);
  if (c.change_dol) {
    c.change_dol(dol);
    write_at(iso, layout_of(iso).dol_offset, std::vector<std::uint8_t>(dol.begin(), dol.begin() + 256));
  }
  const disc_layout layout = layout_of(iso);
  if (c.change_image) c.change_image(iso, layout);

  const transcript boot = boot_in_dolphin(iso);
  EXPECT_EQ(boot.lines, expected_load(layout, sector_buffer_of(boot), c.failing_step, c.text, {}));
  EXPECT_EQ(boot.verdict, stopped_verdict);
  EXPECT_EQ(boot.exit_status, 1);
  expect_emulator_agrees(iso, boot, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Images, DolphinStops,
    testing::Values(
        refusal_case{"entry_point_in_data",
                     [](auto& dol) { set_word(dol, 0xE0, load_be32(&dol[0x48 + 4 * 7])); }, nullptr,
                     4, "entry point out of text segment"},
        refusal_case{"data_segment_below_2GB",
                     [](auto& dol) {
                       set_word(dol, static_cast<std::size_t>(0x48 + 4 * first_data_segment(dol)),
                                0x7FFFFFE0);
                     },
                     nullptr, 4, "segment below 2GB"},
        refusal_case{"data_segment_above_the_apploader",
                     [](auto& dol) {
                       set_word(dol, static_cast<std::size_t>(0x48 + 4 * first_data_segment(dol)),
                                0x81200020);
                     },
                     nullptr, 4, "segment above 0x81200000"},
        refusal_case{"unaligned_segment_offset",
                     [](auto& dol) { set_word(dol, 0, 0x110); }, nullptr, 4,
                     "detected unaligned section offset"},
        refusal_case{"bss_below_2GB", [](auto& dol) { set_word(dol, 0xD8, 0x7FFFFFE0); }, nullptr, 4,
                     "BSS segment below 2GB"},
        refusal_case{"default_entry_not_bootable", nullptr,
                     [](const std::string& iso, const disc_layout& layout) {
                       write_at(iso, layout.catalog_offset + 0x20, {0x00});
                     },
                     3, "Default entry not bootable"},
        refusal_case{"boot_record_in_small_letters", nullptr,
                     [](const std::string& iso, const disc_layout&) {
                       write_at(iso, boot_record_offset + 7, {'e', 'l'});
                     },
                     2, "Can't find EL TORITO boot record"}),
    [](const testing::TestParamInfo<refusal_case>& param) { return std::string(param.param.name); });

// A program whose first instruction is a word of zeros starts and crashes
// at once; Dolphin logs the unknown instruction, and the script's verdict
// says so, whatever the frames show.
TEST(DolphinCrash, TheScriptTellsTheCrashThatDolphinLogs) {
  const std::string missing = missing_tool(iso_tool_path(iso_tool::xorriso));
  if (!missing.empty()) GTEST_SKIP() << missing;

  test::temp_dir dir;
  std::vector<std::uint8_t> dol = sample_dol("sample");
  const std::uint32_t entry = load_be32(&dol[0xE0]);
  const std::uint32_t text_offset = load_be32(&dol[0x00]);
  const std::uint32_t text_address = load_be32(&dol[0x48]);
  set_word(dol, text_offset + (entry - text_address), 0x00000000);
  const std::string iso = author_iso(dir, iso_tool::xorriso, dol);
  patch(iso);

  const transcript boot = boot_in_dolphin(iso);
  char pc[16];
  std::snprintf(pc, sizeof pc, "%08x", entry);
  const std::string crash = std::string("Unknown instruction 00000000 at PC = ") + pc;
  ASSERT_FALSE(boot.lines.empty());
  EXPECT_EQ(boot.lines.back(), "crash: " + crash);
  EXPECT_EQ(boot.verdict, "crashed: the program started, and Dolphin's log shows it crashed: " + crash);
  EXPECT_EQ(boot.exit_status, 1);
}

}  // namespace
}  // namespace vorlin
