// Writes that fail part way: a file size limit makes the kernel refuse
// writes past a chosen offset, the way a full disk refuses them; a small
// tmpfs makes a real full disk when the tests run as root. Each failure is
// one message on a line of its own, result 0, and never a success line
// after it.

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "disc/console_disc.h"
#include "disc/el_torito.h"
#include "iso/patch_iso.h"
#include "iso/patch_test_support.h"
#include "tests/support/process.h"
#include "tests/support/scratch_mount.h"
#include "tests/support/temp_dir.h"

namespace vorlin {
namespace {

using test::default_image;
using test::default_information;
using test::default_patch_lines;

constexpr std::int64_t catalog = 19 * test::iso_sector;

const std::string updating = test::dol_lines(0x1000, 0x1000, 8) + "Updating ISO for Nintendo GameCube.\n";

// Lets no process of this test write a regular file past `limit` bytes
// (programs it starts inherit the limit). Writes past it fail with EFBIG
// instead of raising SIGXFSZ.
class file_size_limit {
 public:
  explicit file_size_limit(std::int64_t limit) {
    getrlimit(RLIMIT_FSIZE, &saved_);
    saved_signal_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lowered = saved_;
    lowered.rlim_cur = static_cast<rlim_t>(limit);
    if (setrlimit(RLIMIT_FSIZE, &lowered) != 0) throw std::runtime_error("setrlimit failed");
  }
  ~file_size_limit() {
    setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, saved_signal_);
  }
  file_size_limit(const file_size_limit&) = delete;
  file_size_limit& operator=(const file_size_limit&) = delete;

 private:
  rlimit saved_{};
  void (*saved_signal_)(int) = SIG_DFL;
};

// Nothing of the catalog sector gets out, or its first half does, new
// sector count included: either way the image is as it was.
TEST(PatchIsoWriteFailure, CatalogWriteStopsAndTheImageIsAsItWas) {
  for (const std::int64_t written : {std::int64_t{0}, std::int64_t{1024}}) {
    test::temp_dir dir;
    const auto original = default_image();
    const std::string path = dir.write_file("image.iso", original);
    test::job_run run;
    {
      const file_size_limit limit(catalog + written);
      run = test::run_patch_job(path, {.disc_size = std::ssize(original)});
    }
    EXPECT_EQ(run.out, default_information + updating + "Error writing boot catalog ... aborting\n")
        << written;
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(test::read_file(path), original) << written << " bytes of the catalog written";
  }
}

// The padding is the first write, so its failure comes straight after
// "Updating ISO ..." and leaves the image as it was, unpatched.
const std::string padding_failure =
    default_information + updating + "Error padding ISO, the disk may be full ... aborting\n";

class PaddingFailure : public testing::TestWithParam<padding_way> {};

TEST_P(PaddingFailure, ReportsAndGivesBackTheOriginalLength) {
  test::temp_dir dir;
  const auto original = default_image();
  const std::string path = dir.write_file("image.iso", original);
  const std::int64_t size = std::ssize(original);
  test::job_run run;
  {
    const file_size_limit limit(size + 100'000);
    run = test::run_patch_job(path, {.disc_size = size + 300'000, .padding = GetParam()});
  }
  EXPECT_EQ(run.out, padding_failure);
  EXPECT_EQ(run.result, 0);
  EXPECT_EQ(test::read_file(path), original);
}

INSTANTIATE_TEST_SUITE_P(PatchIsoWriteFailure, PaddingFailure,
                         testing::Values(padding_way::hole, padding_way::appended_zeros),
                         [](const auto& param_info) {
                           return std::string(param_info.param == padding_way::hole ? "hole" : "appended");
                         });

using test::scratch_mount;

// 512-byte blocks that the file takes on its disk.
std::int64_t blocks_of(const std::string& path) {
  struct stat status {};
  if (stat(path.c_str(), &status) != 0) throw std::runtime_error("cannot stat " + path);
  return static_cast<std::int64_t>(status.st_blocks);
}

// Appended zeros need the space, and a full disk refuses it.
TEST(PatchIsoWriteFailure, AppendedZerosOnAFullDisk) {
  scratch_mount disk("256k");
  if (!disk.mounted()) GTEST_SKIP() << disk.reason();
  const auto original = default_image();
  const std::string path = disk.dir().write_file("image.iso", original);
  const test::job_run run =
      test::run_patch_job(path, {.disc_size = 1 << 20, .padding = padding_way::appended_zeros});
  EXPECT_EQ(run.out, padding_failure);
  EXPECT_EQ(run.result, 0);
  EXPECT_EQ(test::read_file(path), original);
}

// A hole takes no space: the same disk holds the padded image, in no more
// blocks than the ISO took.
TEST(PatchIsoWriteFailure, AHoleFitsOnAFullDisk) {
  scratch_mount disk("256k");
  if (!disk.mounted()) GTEST_SKIP() << disk.reason();
  const auto original = default_image();
  const std::string path = disk.dir().write_file("image.iso", original);
  const std::int64_t blocks_before = blocks_of(path);
  const test::job_run run = test::run_patch_job(path, {.disc_size = 1 << 20});
  EXPECT_EQ(run.out, default_information + default_patch_lines + "Padding with " +
                         std::to_string((1 << 20) - std::ssize(original)) + " bytes ...Done.\n");
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(test::file_size(path), 1 << 20);
  EXPECT_EQ(blocks_of(path), blocks_before);
}

// On the test's own disk, where it keeps holes: the hole and the appended
// zeros give the same bytes, and only the appended zeros take the space.
TEST(PatchIsoPadding, AHoleGivesTheBytesOfAppendedZerosInTheIsosOwnBlocks) {
  test::temp_dir dir;
  const std::string probe = dir.write_file("probe", {});
  test::set_file_size(probe, 1 << 20);
  if (blocks_of(probe) != 0) GTEST_SKIP() << "the temporary folder's file system keeps no holes";

  const auto original = default_image();
  const std::string as_hole = dir.write_file("hole.iso", original);
  const std::string as_zeros = dir.write_file("zeros.iso", original);
  const std::int64_t blocks_before = blocks_of(as_hole);
  constexpr std::int64_t size = 8 << 20;
  ASSERT_EQ(test::run_patch_job(as_hole, {.disc_size = size}).result, 1);
  ASSERT_EQ(test::run_patch_job(as_zeros, {.disc_size = size, .padding = padding_way::appended_zeros}).result, 1);
  EXPECT_TRUE(test::read_file(as_hole) == test::read_file(as_zeros));
  EXPECT_EQ(test::file_size(as_hole), size);
  EXPECT_LE(blocks_of(as_hole), blocks_before + 8) << "more than the ISO's blocks and one of the file system's";
  EXPECT_GE(blocks_of(as_zeros) * 512, size - std::ssize(original));
}

// A file system that cannot move the end of a file, or refuses the space,
// made with strace: the first ftruncate, the padding's, fails as such a file
// system fails it, or says yes without doing it. Where the end cannot be
// moved the zeros are appended, giving the bytes of a hole; a refusal is the
// full-disk message, and the image keeps its bytes.
struct ftruncate_case {
  const char* name;
  const char* injected;  // strace's inject= modifier
  bool patched;
};

void PrintTo(const ftruncate_case& c, std::ostream* os) { *os << c.name; }

class PaddingWhereTheEndCannotMove : public testing::TestWithParam<ftruncate_case> {};

TEST_P(PaddingWhereTheEndCannotMove, AppendsTheZerosOrSaysTheDiskIsFull) {
  if (std::string(STRACE_PROGRAM).empty()) GTEST_SKIP() << "strace is not installed";
  const ftruncate_case& c = GetParam();
  constexpr std::int64_t size = 1 << 20;
  test::temp_dir dir;
  const auto original = default_image();
  const std::string path = dir.write_file("image.iso", original);
  const std::string plain = dir.write_file("plain.iso", original);
  ASSERT_EQ(test::run_patch_job(plain, {.disc_size = size}).result, 1);

  test::child_setup traced;
  traced.environment.push_back(test::without_leak_checks());
  const test::run_result run = test::run_program(
      {STRACE_PROGRAM, "-f", "-qq", "-o", "/dev/null", "-e", "trace=ftruncate", "-e",
       std::string("inject=ftruncate:") + c.injected + ":when=1", PATCH_AT_DISC_SIZE, std::to_string(size), path},
      traced);
  if (c.patched) {
    EXPECT_EQ(run.out, default_information + default_patch_lines + "Padding with " +
                           std::to_string(size - std::ssize(original)) + " bytes ...Done.\n");
    EXPECT_EQ(run.exit_status, 0) << run.err;
    EXPECT_TRUE(test::read_file(path) == test::read_file(plain)) << "not the bytes of a hole";
    EXPECT_GE(blocks_of(path) * 512, size - std::ssize(original)) << "the zeros were not written";
  } else {
    EXPECT_EQ(run.out, padding_failure);
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(test::read_file(path), original);
  }
}

INSTANTIATE_TEST_SUITE_P(PatchIsoPadding, PaddingWhereTheEndCannotMove,
                         testing::Values(ftruncate_case{"not_supported", "error=EOPNOTSUPP", true},
                                         ftruncate_case{"not_permitted", "error=EPERM", true},
                                         ftruncate_case{"invalid", "error=EINVAL", true},
                                         ftruncate_case{"yes_without_doing_it", "retval=0", true},
                                         ftruncate_case{"no_space", "error=ENOSPC", false},
                                         ftruncate_case{"over_quota", "error=EDQUOT", false},
                                         ftruncate_case{"too_large", "error=EFBIG", false}),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// The catalog sector lies past the system area and is written first, so a
// file size limit never stops the boot header image. A full disk can: an
// image whose empty system area is a hole in the file (as a sparse copy
// leaves it) needs new space for the block. Half of it fits here.
TEST(PatchIsoWriteFailure, HeaderWriteOnAFullDiskLeavesTheSystemAreaEmpty) {
  scratch_mount disk("256k");
  if (!disk.mounted()) GTEST_SKIP() << disk.reason();
  const auto original = default_image();
  const std::string path = disk.dir().write_file("image.iso", original);
  {
    const int descriptor = open(path.c_str(), O_RDWR);
    ASSERT_GE(descriptor, 0);
    ASSERT_EQ(fallocate(descriptor, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, 0,
                        static_cast<off_t>(system_area_size)),
              0);
    close(descriptor);
  }
  struct statvfs space {};
  ASSERT_EQ(statvfs(disk.dir().root().c_str(), &space), 0);
  const auto free_bytes = static_cast<std::size_t>(space.f_bavail * space.f_frsize);
  ASSERT_GT(free_bytes, 16'384u);
  disk.dir().write_file("filler", std::vector<std::uint8_t>(free_bytes - 16'384, 1));

  const patch_options no_padding{.disc_size = std::ssize(original)};
  const test::job_run run = test::run_patch_job(path, no_padding);
  EXPECT_EQ(run.out, default_information + updating + "Error updating ISO ... aborting\n");
  EXPECT_EQ(run.result, 0);
  EXPECT_EQ(test::read_file(path), original);
  // With space again, the job can simply be run again.
  std::filesystem::remove(disk.dir().path("filler"));
  EXPECT_EQ(test::run_patch_job(path, no_padding).result, 1);
}

// Through the built tool, which pads to the real console disc size.
const std::string tool_padding_failure =
    "Tesk marrowby Bootable Disc Helper Utility 0.1\n\n" + padding_failure;

// The limit is set by a shell in the child only, as `ulimit -f` does for a
// user, and SIGXFSZ is not ignored by this process: the tool itself must
// turn the signal into a failed write.
TEST(PatchIsoToolWriteFailure, FileSizeLimitDuringPadding) {
  test::temp_dir dir;
  const auto original = default_image();
  const std::string path = dir.write_file("image.iso", original);
  ASSERT_EQ(std::signal(SIGXFSZ, SIG_DFL), SIG_DFL);
  const test::run_result run = test::run_program(
      {"/bin/sh", "-c", "ulimit -f 1024 && exec \"$0\" -f \"$1\"", VORLIN_PROGRAM, path});
  EXPECT_EQ(run.out, tool_padding_failure);
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(test::read_file(path), original);
}

// The tool pads to the console disc size as a hole: a 1 MiB disk holds it.
TEST(PatchIsoToolWriteFailure, FullDiskDoesNotStopThePadding) {
  scratch_mount disk("1m");
  if (!disk.mounted()) GTEST_SKIP() << disk.reason();
  const auto original = default_image();
  const std::string path = disk.dir().write_file("image.iso", original);
  const test::run_result run = test::run_program({VORLIN_PROGRAM, "-f", path});
  EXPECT_EQ(run.out, "Tesk marrowby Bootable Disc Helper Utility 0.1\n\n" + default_information +
                         default_patch_lines + "Padding with " +
                         std::to_string(console_disc_size - std::ssize(original)) + " bytes ...Done.\n");
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(test::file_size(path), console_disc_size);
  EXPECT_LE(blocks_of(path) * 512, std::ssize(original) + 4096);
  EXPECT_EQ(test::read_range(path, console_disc_size - 4096, 4096), std::vector<std::uint8_t>(4096, 0));
}

TEST(PatchIsoOpenFailure, ReadOnlyFileIsReportedAndLeftAlone) {
  const auto original = default_image();
  std::string path;
  std::optional<scratch_mount> disk;
  std::optional<test::temp_dir> dir;
  if (geteuid() == 0) {
    // Root opens a file for writing whatever its mode; a read-only mount stops it.
    disk.emplace("1m");
    if (!disk->mounted()) GTEST_SKIP() << disk->reason();
    path = disk->dir().write_file("image.iso", original);
    if (!disk->make_read_only()) GTEST_SKIP() << "remounting the tmpfs read-only failed";
  } else {
    dir.emplace();
    path = dir->write_file("image.iso", original);
    ASSERT_EQ(chmod(path.c_str(), 0444), 0);
  }
  const test::job_run run = test::run_patch_job(path);
  EXPECT_EQ(run.out, "Unable to open " + path + "\n");
  EXPECT_EQ(run.result, 0);
  EXPECT_EQ(test::read_file(path), original);
}

}  // namespace
}  // namespace vorlin
