// The same inputs make the same disc, byte for byte: whatever order their
// folders list them in, whoever owns them, whatever their access and change
// times, and whenever the run is, with SOURCE_DATE_EPOCH or without. What
// the disc then records of them: each file's own time (capped by
// SOURCE_DATE_EPOCH), the volume's time, root as owner and permissions
// readable by all. vorlin -f, which records no time, stays as deterministic.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "mkdisc/make_disc.h"
#include "tests/support/capture_output.h"
#include "tests/support/patch_test_support.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace vorlin {
namespace {

namespace fs = std::filesystem;
using bytes = std::vector<std::uint8_t>;

constexpr std::int64_t small_disc = 4 * 1024 * 1024;
const std::string sample_dol = std::string(SAMPLE_DOL_DIR) + "/sample.dol";

constexpr std::int64_t may_2020 = 1588748889;        // 2020-05-06 07:08:09 UTC
constexpr std::int64_t september_2020 = 1600000000;  // 2020-09-13 12:26:40 UTC
constexpr std::int64_t between = 1590000000;         // 2020-05-20 18:40:00 UTC

struct tree_entry {
  std::string path;
  bool is_folder = false;
  std::int64_t mtime = may_2020;
  bool executable = false;
};

// A tree with enough names in one folder that two file systems, or one
// file system fed in two orders, list them differently; one file newer
// than the rest, one executable.
std::vector<tree_entry> tree_entries() {
  std::vector<tree_entry> entries = {
      {"tree", true},
      {"tree/data", true},
      {"tree/data/levels", true},
      {"tree/readme.txt"},
      {"tree/run.sh", false, may_2020, true},
      {"tree/data/levels/new.bin", false, september_2020},
  };
  for (int i = 0; i < 40; ++i) entries.push_back({"tree/data/file-" + std::to_string(i * 7919 % 100) + ".txt"});
  return entries;
}

void set_times(const std::string& path, std::int64_t access, std::int64_t modification) {
  const timespec times[2] = {{static_cast<time_t>(access), 0}, {static_cast<time_t>(modification), 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// One copy of the tree and the program in a folder of its own: `reversed`
// makes the entries in the opposite order, `foreign` gives them another
// owner, other permissions and other access times (their change times
// differ anyway, made at another moment).
struct tree_copy {
  test::temp_dir dir;
  std::string program;
  std::string tree;

  tree_copy(bool reversed, bool foreign) {
    std::vector<tree_entry> entries = tree_entries();
    for (const tree_entry& entry : entries)
      if (entry.is_folder) fs::create_directories(dir.root() / entry.path);
    if (reversed) std::reverse(entries.begin(), entries.end());
    for (const tree_entry& entry : entries) {
      if (entry.is_folder) continue;
      const std::string text = entry.path + "\n";
      dir.write_file(entry.path, bytes(text.begin(), text.end()));
    }
    program = dir.write_file("sample.dol", test::read_file(sample_dol));
    entries.push_back({"sample.dol"});
    // Folders last and deepest first: making their entries moved their times.
    std::sort(entries.begin(), entries.end(),
              [](const tree_entry& a, const tree_entry& b) { return a.path.size() > b.path.size(); });
    for (const tree_entry& entry : entries) {
      const std::string path = dir.path(entry.path);
      const mode_t mode = entry.is_folder || entry.executable ? (foreign ? 0700 : 0755) : (foreign ? 0600 : 0644);
      EXPECT_EQ(::chmod(path.c_str(), mode), 0) << path;
      if (foreign && ::geteuid() == 0) {
        EXPECT_EQ(::chown(path.c_str(), 65534, 65534), 0) << path;
      }
      set_times(path, foreign ? september_2020 + 12345 : entry.mtime, entry.mtime);
    }
    tree = dir.path("tree");
  }
};

struct made_disc {
  int status = -1;
  std::string out;
  std::string err;
  bytes disc;
};

made_disc make_of(const tree_copy& copy, std::optional<std::int64_t> source_date_epoch) {
  mkdisc_options options;
  options.output = copy.dir.path("disc.iso");
  options.program = copy.program;
  options.paths = {copy.tree};
  options.disc_size = small_disc;
  options.source_date_epoch = source_date_epoch;
  const test::captured_run run = test::capture_output_and_errors(
      [&](std::FILE* out, std::FILE* err) { return make_disc(options, out, err); });
  made_disc made{run.result, run.out, run.err, {}};
  if (run.result == mkdisc_done) made.disc = test::read_file(options.output);
  return made;
}

// The ISO 9660 date of the primary volume descriptor's creation and
// modification (17 bytes each at 813 and 830 of sector 16): digits and the
// time zone byte.
std::string volume_dates(const bytes& disc) {
  const std::size_t at = 16 * 2048 + 813;
  return std::string(disc.begin() + at, disc.begin() + at + 34);
}

// The report with the copy's folder left out of the disc's path.
std::string without_folder(std::string report, const tree_copy& copy) {
  const std::string folder = copy.dir.root().string();
  for (std::size_t at = report.find(folder); at != std::string::npos; at = report.find(folder))
    report.erase(at, folder.size());
  return report;
}

std::string listing_of(const std::string& disc) {
  test::child_setup setup;
  setup.environment = {"TZ=UTC"};
  const test::run_result run = test::run_program(
      {XORRISO_PATH, "-indev", disc, "-lsdl", "/", "/tree", "/tree/data/levels", "/tree/run.sh",
       "/tree/readme.txt", "/sample.dol"},
      setup);
  EXPECT_EQ(run.exit_status, 0) << run.err;
  return run.out;
}

TEST(ReproducibleDisc, TheSameInputsMakeTheSameBytesInAnyOrderByAnyOwnerAtAnyTime) {
  struct reproducible_case {
    const char* name;
    std::optional<std::int64_t> source_date_epoch;
    std::string dates;  // the volume's, as the primary volume descriptor holds them
  };
  const reproducible_case cases[] = {
      // The newest input's time: new.bin's.
      {"without SOURCE_DATE_EPOCH", std::nullopt, std::string("2020091312264000\0" "2020091312264000\0", 34)},
      {"with SOURCE_DATE_EPOCH", between, std::string("2020052018400000\0" "2020052018400000\0", 34)},
  };
  const tree_copy first(false, false);
  std::vector<made_disc> earlier;
  for (const reproducible_case& c : cases) earlier.push_back(make_of(first, c.source_date_epoch));
  // Another second on the clock, for the run's own time to show if it were used.
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  const tree_copy second(true, true);
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const reproducible_case& c = cases[i];
    const made_disc later = make_of(second, c.source_date_epoch);
    ASSERT_EQ(earlier[i].status, mkdisc_done) << c.name << ": " << earlier[i].err;
    ASSERT_EQ(later.status, mkdisc_done) << c.name << ": " << later.err;
    EXPECT_EQ(volume_dates(later.disc), c.dates) << c.name;
    EXPECT_TRUE(earlier[i].disc == later.disc) << c.name << ": the two discs differ";
    EXPECT_EQ(without_folder(earlier[i].out, first), without_folder(later.out, second)) << c.name;
  }
  EXPECT_FALSE(earlier[0].disc == earlier[1].disc) << "SOURCE_DATE_EPOCH changed nothing";
}

// Owners root, permissions readable by all and written by none, executable
// by all where the file was executable; each time the file's own, capped.
TEST(ReproducibleDisc, RecordsOwnTimesRootAsOwnerAndPermissionsForAll) {
  const tree_copy copy(false, true);
  ASSERT_EQ(make_of(copy, between).status, mkdisc_done);
  EXPECT_EQ(listing_of(copy.dir.path("disc.iso")),
            "dr-xr-xr-x    1 0        0               0 May 20  2020 '/'\n"
            "-r--r--r--    1 0        0            1152 May  6  2020 '/sample.dol'\n"
            "dr-xr-xr-x    1 0        0               0 May  6  2020 '/tree'\n"
            "dr-xr-xr-x    1 0        0               0 May  6  2020 '/tree/data/levels'\n"
            "-r--r--r--    1 0        0              16 May  6  2020 '/tree/readme.txt'\n"
            "-r-xr-xr-x    1 0        0              12 May  6  2020 '/tree/run.sh'\n");
}

// SOURCE_DATE_EPOCH as reproducible builds define it: a count of seconds,
// here at most what a directory record holds; anything else is a usage
// error before anything is read.
TEST(ReproducibleDisc, AnInvalidSourceDateEpochIsAUsageError) {
  test::temp_dir dir;
  const std::string disc = dir.path("disc.iso");
  const std::string range = "from 0 to 5869583999 (2155-12-31 23:59:59)";
  for (const std::string value : {"", "soon", "-1", "1.5", " 1", "5869584000", "99999999999999999999999"}) {
    test::child_setup setup;
    setup.environment = {"SOURCE_DATE_EPOCH=" + value};
    const test::run_result run = test::run_program({VORLIN_MKDISC_PROGRAM, "-o", disc, sample_dol}, setup);
    EXPECT_EQ(run.exit_status, 2) << value;
    EXPECT_EQ(run.out, "") << value;
    EXPECT_EQ(run.err, "vorlin-mkdisc: SOURCE_DATE_EPOCH: \"" + value +
                           "\" is not a time: a count of seconds since 1970-01-01 00:00:00 UTC, " + range +
                           "\nTry 'vorlin-mkdisc --help' for more information.\n");
    EXPECT_FALSE(fs::exists(disc)) << value;
  }
  // The largest value is one.
  test::child_setup setup;
  setup.environment = {"SOURCE_DATE_EPOCH=5869583999"};
  const test::run_result run = test::run_program({VORLIN_MKDISC_PROGRAM, "-o", disc, sample_dol}, setup);
  EXPECT_EQ(run.exit_status, 0) << run.err;
  EXPECT_EQ(volume_dates(test::read_range(disc, 0, 16 * 2048 + 1024)),
            std::string("2155123123595900\0" "2155123123595900\0", 34));
}

// vorlin -f writes the same bytes into the same image whenever it runs and
// whatever the image file's times.
TEST(ReproducibleDisc, VorlinFPatchesTheSameImageToTheSameBytes) {
  test::temp_dir dir;
  const bytes image = test::default_image();
  patch_options options;
  options.disc_size = small_disc;
  const std::string first = dir.write_file("first.iso", image);
  set_times(first, may_2020, may_2020);
  const test::job_run first_run = test::run_patch_job(first, options);
  std::this_thread::sleep_for(std::chrono::milliseconds(1100));
  const std::string second = dir.write_file("second.iso", image);
  const test::job_run second_run = test::run_patch_job(second, options);
  EXPECT_EQ(first_run.out, test::default_information + test::default_patch_lines +
                               "Padding with 4147200 bytes ...Done.\n");
  EXPECT_EQ(second_run.out, first_run.out);
  EXPECT_TRUE(test::read_file(first) == test::read_file(second));
}

}  // namespace
}  // namespace vorlin
