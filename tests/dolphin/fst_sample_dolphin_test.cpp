// End-to-end: the FST sample (samples/fst_sample.c) finds hello.txt and
// data/large.bin through the FST that the apploader leaves in main memory,
// reads them through the disc interface and sends their first line and byte
// sum over the UART, booted in Dolphin from a disc of vorlin-mkdisc, from
// the same after a CISO round trip by wit, and from it scrubbed to RVZ by
// dolphin-tool. Each case compares the whole transcript of
// scripts/boot-in-dolphin.sh with the one that the disc's layout and files
// call for. On a disc of vorlin -f, whose FST names only the banner, the
// sample says that its file is not in the FST.
// Label: dolphin.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/endian.h"
#include "disc/console_disc.h"
#include "disc/console_fst.h"
#include "tests/dolphin/boot_transcript.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace vorlin {
namespace {

namespace fs = std::filesystem;

using bytes = std::vector<std::uint8_t>;

// ---- The files on the disc

struct disc_file {
  std::string path;  // inside the disc's root
  bytes contents;
};

bytes text(const std::string& s) { return bytes(s.begin(), s.end()); }

// The same bytes on every run, with every value of a byte among them.
bytes pseudo_random_bytes(std::size_t count, std::uint32_t seed) {
  bytes out(count);
  std::uint32_t state = seed;
  for (auto& b : out) {
    state = state * 1664525u + 1013904223u;
    b = static_cast<std::uint8_t>(state >> 24);
  }
  return out;
}

// What the sample finds of hello.txt's first line: up to the first line
// break, 100 characters at most.
std::string first_line_of(const bytes& contents) {
  std::string line;
  for (const std::uint8_t b : contents) {
    if (b == '\n' || b == '\r' || line.size() == 100) break;
    line += static_cast<char>(b);
  }
  return line;
}

std::uint32_t byte_sum_of(const bytes& contents) {
  std::uint32_t sum = 0;
  for (const std::uint8_t b : contents) sum += b;
  return sum;
}

const bytes* file_at(const std::vector<disc_file>& files, const std::string& path) {
  for (const auto& file : files)
    if (file.path == path) return &file.contents;
  return nullptr;
}

// ---- The cases

enum class disc_maker { mkdisc, xorriso_and_vorlin_f };
enum class conversion { none, wit_ciso_round_trip, scrubbed_rvz };
// What the sample finds: both files, the first that the FST lacks, or that
// the drive refuses to read large.bin where the FST says it lies.
enum class finds { both_files, no_hello_txt, no_large_bin, large_bin_unreadable };

struct fst_case {
  const char* name;
  disc_maker maker;
  conversion through;
  std::vector<disc_file> files;
  finds outcome;
  // Changes the disc once it is made, if set.
  void (*change_disc)(const std::string& iso) = nullptr;
};

void PrintTo(const fst_case& c, std::ostream* out) { *out << c.name; }

// The sample's one line, from the files it reads.
std::string expected_line(const fst_case& c) {
  const std::string prefix = "marrowby fst sample: ";
  if (c.outcome == finds::no_hello_txt) return prefix + "hello.txt is not in the FST";
  const std::string hello = "hello.txt: \"" + first_line_of(*file_at(c.files, "hello.txt")) + "\"; ";
  if (c.outcome == finds::no_large_bin) return prefix + hello + "data/large.bin is not in the FST";
  if (c.outcome == finds::large_bin_unreadable)
    return prefix + hello + "data/large.bin: the disc read at 0x58000000 failed";
  const bytes& large = *file_at(c.files, "data/large.bin");
  return prefix + hello + "data/large.bin: " + std::to_string(large.size()) + " bytes, byte sum " +
         std::to_string(byte_sum_of(large));
}

// Files beside the two that the sample reads, whose names it must not take
// for them: the same names one folder down, in a folder that comes first.
std::vector<disc_file> with_decoys(std::vector<disc_file> files) {
  files.push_back({"a-folder/hello.txt", text("the wrong hello\n")});
  files.push_back({"a-folder/data/large.bin", text("the wrong large.bin")});
  return files;
}

std::vector<disc_file> usual_files() {
  return with_decoys({{"hello.txt", text("Hello from a file on the disc\nsecond line\n")},
                      {"data/large.bin", pseudo_random_bytes(300'001, 1)}});
}

// Past the console disc's last byte, where the drive reads nothing.
constexpr std::uint32_t past_the_disc = 0x58000000;
static_assert(past_the_disc > console_disc_size);

// Moves data/large.bin's FST entry past the end of the disc.
void send_large_bin_past_the_disc(const std::string& iso) {
  const test::disc_layout layout = test::layout_of(iso);
  const bytes fst = test::read_at(iso, layout.fst_offset, layout.fst_size);
  const auto files = decode_fst_files(fst);
  ASSERT_TRUE(files.has_value());
  const auto large = std::find_if(files->begin(), files->end(),
                                  [](const fst_file& file) { return file.path == "/data/large.bin"; });
  ASSERT_NE(large, files->end());
  // The file's entry: the one whose offset and length words are the file's.
  for (std::size_t entry = 0; entry + fst_entry_bytes <= fst.size(); entry += fst_entry_bytes) {
    const fst_entry decoded = decode_fst_entry(&fst[entry]);
    if (decoded.first_word == large->offset && decoded.second_word == large->length) {
      bytes offset(4);
      store_be32(offset.data(), past_the_disc);
      test::write_at(iso, layout.fst_offset + entry + fst_first_word_at, offset);
      return;
    }
  }
  FAIL() << "no FST entry for data/large.bin";
}

const std::vector<fst_case>& cases() {
  static const std::vector<fst_case> all = {
      {"mkdisc_disc", disc_maker::mkdisc, conversion::none, usual_files(), finds::both_files},
      // Lines that end in CR LF; a file read in two whole pieces and a part.
      {"mkdisc_disc_after_a_wit_ciso_round_trip", disc_maker::mkdisc, conversion::wit_ciso_round_trip,
       with_decoys({{"hello.txt", text("Lines that end in CR LF\r\nsecond\r\n")},
                    {"data/large.bin", pseudo_random_bytes(65'541, 2)}}),
       finds::both_files},
      // A first line longer than the sample shows, and no line break at all;
      // a file of a whole number of 32-byte blocks.
      {"mkdisc_disc_scrubbed_to_rvz", disc_maker::mkdisc, conversion::scrubbed_rvz,
       with_decoys({{"hello.txt", text(std::string(60, 'a') + std::string(70, 'b'))},
                    {"data/large.bin", pseudo_random_bytes(500'000, 3)}}),
       finds::both_files},
      // large.bin at the root and in folders whose names start like data's,
      // and a file named data.
      {"mkdisc_disc_without_data_large_bin", disc_maker::mkdisc, conversion::none,
       {{"hello.txt", text("Only the text\n")},
        {"large.bin", pseudo_random_bytes(1000, 4)},
        {"data", pseudo_random_bytes(1000, 5)},
        {"data.old/large.bin", pseudo_random_bytes(1000, 6)},
        {"database/large.bin", pseudo_random_bytes(1000, 7)}},
       finds::no_large_bin},
      // The drive refuses the read, and the sample says where it failed.
      {"mkdisc_disc_whose_fst_puts_large_bin_past_the_disc", disc_maker::mkdisc, conversion::none,
       usual_files(), finds::large_bin_unreadable, send_large_bin_past_the_disc},
      // The boot area of vorlin -f is fixed: its FST names only the banner,
      // though the files are in the ISO 9660 tree.
      {"vorlin_f_disc", disc_maker::xorriso_and_vorlin_f, conversion::none, usual_files(),
       finds::no_hello_txt},
  };
  return all;
}

// ---- Making and converting the disc

std::string fst_sample_dol() { return std::string(SAMPLE_DOL_DIR) + "/fst_sample.dol"; }

// Why the case cannot run here, or nothing when it can.
std::string missing_tool(const fst_case& c) {
  if (const std::string dolphin = test::dolphin_missing(); !dolphin.empty()) return dolphin;
  if (c.maker == disc_maker::xorriso_and_vorlin_f && test::iso_tool_path(test::iso_tool::xorriso).empty())
    return "xorriso is not installed";
  if (c.through == conversion::wit_ciso_round_trip && std::string(WIT_PATH).empty())
    return "wit is not installed (Debian package wit)";
  if (c.through == conversion::scrubbed_rvz && std::string(DOLPHIN_TOOL_PATH).empty())
    return "dolphin-tool is not installed (Debian package dolphin-emu)";
  return "";
}

// Writes the files under `root`; their top-level files and folders.
std::vector<std::string> write_tree(const test::temp_dir& dir, const std::string& root,
                                    const std::vector<disc_file>& files) {
  std::set<std::string> top;
  for (const auto& file : files) {
    const fs::path path = fs::path(root) / file.path;
    fs::create_directories(path.parent_path());
    dir.write_file((fs::path(root).filename() / file.path).string(), file.contents);
    top.insert((fs::path(root) / *fs::path(file.path).begin()).string());
  }
  return {top.begin(), top.end()};
}

std::string make_disc(const test::temp_dir& dir, const fst_case& c) {
  const std::string root = dir.path("files");
  const std::vector<std::string> top = write_tree(dir, root, c.files);
  const std::string iso = dir.path("disc.iso");
  if (c.maker == disc_maker::mkdisc) {
    std::vector<std::string> argv = {VORLIN_MKDISC_PATH, "-o", iso, fst_sample_dol()};
    argv.insert(argv.end(), top.begin(), top.end());
    const test::run_result made = test::run_program(argv);
    EXPECT_EQ(made.exit_status, 0) << made.out << made.err;
  } else {
    fs::copy_file(fst_sample_dol(), fs::path(root) / "fst_sample.dol");
    test::author_el_torito(test::iso_tool::xorriso, root, "fst_sample.dol", iso);
    test::patch(iso);
  }
  return iso;
}

void run(const std::vector<std::string>& argv) {
  const test::run_result done = test::run_program(argv);
  EXPECT_EQ(done.exit_status, 0) << argv[0] << " " << argv[1] << ": " << done.out << done.err;
}

// The image that Dolphin boots: the disc itself, or what came of it.
std::string converted(const test::temp_dir& dir, const fst_case& c, const std::string& iso) {
  switch (c.through) {
    case conversion::none: return iso;
    case conversion::wit_ciso_round_trip: {
      const std::string ciso = dir.path("disc.ciso");
      const std::string back = dir.path("back.iso");
      run({WIT_PATH, "copy", "--quiet", iso, ciso, "--ciso"});
      run({WIT_PATH, "copy", "--quiet", ciso, back, "--iso"});
      return back;
    }
    case conversion::scrubbed_rvz: {
      // A current dolphin-tool ends its convert with a crash even when the
      // file it wrote is whole, so the boot of that file is the judge.
      const std::string rvz = dir.path("disc.rvz");
      test::run_program({DOLPHIN_TOOL_PATH, "convert", "-u", dir.path("dolphin-user"), "-i", iso, "-o", rvz,
                         "-f", "rvz", "--scrub", "-b", "131072", "-c", "zstd", "-l", "5"});
      EXPECT_TRUE(fs::exists(rvz));
      return rvz;
    }
  }
  return iso;
}

class FstSampleInDolphin : public testing::TestWithParam<fst_case> {};

TEST_P(FstSampleInDolphin, TheProgramSendsWhatItReadThroughTheFst) {
  const fst_case& c = GetParam();
  if (const std::string missing = missing_tool(c); !missing.empty()) GTEST_SKIP() << missing;
  test::temp_dir dir;
  const std::string iso = make_disc(dir, c);
  if (c.change_disc) c.change_disc(iso);
  ASSERT_FALSE(testing::Test::HasFailure());
  const test::disc_layout layout = test::layout_of(iso);
  const std::string image = converted(dir, c, iso);
  ASSERT_FALSE(testing::Test::HasFailure());

  const test::transcript boot = test::boot_in_dolphin(image);
  EXPECT_EQ(boot.lines,
            test::expected_load(layout, test::sector_buffer_of(boot), std::nullopt, "", {expected_line(c)}));
  EXPECT_EQ(boot.verdict, test::booted_verdict);
  EXPECT_EQ(boot.exit_status, 0);
  // The emulated boot ROM reads disc images only.
  if (c.through != conversion::scrubbed_rvz) test::expect_emulator_agrees(image, boot, 0);
}

INSTANTIATE_TEST_SUITE_P(Discs, FstSampleInDolphin, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<fst_case>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace vorlin
