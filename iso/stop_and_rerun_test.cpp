// Real runs of the -f job stopped partway, each followed by a plain rerun on
// the same file, which must leave the very bytes of an uninterrupted run.
// The runs are whole processes of patch_at_disc_size (the tool's job and its
// handling of signals, padding to a small disc size) with nothing ignored or
// limited in them but what the tool itself sets up:
// - a file size limit set in the child only, SIGXFSZ left at its default;
// - SIGKILL and SIGINT at several instants of the padding written as
//   appended zeros, on an ext2 file system mounted with -o sync so that the
//   appends take long enough to be caught;
// - standard output a pipe whose reader has gone, SIGPIPE at its default;
// - a full disk.
// A stop between two writes, or inside the last one, leaves states that are
// made directly in iso_faults_test.cpp (IsoPartlyPatched) and below.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "iso/patch_test_support.h"
#include "tests/support/process.h"
#include "tests/support/scratch_mount.h"
#include "tests/support/temp_dir.h"

namespace vorlin {
namespace {

using test::default_information;

constexpr std::int64_t catalog = 19 * test::iso_sector;
constexpr std::int64_t small_disc_size = 16 << 20;

const std::string updating =
    test::dol_lines(0x1000, 0x1000, 8) + "Updating ISO for Nintendo GameCube.\n";

// How a stopped child ended.
struct child_end {
  std::string out;
  int exit_status = -1;  // -1 unless it exited
  int signal = 0;        // the signal that ended it, 0 when it exited
};

struct child_setup {
  std::optional<std::int64_t> file_size_limit;
  // The padding as appended zeros, which take long enough to be stopped in
  // and need the space that a full disk lacks; otherwise a hole.
  bool appended_zeros = false;
  bool stdout_to_closed_pipe = false;
  // Sends `stop_signal` once the file at `watched` has grown to `stop_at` bytes.
  std::string watched;
  std::int64_t stop_at = 0;
  int stop_signal = 0;
};

std::string read_text(const std::string& path) {
  const auto bytes = test::read_file(path);
  return std::string(bytes.begin(), bytes.end());
}

void write_new_file(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream file(path, std::ios::binary);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!file) throw std::runtime_error("cannot write " + path);
}

std::int64_t size_of(const std::string& path) {
  struct stat status {};
  return stat(path.c_str(), &status) == 0 ? static_cast<std::int64_t>(status.st_size) : -1;
}

// Runs patch_at_disc_size on `image` with the given disc size.
child_end run_patch_process(const std::string& image, std::int64_t disc_size,
                            const child_setup& setup = {}) {
  test::temp_dir capture;
  const std::string out_path = capture.path("stdout");
  int closed_pipe[2] = {-1, -1};
  if (setup.stdout_to_closed_pipe) {
    if (pipe(closed_pipe) != 0) throw std::runtime_error("pipe failed");
    close(closed_pipe[0]);  // the reader is gone before the child writes
  }
  const std::string size_text = std::to_string(disc_size);
  std::vector<char*> args = {const_cast<char*>(PATCH_AT_DISC_SIZE),
                             const_cast<char*>(size_text.c_str()),
                             const_cast<char*>(image.c_str())};
  if (setup.appended_zeros) args.push_back(const_cast<char*>("appended"));
  args.push_back(nullptr);
  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    // Whatever the test process does with these, the tool starts with the defaults.
    std::signal(SIGXFSZ, SIG_DFL);
    std::signal(SIGPIPE, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
    if (setup.file_size_limit) {
      rlimit limit{};
      getrlimit(RLIMIT_FSIZE, &limit);
      limit.rlim_cur = static_cast<rlim_t>(*setup.file_size_limit);
      if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(125);
    }
    const int out = setup.stdout_to_closed_pipe
                        ? closed_pipe[1]
                        : open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int in = open("/dev/null", O_RDONLY);
    if (out < 0 || in < 0) _exit(126);
    dup2(in, 0);
    dup2(out, 1);
    dup2(out, 2);
    execv(args[0], args.data());
    _exit(127);
  }
  if (setup.stdout_to_closed_pipe) close(closed_pipe[1]);

  int status = 0;
  if (setup.stop_signal != 0) {
    // Watch the image grow; the appends are written through to the disk one
    // block at a time, so the signal lands within a block or two of the mark.
    for (;;) {
      const pid_t ended = waitpid(child, &status, WNOHANG);
      if (ended == child) break;
      if (size_of(setup.watched) >= setup.stop_at) {
        kill(child, setup.stop_signal);
        waitpid(child, &status, 0);
        break;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  } else if (waitpid(child, &status, 0) != child) {
    throw std::runtime_error("waitpid failed");
  }
  child_end end;
  if (!setup.stdout_to_closed_pipe) end.out = read_text(out_path);
  if (WIFEXITED(status)) end.exit_status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) end.signal = WTERMSIG(status);
  return end;
}

// What a plain rerun prints on the image as the stop left it: the catalog's
// count as found, and padding for only what is still missing.
std::string rerun_report(const std::string& path) {
  char sectors[32];
  std::snprintf(sectors, sizeof sectors, "Sectors    : 0x%04X\n", test::sector_count_at(path, catalog));
  std::string information = default_information;
  information.replace(information.find("Sectors    : 0x0004\n"), 20, sectors);
  const std::int64_t missing = small_disc_size - test::file_size(path);
  return information + test::default_patch_lines +
         (missing > 0 ? "Padding with " + std::to_string(missing) + " bytes ...Done.\n" : "");
}

// The image an uninterrupted run makes of the default fixture.
const std::vector<std::uint8_t>& uninterrupted_image() {
  static const std::vector<std::uint8_t> image = [] {
    test::temp_dir dir;
    const std::string path = dir.write_file("image.iso", test::default_image());
    const child_end run = run_patch_process(path, small_disc_size);
    if (run.exit_status != 0) throw std::runtime_error("the uninterrupted run failed: " + run.out);
    return test::read_file(path);
  }();
  return image;
}

// Reruns the job on the stopped image and compares it with the uninterrupted one.
void expect_rerun_finishes(const std::string& path) {
  const std::string expected = rerun_report(path);
  const child_end rerun = run_patch_process(path, small_disc_size);
  EXPECT_EQ(rerun.out, expected);
  EXPECT_EQ(rerun.exit_status, 0);
  EXPECT_TRUE(test::read_file(path) == uninterrupted_image())
      << "the rerun did not reach the uninterrupted run's bytes";
}

// ---------------------------------------------------------------------------
// A file size limit at each write the limit can reach. The padding is the
// first write and runs to the disc size, so every limit below it stops the
// padding; the catalog sector is stopped on an image that an earlier
// stopped run has padded already. (The boot header image, written last and
// wholly below the catalog, is never the write that meets a limit; a full
// disk stops it, in write_failure_test.cpp.)

struct limit_case {
  const char* name;
  std::int64_t already_padded_to;  // 0: the fixture as authored
  std::int64_t limit;
  std::string out;
};

void PrintTo(const limit_case& c, std::ostream* out) { *out << c.name; }

const std::int64_t fixture_size = std::ssize(test::default_image());
const std::string padding_stopped =
    default_information + updating + "Error padding ISO, the disk may be full ... aborting\n";
const std::string catalog_stopped =
    default_information + updating + "Error writing boot catalog ... aborting\n";

const std::vector<limit_case> limit_cases = {
    {"padding_at_its_first_byte", 0, fixture_size, padding_stopped},
    {"padding_after_one_byte", 0, fixture_size + 1, padding_stopped},
    {"padding_inside_a_block", 0, fixture_size + 100'000, padding_stopped},
    {"padding_one_byte_short", 0, small_disc_size - 1, padding_stopped},
    {"padding_on_a_half_padded_image", small_disc_size / 2, small_disc_size / 2 + 4096,
     padding_stopped},
    {"catalog_at_its_first_byte", small_disc_size, catalog, catalog_stopped},
    {"catalog_half_written", small_disc_size, catalog + 1024, catalog_stopped},
};

// Each limit stops the padding whether it is a hole or appended zeros.
class StopByFileSizeLimit : public testing::TestWithParam<std::tuple<limit_case, bool>> {};

TEST_P(StopByFileSizeLimit, IsReportedAndTheRerunFinishes) {
  const auto& [c, appended_zeros] = GetParam();
  test::temp_dir dir;
  const std::string path = dir.write_file("image.iso", test::default_image());
  if (c.already_padded_to != 0) test::set_file_size(path, c.already_padded_to);
  const auto before = test::read_file(path);

  child_setup limited;
  limited.file_size_limit = c.limit;
  limited.appended_zeros = appended_zeros;
  const child_end stopped = run_patch_process(path, small_disc_size, limited);
  // The limit reached the job as a failed write, not as a signal.
  EXPECT_EQ(stopped.signal, 0);
  EXPECT_EQ(stopped.exit_status, 1);
  EXPECT_EQ(stopped.out, c.out);
  EXPECT_TRUE(test::read_file(path) == before) << "the stopped run changed the image";
  expect_rerun_finishes(path);
}

INSTANTIATE_TEST_SUITE_P(PatchIsoStop, StopByFileSizeLimit,
                         testing::Combine(testing::ValuesIn(limit_cases), testing::Bool()),
                         [](const auto& row) {
                           return std::string(std::get<0>(row.param).name) +
                                  (std::get<1>(row.param) ? "_appended" : "_hole");
                         });

// ---------------------------------------------------------------------------
// Signals that end the process during the appends.

struct signal_case {
  const char* name;
  int signal;
  double padded_fraction;  // of the padding appended when the signal is sent
};

void PrintTo(const signal_case& c, std::ostream* out) { *out << c.name; }

const std::vector<signal_case> signal_cases = {
    {"kill_at_the_first_appended_bytes", SIGKILL, 0.0},
    {"kill_at_a_quarter", SIGKILL, 0.25},
    {"kill_at_half", SIGKILL, 0.5},
    {"kill_at_three_quarters", SIGKILL, 0.75},
    {"interrupt_at_the_first_appended_bytes", SIGINT, 0.0},
    {"interrupt_at_half", SIGINT, 0.5},
};

class StopBySignal : public testing::TestWithParam<signal_case> {};

TEST_P(StopBySignal, DuringTheAppendsAndTheRerunFinishes) {
  const signal_case& c = GetParam();
  test::scratch_mount disk(test::scratch_mount::ext2_loop{40 << 20});
  if (!disk.mounted()) GTEST_SKIP() << disk.reason();
  uninterrupted_image();  // made first, off the loop mount
  const std::string path = disk.dir().path("image.iso");
  write_new_file(path, test::default_image());
  const auto padding = static_cast<double>(small_disc_size - fixture_size);
  const std::int64_t mark = fixture_size + 1 + static_cast<std::int64_t>(padding * c.padded_fraction);

  child_setup signalled;
  signalled.watched = path;
  signalled.stop_at = mark;
  signalled.stop_signal = c.signal;
  signalled.appended_zeros = true;
  const child_end stopped = run_patch_process(path, small_disc_size, signalled);
  ASSERT_EQ(stopped.signal, c.signal) << "the run ended before the signal: " << stopped.out;
  EXPECT_EQ(stopped.out, default_information + updating);
  const std::int64_t stopped_at = test::file_size(path);
  EXPECT_GE(stopped_at, mark);
  EXPECT_LT(stopped_at, small_disc_size) << "the signal came after the padding";
  expect_rerun_finishes(path);
}

INSTANTIATE_TEST_SUITE_P(PatchIsoStop, StopBySignal, testing::ValuesIn(signal_cases),
                         [](const auto& row) { return std::string(row.param.name); });

// ---------------------------------------------------------------------------
// `vorlin -f x.iso | true`: the report cannot be written, the job still is.

TEST(PatchIsoStop, ClosedPipeOnStandardOutputStillPatches) {
  test::temp_dir dir;
  const std::string path = dir.write_file("image.iso", test::default_image());
  child_setup piped;
  piped.stdout_to_closed_pipe = true;
  const child_end run = run_patch_process(path, small_disc_size, piped);
  EXPECT_EQ(run.signal, 0);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_TRUE(test::read_file(path) == uninterrupted_image());
  const child_end rerun = run_patch_process(path, small_disc_size);
  EXPECT_EQ(rerun.out, "This is already a marrowby bootable image!\n");
  EXPECT_TRUE(test::read_file(path) == uninterrupted_image());
}

// ---------------------------------------------------------------------------
// A full disk during appended padding, then space freed and a rerun (which
// pads as a hole, and would have needed no space).

TEST(PatchIsoStop, FullDiskDuringThePaddingAndTheRerunFinishes) {
  test::scratch_mount disk("20m");
  if (!disk.mounted()) GTEST_SKIP() << disk.reason();
  uninterrupted_image();
  const std::string path = disk.dir().write_file("image.iso", test::default_image());
  // Leaves some 6 MiB of the 20 MiB: less than the padding needs.
  const std::string filler = disk.dir().write_file("filler", std::vector<std::uint8_t>(14 << 20, 1));

  child_setup appended;
  appended.appended_zeros = true;
  const child_end stopped = run_patch_process(path, small_disc_size, appended);
  EXPECT_EQ(stopped.exit_status, 1);
  EXPECT_EQ(stopped.out, padding_stopped);
  EXPECT_EQ(test::read_file(path), test::default_image());
  std::filesystem::remove(filler);
  expect_rerun_finishes(path);
}

// ---------------------------------------------------------------------------
// A patched disc that lost its padding and its catalog's count, as a power
// loss right after a run can leave it: finishing it is stopped by a file
// size limit (the image as it was), and the rerun finishes it.

TEST(PatchIsoStop, FinishingAPatchedDiscStoppedAndRerun) {
  for (const bool appended_zeros : {false, true}) {
    test::temp_dir dir;
    auto trimmed = std::vector<std::uint8_t>(uninterrupted_image().begin(),
                                             uninterrupted_image().begin() + fixture_size);
    trimmed[catalog + 0x26] = 4;
    const std::string path = dir.write_file("image.iso", trimmed);
    const std::string finishing =
        "This is a marrowby bootable image, but not a whole one: finishing it.\n"
        "Sectors    : 0x0004, now 0x0008\n";

    child_setup limited;
    limited.file_size_limit = fixture_size + 100'000;
    limited.appended_zeros = appended_zeros;
    const child_end stopped = run_patch_process(path, small_disc_size, limited);
    EXPECT_EQ(stopped.exit_status, 1) << appended_zeros;
    EXPECT_EQ(stopped.out, finishing + "Error padding ISO, the disk may be full ... aborting\n");
    EXPECT_TRUE(test::read_file(path) == trimmed) << "the stopped run changed the image";

    const child_end rerun = run_patch_process(path, small_disc_size);
    EXPECT_EQ(rerun.out, finishing + "Padding with " + std::to_string(small_disc_size - fixture_size) +
                             " bytes ...Done.\n");
    EXPECT_EQ(rerun.exit_status, 0);
    EXPECT_TRUE(test::read_file(path) == uninterrupted_image()) << "the rerun did not finish the disc";
  }
}

// ---------------------------------------------------------------------------
// The states a stop between two writes leaves, made directly: the rerun
// finishes from each.

struct state_case {
  const char* name;
  std::int64_t padded_to;
  bool catalog_written;
};

void PrintTo(const state_case& c, std::ostream* out) { *out << c.name; }

const std::vector<state_case> state_cases = {
    {"partly_padded", small_disc_size / 3, false},
    {"padded", small_disc_size, false},
    {"padded_and_the_catalog_written", small_disc_size, true},
};

class StoppedBetweenWrites : public testing::TestWithParam<state_case> {};

TEST_P(StoppedBetweenWrites, TheRerunFinishes) {
  const state_case& c = GetParam();
  test::temp_dir dir;
  const std::string path = dir.write_file("image.iso", test::default_image());
  test::set_file_size(path, c.padded_to);
  if (c.catalog_written)
    test::write_range(path, catalog,
                      std::vector<std::uint8_t>(uninterrupted_image().begin() + catalog,
                                                uninterrupted_image().begin() + catalog + 2048));
  expect_rerun_finishes(path);
}

INSTANTIATE_TEST_SUITE_P(PatchIsoStop, StoppedBetweenWrites, testing::ValuesIn(state_cases),
                         [](const auto& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace vorlin
