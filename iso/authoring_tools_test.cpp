// Images as the ISO authoring tools of Debian write them, with a DOL as the
// no-emulation El Torito boot image: the patch job finds their catalog and
// DOL, and afterwards their ISO 9660 file system still reads back with every
// file intact.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/endian.h"
#include "image/boot_header_image.h"
#include "iso/patch_iso.h"
#include "tests/support/dol_builder.h"
#include "tests/support/patch_test_support.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace vorlin {
namespace {

namespace fs = std::filesystem;

// The point here is the authored file system, not the size of a whole
// console disc: pad to 8 MiB (the authored images hold some 400 KB).
constexpr std::int64_t small_disc_size = 8 * 1024 * 1024;

std::optional<std::string> find_program(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::stringstream dirs(path != nullptr ? path : "/usr/bin:/bin");
  std::string dir;
  while (std::getline(dirs, dir, ':')) {
    const fs::path candidate = fs::path(dir) / name;
    if (!dir.empty() && fs::exists(candidate)) return candidate.string();
  }
  return std::nullopt;
}

struct authoring_case {
  const char* name;
  const char* program;
  std::vector<std::string> boot_options;
};

void PrintTo(const authoring_case& c, std::ostream* os) { *os << c.name; }

const authoring_case authoring_cases[] = {
    {"genisoimage", "genisoimage",
     {"-quiet", "-R", "-J", "-b", "boot.dol", "-no-emul-boot", "-boot-load-size", "4"}},
    {"genisoimage_whole_file_loaded", "genisoimage", {"-quiet", "-R", "-b", "boot.dol", "-no-emul-boot"}},
    {"xorriso", "xorriso", {"-as", "mkisofs", "-quiet", "-R", "-J", "-b", "boot.dol", "-no-emul-boot"}},
};

// The source tree: the DOL (8960 bytes: 5 sectors, count 20) and some files.
void write_source_tree(const fs::path& root) {
  fs::create_directories(root / "data" / "deeper");
  auto write = [&](const fs::path& name, const std::vector<std::uint8_t>& bytes) {
    std::FILE* file = std::fopen((root / name).c_str(), "wb");
    ASSERT_NE(file, nullptr);
    if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
  };
  write("boot.dol", test::build_dol(test::laid_out_dol({test::text_segment(0, 0, 0x80003100, 0x1F00),
                                                        test::data_segment(0, 0, 0x80005000, 0x300)})));
  const std::string readme = "A disc for the console.\n";
  write("readme.txt", std::vector<std::uint8_t>(readme.begin(), readme.end()));
  std::vector<std::uint8_t> pattern(300'001);
  for (std::size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<std::uint8_t>(i * 31 + i / 997);
  write("data/pattern.bin", pattern);
  write("data/deeper/empty.dat", {});
}

std::string hex(std::uint64_t value, int digits) {
  char text[32];
  std::snprintf(text, sizeof text, "%0*llX", digits, static_cast<unsigned long long>(value));
  return text;
}

// The lines up to the "RBA" line for such an image, from the image before
// the patch: the catalog's place, the maker string, the checksum word, the
// count and the RBA are what the authoring tool chose.
std::string expected_information(const std::string& image_path) {
  const auto boot_record = test::read_range(image_path, test::boot_record_offset, 2048);
  const std::uint64_t catalog = std::uint64_t{load_le32(&boot_record[0x47])} * 2048;
  const auto entries = test::read_range(image_path, static_cast<std::int64_t>(catalog), 64);
  const std::string maker(reinterpret_cast<const char*>(&entries[4]));
  return "Boot Record Information\n"
         "CD ID      : CD001\n"
         "System ID  : EL TORITO SPECIFICATION\n"
         "Version    : 1\n"
         "Catalog at : 0x" + hex(catalog, 0) + "\n\n"
         "Boot Catalog Information\n"
         "Header ID  : 1\n"
         "Platform ID: Intel 80x86\n"
         "Maker      : " + maker.substr(0, 24) + "\n"
         "Checksum   : 0x" + hex(load_le16(&entries[0x1C]), 4) + "\n"
         "Key        : 0x55AA\n"
         "Bootable   : Yes\n"
         "Boot media : No Emulation\n"
         "Sectors    : 0x" + hex(load_le16(&entries[0x26]), 4) + "\n"
         "Segment    : 0x" + hex(load_le16(&entries[0x22]), 4) + "\n"
         "RBA        : 0x" + hex(load_le32(&entries[0x28]), 8) + "\n";
}

std::string expected_output(const std::string& image_path, std::int64_t image_size) {
  return expected_information(image_path) + test::dol_lines(0x2300, 0x2800, 20) + test::success_lines +
         "Padding with " + std::to_string(small_disc_size - image_size) + " bytes ...Done.\n";
}

std::string make_image(const authoring_case& c, const std::string& program, const test::temp_dir& dir) {
  const fs::path source = dir.root() / "source";
  write_source_tree(source);
  const std::string image = dir.path("disc.iso");
  std::vector<std::string> make{program};
  make.insert(make.end(), c.boot_options.begin(), c.boot_options.end());
  make.insert(make.end(), {"-o", image, source.string()});
  const test::run_result made = test::run_program(make);
  if (made.exit_status != 0) throw std::runtime_error(c.program + (": " + made.err));
  return image;
}

class AuthoringTool : public testing::TestWithParam<authoring_case> {};

TEST_P(AuthoringTool, ImageIsPatchedAndItsFilesStayReadable) {
  const authoring_case& c = GetParam();
  const auto program = find_program(c.program);
  if (!program) GTEST_SKIP() << c.program << " is not installed (scripts/install-deps.sh installs it)";
  const auto xorriso = find_program("xorriso");
  if (!xorriso) GTEST_SKIP() << "xorriso is not installed; it reads the file system back";

  test::temp_dir dir;
  const fs::path source = dir.root() / "source";
  const std::string image = make_image(c, *program, dir);
  const auto original = test::read_file(image);
  ASSERT_TRUE(std::all_of(original.begin(), original.begin() + 0x8000, [](auto b) { return b == 0; }))
      << c.program << " wrote into the system area";

  const std::string expected = expected_output(image, std::ssize(original));
  const test::job_run run = test::run_patch_job(image, {.disc_size = small_disc_size});
  EXPECT_EQ(run.out, expected);
  EXPECT_EQ(run.result, 1);
  EXPECT_EQ(test::file_size(image), small_disc_size);
  const auto start = test::read_range(image, 0, original.size());
  EXPECT_TRUE(std::equal(boot_header_image.begin(), boot_header_image.end(), start.begin()));
  const auto boot_record = test::read_range(image, test::boot_record_offset, 2048);
  EXPECT_EQ(test::sector_count_at(image, std::int64_t{load_le32(&boot_record[0x47])} * 2048), 20);

  const fs::path extracted = dir.root() / "extracted";
  const test::run_result read_back = test::run_program(
      {*xorriso, "-abort_on", "FAILURE", "-indev", image, "-osirrox", "on", "-extract", "/", extracted.string()});
  ASSERT_EQ(read_back.exit_status, 0) << read_back.err;
  for (const char* name : {"boot.dol", "readme.txt", "data/pattern.bin", "data/deeper/empty.dat"}) {
    ASSERT_TRUE(fs::exists(extracted / name)) << name;
    EXPECT_EQ(test::read_file((extracted / name).string()), test::read_file((source / name).string()))
        << name;
  }
}

INSTANTIATE_TEST_SUITE_P(PatchIso, AuthoringTool, testing::ValuesIn(authoring_cases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

// -boot-info-table writes a table of 56 bytes into bytes 8 to 63 of the boot
// file: in a DOL header those are the file offsets of text segments 2 to 6
// and data segments 0 to 8. The table's words are little-endian: text
// segment 2's offset becomes the primary volume descriptor's sector, 16,
// read as 0x10000000, far past the DOL; data segment 0's offset becomes 0,
// so the DOL seems to end with its text. The apploader would stop the
// console, so the image is refused as it is.
const authoring_case boot_info_table_cases[] = {
    {"genisoimage", "genisoimage",
     {"-quiet", "-R", "-b", "boot.dol", "-no-emul-boot", "-boot-info-table"}},
    {"xorriso", "xorriso", {"-as", "mkisofs", "-quiet", "-R", "-b", "boot.dol", "-no-emul-boot", "-boot-info-table"}},
};

class BootInfoTable : public testing::TestWithParam<authoring_case> {};

TEST_P(BootInfoTable, ImageIsRefusedAndLeftAsItWas) {
  const authoring_case& c = GetParam();
  const auto program = find_program(c.program);
  if (!program) GTEST_SKIP() << c.program << " is not installed (scripts/install-deps.sh installs it)";

  test::temp_dir dir;
  const std::string image = make_image(c, *program, dir);
  const auto original = test::read_file(image);
  const test::job_run run = test::run_patch_job(image, {.disc_size = small_disc_size});
  EXPECT_EQ(run.out, expected_information(image) + test::dol_lines(0x2000, 0x2000, 16) +
                         "DOL will not boot from this disc: segment past DOL file size ... aborting\n");
  EXPECT_EQ(run.result, 0);
  EXPECT_EQ(test::read_file(image), original);
}

INSTANTIATE_TEST_SUITE_P(PatchIso, BootInfoTable, testing::ValuesIn(boot_info_table_cases),
                         [](const auto& param_info) { return std::string(param_info.param.name); });

}  // namespace
}  // namespace vorlin
