// Faults the ISO patch job meets in the field: a read-only mount, which must
// end the job with its one message and leave the image byte for byte as it
// was, and a system area holding part of the boot header image, which a
// stopped run leaves and the next run finishes. (Images cut short, DOL
// lengths that wrap, an image patched already, directories and catalogs far
// out are rows of the patch job's own tables, in iso/tests/patch_iso_test.cpp.)
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <span>
#include <stdexcept>

#include "base/endian.h"
#include "disc/el_torito.h"
#include "image/boot_header_image.h"
#include "tests/support/patch_test_support.h"
#include "tests/support/scratch_mount.h"
#include "tests/support/temp_dir.h"

namespace vorlin {
namespace {

constexpr patch_options small_disc{.disc_size = 0x40000};

void expect_unchanged(const std::string& path, const std::vector<std::uint8_t>& original) {
  EXPECT_EQ(test::read_file(path), original) << "the image was changed";
}

TEST(IsoFaults, ImageOnAReadOnlyMountCannotBeOpened) {
  const auto original = test::default_image();
  test::scratch_mount disk("1m");
  if (!disk.mounted()) GTEST_SKIP() << disk.reason();
  const std::string path = disk.dir().write_file("image.iso", original);
  if (!disk.make_read_only()) GTEST_SKIP() << "remounting the tmpfs read-only failed";

  const test::job_run run = test::run_patch_job(path, small_disc);
  EXPECT_EQ(run.out, "Unable to open " + path + "\n");
  EXPECT_EQ(run.result, 0);
  expect_unchanged(path, original);
}

// A run stopped inside its last write, the boot header image over the
// system area, leaves some of the block's bytes behind and zeros elsewhere:
// a leading part when the write was cut off, any set of its 4 KiB pages when
// the machine lost power before they were all on the disk. The next run
// takes such a system area as not yet patched and finishes the job.
struct partial_block_case {
  const char* name;
  std::function<void(std::span<std::uint8_t>)> keep;  // zeros what did not reach the file
};

void PrintTo(const partial_block_case& c, std::ostream* out) { *out << c.name; }

std::size_t last_non_zero_byte_of_the_block() {
  const auto last = std::find_if(boot_header_image.rbegin(), boot_header_image.rend(),
                                 [](std::uint8_t byte) { return byte != 0; });
  return static_cast<std::size_t>(boot_header_image.rend() - last) - 1;
}

partial_block_case leading_bytes(const char* name, std::size_t count) {
  return {name, [count](std::span<std::uint8_t> area) {
            std::fill(area.begin() + static_cast<std::ptrdiff_t>(count), area.end(), 0);
          }};
}

partial_block_case pages(const char* name, std::vector<std::size_t> kept) {
  return {name, [kept](std::span<std::uint8_t> area) {
            constexpr std::size_t page = 4096;
            for (std::size_t at = 0; at < area.size(); at += page)
              if (std::find(kept.begin(), kept.end(), at / page) == kept.end())
                std::fill_n(area.begin() + static_cast<std::ptrdiff_t>(at), page, 0);
          }};
}

const std::vector<partial_block_case> partial_block_cases = {
    leading_bytes("its_first_byte", 1),
    leading_bytes("first_sector", 2048),
    leading_bytes("headers_without_the_apploader", 0x2460),
    leading_bytes("all_but_the_banner", 0x4580),
    leading_bytes("all_but_its_last_non_zero_byte", last_non_zero_byte_of_the_block()),
    pages("pages_without_the_first", {1, 2, 3, 4, 5, 6, 7}),
    pages("only_the_last_page", {7}),
    pages("every_other_page", {1, 3, 5, 7}),
};

// What an uninterrupted run makes of the default fixture.
std::vector<std::uint8_t> patched_default_image() {
  test::temp_dir dir;
  const std::string path = dir.write_file("image.iso", test::default_image());
  if (test::run_patch_job(path, small_disc).result != 1) throw std::runtime_error("patch failed");
  return test::read_file(path);
}

class IsoPartlyPatched : public testing::TestWithParam<partial_block_case> {};

TEST_P(IsoPartlyPatched, IsFinishedByTheNextRun) {
  const auto uninterrupted = patched_default_image();
  // The state the stopped run left: padded, catalog written, part of the block.
  auto stopped = uninterrupted;
  GetParam().keep(std::span<std::uint8_t>(stopped.data(), system_area_size));
  ASSERT_NE(stopped, uninterrupted);
  test::temp_dir dir;
  const std::string path = dir.write_file("image.iso", stopped);
  const test::job_run run = test::run_patch_job(path, small_disc);
  EXPECT_EQ(run.out, test::default_information.substr(0, test::default_information.find("Sectors")) +
                         "Sectors    : 0x0008\nSegment    : 0x0000\nRBA        : 0x00000014\n" +
                         test::default_patch_lines);
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(test::read_file(path), uninterrupted);
}

INSTANTIATE_TEST_SUITE_P(Cases, IsoPartlyPatched, testing::ValuesIn(partial_block_cases),
                         [](const auto& row) { return std::string(row.param.name); });

// One byte that is neither zero nor the block's makes it somebody's data.
TEST(IsoFaults, PartOfTheBlockWithAForeignByteIsCorruptAndLeftAlone) {
  for (const std::size_t foreign_at : {std::size_t{0}, std::size_t{0x3000}, system_area_size - 1}) {
    auto original = test::default_image();
    std::copy_n(boot_header_image.begin(), 0x2460, original.begin());
    original[foreign_at] = static_cast<std::uint8_t>(boot_header_image[foreign_at] + 1);
    test::temp_dir dir;
    const std::string path = dir.write_file("image.iso", original);
    const test::job_run run = test::run_patch_job(path, small_disc);
    EXPECT_EQ(run.out, "ISO header is corrupt!\n") << foreign_at;
    EXPECT_EQ(run.result, 0);
    expect_unchanged(path, original);
  }
}

}  // namespace
}  // namespace vorlin
