/*
 * Runs a disc image through Dolphin and turns the script's output into a transcript, then builds
 * from the image's own bytes the transcript that the boot should give. Discs are authored, then
 * patched, then read by layout_of, whose result feeds expected_load. The sector buffer address is
 * taken from Dolphin's log, because the disc does not fix it. Emulator and vorlin-boot results are
 * rewritten into the same line forms through read_line, so agreement is plain comparison of string
 * vectors; a change to that wording must also reach sector_buffer_of, which matches it as text.
 */
#include "tests/dolphin/boot_transcript.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "base/endian.h"
#include "disc/boot_layout.h"
#ifdef VORLIN_HAVE_BOOTSIM
#include "bootsim/boot_rom.h"
#include "bootsim/disc_reader.h"
#endif
#include "tests/support/process.h"

namespace vorlin::test {

namespace fs = std::filesystem;

// ---- Tools

std::string dolphin_path() {
  const char* path = std::getenv("PATH");
  // A null PATH must be replaced before the string is built, since std::string cannot be made from
  // a null pointer. /usr/games comes last, so a copy found on the PATH wins.
  std::istringstream dirs(std::string(path != nullptr ? path : "") + ":/usr/games");
  for (std::string dir; std::getline(dirs, dir, ':');) {
    // An empty entry would make the candidate a bare file name, looked up in the current
    // directory.
    if (dir.empty()) continue;
    const fs::path candidate = fs::path(dir) / "dolphin-emu-nogui";
    if (fs::exists(candidate)) return candidate.string();
  }
  return "";
}

std::string dolphin_missing() {
  if (dolphin_path().empty())
    return "dolphin-emu-nogui is not installed (Debian package dolphin-emu; "
           "scripts/install-deps.sh installs it)";
  return "";
}

// ---- Discs

std::string iso_tool_path(iso_tool tool) {
  return tool == iso_tool::xorriso ? XORRISO_PATH : GENISOIMAGE_PATH;
}

void author_el_torito(iso_tool tool, const std::string& root, const std::string& boot_image,
                      const std::string& iso) {
  std::vector<std::string> argv = {iso_tool_path(tool)};
  // xorriso takes the mkisofs-style options below after these two words; genisoimage takes them
  // directly.
  if (tool == iso_tool::xorriso) argv.insert(argv.end(), {"-as", "mkisofs"});
  argv.insert(argv.end(), {"-quiet", "-o", iso, "-b", boot_image, "-no-emul-boot", root});
  const auto run = run_program(argv);
  if (run.exit_status != 0)
    throw std::runtime_error((tool == iso_tool::xorriso ? "xorriso: " : "genisoimage: ") + run.err);
}

void patch(const std::string& iso) {
  fs::resize_file(iso, static_cast<std::uintmax_t>(console_disc_size) - 65'536);
  const auto run = run_program({VORLIN_PATH, "-f", iso});
  // Success is judged by this message in the standard output, not by the exit status, so rewording
  // it in vorlin breaks every caller.
  if (run.out.find("GC Bootable image created successfully.") == std::string::npos)
    throw std::runtime_error("vorlin -f did not patch the image:\n" + run.out);
}

std::vector<std::uint8_t> read_at(const std::string& path, std::uint64_t offset, std::size_t count) {
  std::ifstream in(path, std::ios::binary);
  in.seekg(static_cast<std::streamoff>(offset));
  std::vector<std::uint8_t> bytes(count);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(count));
  // One check covers a failed open, a failed seek and a short read, as each leaves the stream in a
  // failed state. Callers therefore always get exactly `count` bytes.
  if (!in) throw std::runtime_error("cannot read " + path);
  return bytes;
}

void write_at(const std::string& path, std::uint64_t offset, const std::vector<std::uint8_t>& bytes) {
  // Opening for both input and output keeps the existing contents, so just the given bytes are
  // replaced; output alone would truncate the image. The file must already exist.
  std::fstream io(path, std::ios::binary | std::ios::in | std::ios::out);
  io.seekp(static_cast<std::streamoff>(offset));
  io.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!io) throw std::runtime_error("cannot write " + path);
}

disc_layout layout_of(const std::string& iso) {
  disc_layout layout;
  const auto boot_record = read_at(iso, boot_record_offset, 0x60);
  // The boot record holds the catalog's place as a little-endian sector number, and sectors are
  // 2048 bytes: sector 0x22 gives byte offset 0x11000.
  layout.catalog_offset = load_le32(&boot_record[0x47]) * 2048;
  const auto catalog = read_at(iso, layout.catalog_offset, 0x40);
  // The default entry starts 0x20 into the catalog, after the validation entry, and its start
  // sector lies 8 bytes further on. El Torito numbers are little-endian, while the disc header's
  // FST words below are big-endian.
  layout.dol_offset = load_le32(&catalog[0x28]) * 2048;
  layout.dol_header = read_at(iso, layout.dol_offset, 256);
  layout.fst_offset = load_be32(read_at(iso, layout::fst_offset_at, 4).data());
  layout.fst_size = load_be32(read_at(iso, layout::fst_size_at, 4).data());
  return layout;
}

// ---- Transcripts

namespace {

std::string hex8(std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", value);
  return text;
}

// Offsets and addresses are printed as eight hexadecimal digits but the length in decimal, so a
// 0x60-byte read ends in "length 96".
std::string read_line(std::uint32_t offset, std::uint32_t memory, std::uint32_t length) {
  return "read: offset " + hex8(offset) + " memory " + hex8(memory) + " length " +
         std::to_string(length);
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
  // The header opens with three tables of 18 big-endian words: file offsets at 0, load addresses
  // at 0x48 and lengths at 0x90. Segment 7, for example, has its words at 0x1C, 0x64 and 0xAC.
  for (int k = 0; k < 18; ++k) {
    const auto at = static_cast<std::size_t>(4 * k);
    const present_segment segment{k, load_be32(&header[at]), load_be32(&header[0x48 + at]),
                                  load_be32(&header[0x90 + at])};
    if (segment.length != 0) segments.push_back(segment);
  }
  // Segments were pushed by ascending number, and a stable sort keeps that order between equal
  // addresses; std::sort would not promise it.
  std::stable_sort(segments.begin(), segments.end(),
                   [](const present_segment& a, const present_segment& b) { return a.address < b.address; });
  return segments;
}

// 33 becomes 64, while 0 and 32 stay as they are.
std::uint32_t round_up_32(std::uint32_t n) { return (n + 31) & ~31u; }

// The apploader puts the FST so that it ends at the top of main memory, on a
// 32-byte boundary, and the bi2 block right below it.
constexpr std::uint32_t main_memory_end = 0x81800000;
// Reaches 0x20 bytes past bi2_offset, so the reads of steps 5 and 7 overlap on the disc.
constexpr std::uint32_t disc_header_length = 0x460;
constexpr std::uint32_t bi2_offset = 0x440;
constexpr std::uint32_t bi2_length = 0x2000;

std::vector<std::string> reads_in(const transcript& boot) {
  std::vector<std::string> reads;
  for (const auto& line : boot.lines)
    if (line.rfind("read: ", 0) == 0) reads.push_back(line);
  return reads;
}

// Leaves out program, rumble and screenshot lines, which run_vorlin_boot never produces, so the
// two lists can be compared whole.
std::vector<std::string> reports_and_reads_in(const transcript& boot) {
  std::vector<std::string> lines;
  for (const auto& line : boot.lines)
    if (line.starts_with("report: ") || line.starts_with("read: ")) lines.push_back(line);
  return lines;
}

// The last report that is not a step line wins. The apploader's opening banner also qualifies, but
// a later failure text replaces it.
std::string ending_of(const transcript& boot) {
  if (boot.exit_status == 0) return "booted";
  std::string text;
  for (const auto& line : boot.lines)
    if (line.starts_with("report: ") && !line.starts_with("report: step ")) text = line.substr(8);
  return "stopped: " + text;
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
  // Transcript lines come from getline and carry no newline, so a trailing one here would spoil
  // the comparison.
  if (!text.empty() && text.back() == '\n') text.pop_back();
  switch (run.outcome) {
    case boot_outcome::started: result.ending = "booted"; break;
    case boot_outcome::stopped: result.ending = "stopped: " + text; break;
    case boot_outcome::failed:
    // ending_of never yields "failed: ", so an emulator failure always shows up as a mismatch,
    // with its reason in the test output.
    case boot_outcome::emulator_failed: result.ending = "failed: " + run.failure; break;
  }
  return result;
}
#else
// An empty result makes expect_emulator_agrees skip this comparison instead of failing it.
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
  const auto run = run_program({VORLIN_BOOT_PATH, image});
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
    // Extraction skips runs of spaces, so column padding does not matter. A line with fewer than
    // ten words, or with another first word, is ignored.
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

}  // namespace

transcript boot_in_dolphin(const std::string& image, const std::string& screenshot) {
  std::vector<std::string> argv = {"/bin/bash", BOOT_IN_DOLPHIN_SCRIPT, image};
  if (!screenshot.empty()) argv.insert(argv.end(), {"--screenshot", screenshot});
  const auto run = run_program(argv);
  transcript result;
  result.exit_status = run.exit_status;
  std::istringstream in(run.out);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  // A last line without that suffix is kept whole, because rfind then returns npos. With no output
  // at all, the verdict stays empty.
  if (!lines.empty()) {
    // The verdict ends in the time the boot took: " (after N ms)".
    result.verdict = lines.back().substr(0, lines.back().rfind(" (after "));
    lines.pop_back();
  }
  result.lines = lines;
  return result;
}

// The apploader's sector buffer lies inside its 0x20E0 bytes, aligned to 32.
std::uint32_t sector_buffer_of(const transcript& boot) {
  // This is read_line's text for the boot record read: boot_record_offset, and 0x60 bytes written
  // as 96.
  const std::string before = "read: offset 0x00008800 memory 0x";
  const std::string after = " length 96";
  for (const auto& line : boot.lines) {
    // The exact size leaves room for just the eight address digits between the two fixed parts.
    if (line.size() == before.size() + 8 + after.size() && line.starts_with(before) &&
        line.ends_with(after))
      return static_cast<std::uint32_t>(std::stoul(line.substr(before.size(), 8), nullptr, 16));
  }
  return 0;
}

std::vector<std::string> expected_load(const disc_layout& layout, std::uint32_t sector_buffer,
                                       std::optional<int> stop_after, const std::string& failure_text,
                                       const std::vector<std::string>& program_lines) {
  std::vector<std::string> lines;
  // Adds the step's report line before its reads, so a failing step shows its report and no read.
  // The false it then returns short-circuits the && chains below, and no later step is added.
  auto step = [&](int number, std::vector<std::string> reads) {
    lines.push_back("report: step " + std::to_string(number));
    if (stop_after && number == *stop_after) return false;
    lines.insert(lines.end(), reads.begin(), reads.end());
    return true;
  };
  // Rounding down keeps the FST's end within memory: a size of 0x1234 gives 0x817FEDCC, then
  // 0x817FEDC0, and the read rounded up to 0x1240 bytes ends exactly at 0x81800000. Step 7 puts
  // bi2 at 0x817FCDC0.
  const std::uint32_t fst_address = (main_memory_end - layout.fst_size) & ~31u;
  lines.push_back("report: \"El Torito\" apploader");
  bool going = step(1, {read_line(boot_record_offset, sector_buffer, 0x60)}) &&
               step(2, {read_line(layout.catalog_offset, sector_buffer, 0x800)}) &&
               step(3, {read_line(layout.dol_offset, sector_buffer, 0x100)});
  if (going) {
    // Step 4 is reported once per segment, so stopping after 4 cuts the transcript at the first
    // segment in load order.
    for (const auto& segment : load_order(layout.dol_header)) {
      going = step(4, {read_line(layout.dol_offset + segment.offset, segment.address,
                                 round_up_32(segment.length))});
      // Without this, each remaining segment would add another step 4 report after the failing
      // one.
      if (!going) break;
    }
  }
  // Testing `going` first keeps steps 5 to 8 out after a stop in step 4 or earlier. Step 8 has a
  // report but no read.
  going = going && step(5, {read_line(0, sector_buffer, disc_header_length)}) &&
          step(6, {read_line(layout.fst_offset, fst_address, round_up_32(layout.fst_size))}) &&
          step(7, {read_line(bi2_offset, fst_address - bi2_length, bi2_length)}) && step(8, {});
  if (going) {
    for (const std::string& line : program_lines) lines.push_back("program: " + line);
  } else {
    lines.push_back("report: " + failure_text);
    lines.push_back("rumble: PAD 0 set to mode 0");
  }
  return lines;
}

void expect_emulator_agrees(const std::string& image, const transcript& boot, int vorlin_boot_status) {
  const auto emulated = boot_in_emulator(image);
  if (emulated) {
    EXPECT_EQ(reads_in(boot), emulated->reads);
    EXPECT_EQ(ending_of(boot), emulated->ending);
  }
  // This check does not depend on the one above: either judge may be absent, and a mismatch in one
  // does not hide the other's result.
  if (const auto judged = run_vorlin_boot(image)) {
    EXPECT_EQ(reports_and_reads_in(boot), judged->lines) << "vorlin-boot";
    EXPECT_EQ(judged->exit_status, vorlin_boot_status) << "vorlin-boot";
  }
}

}  // namespace vorlin::test
