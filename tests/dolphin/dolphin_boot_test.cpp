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

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/endian.h"
#include "image/png_file.h"
#ifdef VORLIN_HAVE_BOOTSIM
#include "bootsim/boot_rom.h"
#include "bootsim/disc_reader.h"
#endif
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace vorlin {
namespace {

namespace fs = std::filesystem;

constexpr const char* program_line = "marrowby sample: hello from the disc";
constexpr const char* booted_verdict = "booted: the program's line is in Dolphin's log";
constexpr const char* picture_verdict = "booted: a frame from the program shows a picture";
constexpr const char* no_picture_verdict =
    "booted: the program set the video interface going; no frame showed a picture";
constexpr const char* stopped_verdict =
    "stopped: the apploader switched the rumble motor on and no program line followed";

// ---- Tools

// Where the script finds Dolphin: on the PATH, or in /usr/games, where
// Debian puts it.
std::string dolphin_path() {
  const char* path = std::getenv("PATH");
  std::istringstream dirs(std::string(path != nullptr ? path : "") + ":/usr/games");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    if (dir.empty()) continue;
    const fs::path candidate = fs::path(dir) / "dolphin-emu-nogui";
    if (fs::exists(candidate)) return candidate.string();
  }
  return "";
}

// Why the case cannot run here, or nothing when it can.
std::string missing_tool(const std::string& iso_tool) {
  if (dolphin_path().empty())
    return "dolphin-emu-nogui is not installed (Debian package dolphin-emu; "
           "scripts/install-deps.sh installs it)";
  if (iso_tool.empty()) return "the ISO authoring tool for this case is not installed";
  return "";
}

// ---- Discs

enum class iso_tool { xorriso, genisoimage };

const char* iso_tool_name(iso_tool tool) {
  return tool == iso_tool::xorriso ? "xorriso" : "genisoimage";
}

std::string iso_tool_path(iso_tool tool) {
  return tool == iso_tool::xorriso ? XORRISO_PATH : GENISOIMAGE_PATH;
}

// A directory with the DOL and a few other files, made into an El Torito
// image whose no-emulation boot image is the DOL.
std::string author_iso(const test::temp_dir& dir, iso_tool tool, const std::vector<std::uint8_t>& dol) {
  const fs::path root = dir.root() / "disc";
  fs::create_directories(root / "docs");
  dir.write_file("disc/sample.dol", dol);
  dir.write_file("disc/readme.txt", {'m', 'a', 'r', 'r', 'o', 'w', 'b', 'y', '\n'});
  dir.write_file("disc/docs/notes.txt", std::vector<std::uint8_t>(5000, 'n'));
  const std::string iso = dir.path("disc.iso");
  std::vector<std::string> argv = {iso_tool_path(tool)};
  if (tool == iso_tool::xorriso) argv.insert(argv.end(), {"-as", "mkisofs"});
  argv.insert(argv.end(), {"-quiet", "-o", iso, "-b", "sample.dol", "-no-emul-boot", root.string()});
  const auto run = test::run_program(argv);
  if (run.exit_status != 0) throw std::runtime_error(iso_tool_name(tool) + (": " + run.err));
  return iso;
}

// The authored image is first made sparse up to 64 KiB short of the console
// disc size: the disc Dolphin reads is the same, but the padding that vorlin
// then allocates is 64 KiB instead of 1.36 GiB, so that parallel cases fit a
// small disk.
void patch(const std::string& iso) {
  constexpr std::uintmax_t console_disc_size = 1'459'978'240;
  fs::resize_file(iso, console_disc_size - 65'536);
  const auto run = test::run_program({VORLIN_PATH, "-f", iso});
  if (run.out.find("GC Bootable image created successfully.") == std::string::npos)
    throw std::runtime_error("vorlin -f did not patch the image:\n" + run.out);
}

std::vector<std::uint8_t> read_at(const std::string& path, std::uint64_t offset, std::size_t count) {
  std::ifstream in(path, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(offset));
  std::vector<std::uint8_t> bytes(count);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(count));
  if (!in) throw std::runtime_error("cannot read " + path);
  return bytes;
}

void write_at(const std::string& path, std::uint64_t offset, const std::vector<std::uint8_t>& bytes) {
  std::fstream io(path, std::ios::binary | std::ios::in | std::ios::out);
  io.seekp(static_cast<std::streamoff>(offset));
  io.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!io) throw std::runtime_error("cannot write " + path);
}

// Where the El Torito structures of an image put the catalog and the DOL.
struct disc_layout {
  std::uint32_t catalog_offset = 0;
  std::uint32_t dol_offset = 0;
  std::vector<std::uint8_t> dol_header;
};

constexpr std::uint32_t boot_record_offset = 0x8800;

disc_layout layout_of(const std::string& iso) {
  disc_layout layout;
  const auto boot_record = read_at(iso, boot_record_offset, 0x60);
  layout.catalog_offset = load_le32(&boot_record[0x47]) * 2048;
  const auto catalog = read_at(iso, layout.catalog_offset, 0x40);
  layout.dol_offset = load_le32(&catalog[0x28]) * 2048;
  layout.dol_header = read_at(iso, layout.dol_offset, 256);
  return layout;
}

// ---- Transcripts

std::string hex8(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", value);
  return text;
}

std::string read_line(std::uint32_t offset, std::uint32_t memory, std::uint32_t length) {
  return "read: offset " + hex8(offset) + " memory " + hex8(memory) + " length " +
         std::to_string(length);
}

struct transcript {
  std::vector<std::string> lines;  // everything before the verdict
  std::string verdict;             // without the time it took
  int exit_status = -1;
};

// With a screenshot path, the script keeps the best picture it saw there.
transcript boot_in_dolphin(const std::string& image, const std::string& screenshot = "") {
  std::vector<std::string> argv = {"/bin/bash", BOOT_IN_DOLPHIN_SCRIPT, image};
  if (!screenshot.empty()) argv.insert(argv.end(), {"--screenshot", screenshot});
  const auto run = test::run_program(argv);
  transcript result;
  result.exit_status = run.exit_status;
  std::istringstream in(run.out);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  if (!lines.empty()) {
    // The verdict ends in the time the boot took: " (after N ms)".
    result.verdict = lines.back().substr(0, lines.back().rfind(" (after "));
    lines.pop_back();
  }
  result.lines = lines;
  return result;
}

// The address of the apploader's sector buffer, as Dolphin logged it for the
// first read: inside the apploader's 0x20E0 bytes and aligned to 32.
std::uint32_t sector_buffer_of(const transcript& boot) {
  const std::string before = "read: offset 0x00008800 memory 0x";
  const std::string after = " length 96";
  for (const auto& line : boot.lines) {
    if (line.size() == before.size() + 8 + after.size() && line.starts_with(before) &&
        line.ends_with(after))
      return static_cast<std::uint32_t>(std::stoul(line.substr(before.size(), 8), nullptr, 16));
  }
  return 0;
}

struct present_segment {
  int k = 0;
  std::uint32_t offset = 0;
  std::uint32_t address = 0;
  std::uint32_t length = 0;
};

// Segments with a non-zero length, in the order the apploader reads them:
// ascending load address, the lower segment number first between equals.
std::vector<present_segment> load_order(const std::vector<std::uint8_t>& header) {
  std::vector<present_segment> segments;
  for (int k = 0; k < 18; ++k) {
    const auto at = static_cast<std::size_t>(4 * k);
    const present_segment segment{k, load_be32(&header[at]), load_be32(&header[0x48 + at]),
                                  load_be32(&header[0x90 + at])};
    if (segment.length != 0) segments.push_back(segment);
  }
  std::stable_sort(segments.begin(), segments.end(),
                   [](const present_segment& a, const present_segment& b) { return a.address < b.address; });
  return segments;
}

// The transcript of a whole load, step by step, as the disc's layout calls
// for it, ending in the program's line when `program_prints`; `stop_after`
// cuts it after that step's report line and adds the failure text and the
// rumble line instead.
struct expected_run {
  std::vector<std::string> lines;
  std::vector<std::string> reads;
};

expected_run expected_load(const disc_layout& layout, std::uint32_t sector_buffer,
                           std::optional<int> stop_after = std::nullopt,
                           const std::string& failure_text = "", bool program_prints = true) {
  expected_run run;
  auto step = [&](int number, std::vector<std::string> reads) {
    run.lines.push_back("report: step " + std::to_string(number));
    if (stop_after && number == *stop_after) return false;
    for (auto& read : reads) {
      run.lines.push_back(read);
      run.reads.push_back(read);
    }
    return true;
  };
  run.lines.push_back("report: \"El Torito\" apploader");
  bool going = step(1, {read_line(boot_record_offset, sector_buffer, 0x60)}) &&
               step(2, {read_line(layout.catalog_offset, sector_buffer, 0x800)}) &&
               step(3, {read_line(layout.dol_offset, sector_buffer, 0x100)});
  if (going) {
    for (const auto& segment : load_order(layout.dol_header)) {
      going = step(4, {read_line(layout.dol_offset + segment.offset, segment.address,
                                 (segment.length + 31) & ~31u)});
      if (!going) break;
    }
  }
  going = going && step(5, {read_line(0, sector_buffer, 0x460)}) &&
          step(6, {read_line(0x4540, 0x817FFFC0, 0x40)}) &&
          step(7, {read_line(0x440, 0x817FDFC0, 0x2000)}) && step(8, {});
  if (going) {
    if (program_prints) run.lines.push_back(std::string("program: ") + program_line);
  } else {
    run.lines.push_back("report: " + failure_text);
    run.lines.push_back("rumble: PAD 0 set to mode 0");
  }
  return run;
}

std::vector<std::string> reads_in(const transcript& boot) {
  std::vector<std::string> reads;
  for (const auto& line : boot.lines)
    if (line.rfind("read: ", 0) == 0) reads.push_back(line);
  return reads;
}

// What our emulated boot ROM (bootsim, the engine of vorlin-boot) makes of
// the same image: its reads in the transcript's form, and how the boot ended
// in the transcript's words. Dolphin and the emulator must agree on both.
struct emulated_boot {
  std::vector<std::string> reads;
  std::string ending;  // "booted", or "stopped: " and the failure's text
};

#ifdef VORLIN_HAVE_BOOTSIM
std::optional<emulated_boot> boot_in_emulator(const std::string& image) {
  auto disc = file_disc_reader::open(image);
  if (!disc) throw std::runtime_error("bootsim cannot open " + image);
  const boot_run run = run_boot_rom(*disc);
  emulated_boot result;
  for (const read_request& read : run.requests)
    result.reads.push_back(read_line(read.disc_offset, read.address, read.length));
  std::string text = run.stop_text;
  if (!text.empty() && text.back() == '\n') text.pop_back();
  switch (run.outcome) {
    case boot_outcome::started: result.ending = "booted"; break;
    case boot_outcome::stopped: result.ending = "stopped: " + text; break;
    case boot_outcome::failed:
    case boot_outcome::emulator_failed: result.ending = "failed: " + run.failure; break;
  }
  return result;
}
#else
std::optional<emulated_boot> boot_in_emulator(const std::string&) { return std::nullopt; }
#endif

// What vorlin-boot prints for the image, its "Report" and "Read" lines in the
// transcript's form, and its exit status (0 boots, 1 stops, as the script's).
struct vorlin_boot_run {
  std::vector<std::string> lines;
  int exit_status = -1;
};

std::optional<vorlin_boot_run> run_vorlin_boot(const std::string& image) {
  if (std::string(VORLIN_BOOT_PATH).empty()) return std::nullopt;
  const auto run = test::run_program({VORLIN_BOOT_PATH, image});
  vorlin_boot_run result;
  result.exit_status = run.exit_status;
  std::istringstream in(run.out);
  for (std::string line; std::getline(in, line);) {
    const std::string report = "Report     : ";
    if (line.starts_with(report)) {
      result.lines.push_back("report: " + line.substr(report.size()));
      continue;
    }
    // "Read       : step N  disc OFFSET  length LENGTH  to ADDRESS", in hexadecimal
    std::istringstream words(line);
    std::string read, colon, step, number, disc, offset, length_word, length, to, address;
    if (words >> read >> colon >> step >> number >> disc >> offset >> length_word >> length >> to >>
            address &&
        read == "Read") {
      result.lines.push_back(read_line(static_cast<std::uint32_t>(std::stoul(offset, nullptr, 16)),
                                       static_cast<std::uint32_t>(std::stoul(address, nullptr, 16)),
                                       static_cast<std::uint32_t>(std::stoul(length, nullptr, 16))));
    }
  }
  return result;
}

std::vector<std::string> reports_and_reads_in(const transcript& boot) {
  std::vector<std::string> lines;
  for (const auto& line : boot.lines)
    if (line.starts_with("report: ") || line.starts_with("read: ")) lines.push_back(line);
  return lines;
}

std::string ending_of(const transcript& boot) {
  if (boot.exit_status == 0) return "booted";
  std::string text;
  for (const auto& line : boot.lines)
    if (line.starts_with("report: ") && !line.starts_with("report: step ")) text = line.substr(8);
  return "stopped: " + text;
}

// Dolphin's reads and ending against the emulated boot ROM's, and its report
// lines, reads and verdict against vorlin-boot's, where they are built.
// vorlin-boot's exit status is its own verdict: 1 also where the program
// starts but not as it lies on the disc, so the caller says which it expects.
void expect_emulator_agrees(const std::string& image, const transcript& boot,
                            int vorlin_boot_status) {
  const auto emulated = boot_in_emulator(image);
  if (emulated) {
    EXPECT_EQ(reads_in(boot), emulated->reads);
    EXPECT_EQ(ending_of(boot), emulated->ending);
  }
  if (const auto judged = run_vorlin_boot(image)) {
    EXPECT_EQ(reports_and_reads_in(boot), judged->lines) << "vorlin-boot";
    EXPECT_EQ(judged->exit_status, vorlin_boot_status) << "vorlin-boot";
  }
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

  expected_run expected = expected_load(layout, sector_buffer, std::nullopt, "", prints_a_line);
  if (c.sign == boot_sign::picture) expected.lines.push_back("screenshot: " + screenshot);
  if (c.sign == boot_sign::no_picture) expected.lines.push_back("screenshot: none: no frame showed a picture");
  EXPECT_EQ(boot.lines, expected.lines);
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
  const std::string missing = missing_tool(XORRISO_PATH);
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
  const expected_run expected = expected_load(layout, sector_buffer_of(boot), c.failing_step, c.text);
  EXPECT_EQ(boot.lines, expected.lines);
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
  const std::string missing = missing_tool(XORRISO_PATH);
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
  const std::string crash = "Unknown instruction 00000000 at PC = " + hex8(entry).substr(2);
  ASSERT_FALSE(boot.lines.empty());
  EXPECT_EQ(boot.lines.back(), "crash: " + crash);
  EXPECT_EQ(boot.verdict, "crashed: the program started, and Dolphin's log shows it crashed: " + crash);
  EXPECT_EQ(boot.exit_status, 1);
}

}  // namespace
}  // namespace vorlin
