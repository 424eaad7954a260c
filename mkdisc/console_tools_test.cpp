// vorlin-mkdisc's discs as the console's disc tools see them: wit lists and
// extracts every file and the program; a copy to CISO and back (wit) and a
// scrubbed RVZ and back (dolphin-tool) still start the program and hold every
// ISO 9660 file, byte for byte, as xorriso extracts it; vorlin -f still
// takes each for ours. The FST names each file at the very place xorriso
// reports for it. A disc of vorlin -f goes through the same tools for
// contrast: the boot catalog is lost and the console would stop.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/endian.h"
#include "disc/console_fst.h"
#include "mkdisc/disc_file_table.h"
#include "mkdisc/fst_name.h"
#include "mkdisc/make_disc.h"
#include "tests/support/capture_output.h"
#include "tests/support/mkdisc_discs.h"
#include "tests/support/patch_test_support.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "tests/support/test_trees.h"

namespace vorlin {
namespace {

namespace fs = std::filesystem;
using bytes = std::vector<std::uint8_t>;

using test::boot_report;
using test::boot_report_of;
using test::last_line;
using test::make_disc_of;
using test::sample_dol;
using test::test_disc_size;
using test::wit_files;
using test::without_sector_number;
const std::string already = "This is already a marrowby bootable image!\n";

// Every file and folder under the given paths, by its path from the disc's
// root ("/" between names, folders ending in "/"), with each file's bytes.
void add_host_tree(const fs::path& path, const std::string& name, std::map<std::string, bytes>& files,
                   std::set<std::string>& folders) {
  if (fs::is_directory(path)) {
    folders.insert(name + "/");
    for (const auto& entry : fs::directory_iterator(path))
      add_host_tree(entry.path(), name + "/" + entry.path().filename().string(), files, folders);
  } else {
    files[name] = test::read_file(path.string());
  }
}

struct tree_contents {
  std::map<std::string, bytes> files;
  std::set<std::string> folders;
};

tree_contents host_contents(const test::user_tree& tree) {
  tree_contents c;
  for (const std::string& path : tree.paths) add_host_tree(path, fs::path(path).filename().string(), c.files, c.folders);
  c.files["sample.dol"] = test::read_file(sample_dol);
  return c;
}

// What xorriso extracts of the disc's ISO 9660 tree.
tree_contents extracted_contents(const std::string& disc, const std::string& into) {
  const test::run_result extract =
      test::run_program({XORRISO_PATH, "-osirrox", "on", "-indev", disc, "-extract", "/", into});
  EXPECT_EQ(extract.exit_status, 0) << extract.err;
  tree_contents c;
  for (const auto& entry : fs::directory_iterator(into))
    add_host_tree(entry.path(), entry.path().filename().string(), c.files, c.folders);
  return c;
}

void expect_same_contents(const tree_contents& got, const tree_contents& want) {
  EXPECT_EQ(got.folders, want.folders);
  std::set<std::string> got_names, want_names;
  for (const auto& [name, unused] : got.files) got_names.insert(name);
  for (const auto& [name, unused] : want.files) want_names.insert(name);
  EXPECT_EQ(got_names, want_names);
  for (const auto& [name, content] : want.files) {
    const auto found = got.files.find(name);
    if (found != got.files.end()) {
      EXPECT_TRUE(found->second == content) << name << " has other bytes";
    }
  }
}

// A path of the tree with each name as `form` gives it: the FST's bytes, or
// what a tool shows for them.
std::string in_fst_names(const std::string& path, const std::function<std::string(const std::string&)>& form) {
  std::string mapped;
  for (std::size_t at = 0; at <= path.size();) {
    const std::size_t slash = std::min(path.find('/', at), path.size());
    const std::string name = path.substr(at, slash - at);
    mapped += name.empty() ? name : form(fst_name_for(name).bytes);
    if (slash < path.size()) mapped += '/';
    at = slash + 1;
  }
  return mapped;
}

std::string fst_bytes(const std::string& name) { return name; }
std::string as_wit_names(const std::string& name) { return as_wit_shows(name); }

// A tree's contents under the names that wit extracts.
tree_contents as_wit_extracts(const tree_contents& host) {
  tree_contents named;
  for (const auto& [path, content] : host.files) named.files[in_fst_names(path, as_wit_names)] = content;
  for (const std::string& folder : host.folders) named.folders.insert(in_fst_names(folder, as_wit_names));
  return named;
}

// The FST's files other than the banner and the structures, by the place
// and length it gives them, read from the disc header's FST.
std::map<std::string, std::pair<std::uint64_t, std::uint32_t>> fst_places(const std::string& disc) {
  const bytes header = test::read_range(disc, 0, 0x440);
  const bytes fst = test::read_range(disc, load_be32(&header[0x424]), load_be32(&header[0x428]));
  const auto files = decode_fst_files(fst);
  EXPECT_TRUE(files.has_value());
  std::map<std::string, std::pair<std::uint64_t, std::uint32_t>> places;
  for (const fst_file& f : files.value_or(std::vector<fst_file>{}))
    if (f.path != "/opening.bnr" && !f.path.starts_with("/iso9660-structures/"))
      places[f.path] = {f.offset, f.length};
  return places;
}

// The same, as xorriso reports each file's first block and size.
std::map<std::string, std::pair<std::uint64_t, std::uint32_t>> xorriso_places(const std::string& disc) {
  const test::run_result run =
      test::run_program({XORRISO_PATH, "-indev", disc, "-find", "/", "-exec", "report_lba"});
  EXPECT_EQ(run.exit_status, 0) << run.err;
  std::map<std::string, std::pair<std::uint64_t, std::uint32_t>> places;
  // File data lba:  0 ,       72 ,        3 ,     5000 , '/data/name'
  std::istringstream lines(run.out);
  for (std::string line; std::getline(lines, line);) {
    if (!line.starts_with("File data lba:")) continue;
    std::istringstream fields(line.substr(line.find(':') + 1));
    unsigned long long extent_number = 0, lba = 0, blocks = 0, size = 0;
    char comma = 0;
    fields >> extent_number >> comma >> lba >> comma >> blocks >> comma >> size;
    const std::size_t first_quote = line.find('\'');
    const std::size_t last_quote = line.rfind('\'');
    places[line.substr(first_quote + 1, last_quote - first_quote - 1)] = {lba * 2048,
                                                                          static_cast<std::uint32_t>(size)};
  }
  return places;
}

// The patch job's whole output on a disc that it must leave alone. A disc
// that wit gives back is a sparse file of 4.7 GB, so what is compared is
// what the job could write: its length and the first 256 KiB, the boot area,
// the volume descriptors and the boot catalog among them.
std::string patch_job_output(const std::string& disc) {
  constexpr std::int64_t compared = 256 * 1024;
  const auto size = fs::file_size(disc);
  const bytes before = test::read_range(disc, 0, compared);
  const std::string out = test::run_patch_job(disc, {.disc_size = test_disc_size}).out;
  EXPECT_EQ(fs::file_size(disc), size);
  EXPECT_TRUE(test::read_range(disc, 0, compared) == before) << "vorlin -f changed " << disc;
  return out;
}

// ---- Each tree: listed and extracted by wit, placed as xorriso reports, recognised

class ConsoleTools : public testing::TestWithParam<test::user_tree (*)(const test::temp_dir&)> {
 protected:
  test::temp_dir dir_;
  test::user_tree tree_ = GetParam()(dir_);
  std::string disc_ = dir_.path("disc.iso");
};

TEST_P(ConsoleTools, WitListsAndExtractsEveryFileAndTheProgram) {
  const std::string out = make_disc_of(tree_, disc_);
  EXPECT_EQ(last_line(out), "The console would start this program at 80003100.");
  const tree_contents host = as_wit_extracts(host_contents(tree_));
  std::set<std::string> expected(host.folders.begin(), host.folders.end());
  for (const auto& [name, unused] : host.files) expected.insert(name);
  expected.insert({"opening.bnr", "iso9660-structures/", "iso9660-structures/volume-descriptors",
                   "iso9660-structures/boot-catalog", "iso9660-structures/path-tables",
                   "iso9660-structures/directories"});
  EXPECT_EQ(wit_files(disc_), expected);

  // What wit extracts is the tree, byte for byte, under the names that it
  // reads from the FST, and its main.dol is the program.
  const std::string into = dir_.path("wit");
  const test::run_result extract = test::run_program({WIT_PROGRAM, "extract", "--quiet", disc_, into});
  ASSERT_EQ(extract.exit_status, 0) << extract.err;
  const fs::path disc_folder = *fs::directory_iterator(into);  // P-GBLP
  tree_contents from_wit;
  for (const auto& entry : fs::directory_iterator(disc_folder / "files")) {
    const std::string name = entry.path().filename().string();
    if (name != "opening.bnr" && name != "iso9660-structures")
      add_host_tree(entry.path(), name, from_wit.files, from_wit.folders);
  }
  expect_same_contents(from_wit, host);
  EXPECT_TRUE(test::read_file((disc_folder / "sys" / "main.dol").string()) == test::read_file(sample_dol));
  EXPECT_EQ(patch_job_output(disc_), already);
}

TEST_P(ConsoleTools, TheFstNamesEachFileWhereXorrisoFindsIt) {
  make_disc_of(tree_, disc_);
  const auto xorriso = xorriso_places(disc_);
  EXPECT_EQ(xorriso.size(), host_contents(tree_).files.size());
  // Names beyond ASCII are UTF-8 in Rock Ridge, other bytes in the FST.
  std::map<std::string, std::pair<std::uint64_t, std::uint32_t>> by_fst_name;
  for (const auto& [path, place] : xorriso) by_fst_name[in_fst_names(path, fst_bytes)] = place;
  EXPECT_EQ(fst_places(disc_), by_fst_name);
  // The header's DOL is the tree's sample.dol.
  EXPECT_EQ(load_be32(test::read_range(disc_, 0x420, 4).data()), xorriso.at("/sample.dol").first);
}

struct round_trip {
  const char* name;
  const char* container;
  // The commands there and back, with THERE and BACK for the two files.
  std::vector<std::vector<std::string>> commands;
};

std::vector<round_trip> round_trips(const std::string& dolphin_user) {
  return {
      {"wit_ciso", "d.ciso",
       {{WIT_PROGRAM, "copy", "--quiet", "DISC", "THERE", "--ciso"},
        {WIT_PROGRAM, "copy", "--quiet", "THERE", "BACK", "--iso"}}},
      {"dolphin_scrubbed_rvz", "d.rvz",
       {{DOLPHIN_TOOL, "convert", "-u", dolphin_user, "-i", "DISC", "-o", "THERE", "-f", "rvz", "--scrub",
         "-b", "131072", "-c", "zstd", "-l", "5"},
        {DOLPHIN_TOOL, "convert", "-u", dolphin_user, "-i", "THERE", "-o", "BACK", "-f", "iso"}}},
  };
}

// Converts `disc` there and back; the disc that came back.
std::string convert(const round_trip& trip, const test::temp_dir& dir, const std::string& disc,
                    const std::string& tag) {
  const std::string there = dir.path(tag + "-" + trip.container);
  const std::string back = dir.path(tag + "-" + trip.name + "-back.iso");
  for (std::vector<std::string> command : trip.commands) {
    for (std::string& argument : command)
      argument = argument == "DISC" ? disc : argument == "THERE" ? there : argument == "BACK" ? back : argument;
    const test::run_result run = test::run_program(command);
    EXPECT_EQ(run.exit_status, 0) << command[0] << " " << command[1] << ": " << run.out << run.err;
  }
  return back;
}

TEST_P(ConsoleTools, ConvertedThereAndBackTheDiscIsWhole) {
  if (std::string(DOLPHIN_TOOL).empty()) GTEST_SKIP() << "dolphin-tool is not installed (Debian package dolphin-emu)";
  make_disc_of(tree_, disc_);
  const boot_report original = boot_report_of(disc_);
  ASSERT_EQ(original.exit_status, 0) << original.out;
  EXPECT_EQ(original.out.find("Warning"), std::string::npos) << original.out;
  const tree_contents host = host_contents(tree_);
  for (const round_trip& trip : round_trips(dir_.path("dolphin-user"))) {
    SCOPED_TRACE(trip.name);
    const std::string back = convert(trip, dir_, disc_, "mkdisc");
    const boot_report report = boot_report_of(back);
    EXPECT_EQ(report.out, original.out);
    EXPECT_EQ(report.exit_status, 0);
    expect_same_contents(extracted_contents(back, dir_.path(std::string("extracted-") + trip.name)), host);
    EXPECT_EQ(patch_job_output(back), already);
  }
}

INSTANTIATE_TEST_SUITE_P(Trees, ConsoleTools,
                         testing::Values(&test::mixed_tree, &test::thousands_tree, &test::deep_tree),
                         [](const testing::TestParamInfo<ConsoleTools::ParamType>& param) {
                           test::temp_dir scratch;
                           return std::string(param.param(scratch).name);
                         });

// The same files on a disc of vorlin -f, whose FST names only the banner:
// vorlin-boot warns; through wit's CISO the boot catalog is gone and the
// console would stop; dolphin-tool takes the disc for one it will not scrub.
TEST(ConsoleToolsContrast, ThePatchersDiscLosesItsCatalog) {
  if (std::string(DOLPHIN_TOOL).empty()) GTEST_SKIP() << "dolphin-tool is not installed (Debian package dolphin-emu)";
  test::temp_dir dir;
  const test::user_tree tree = test::thousands_tree(dir);
  const std::string made = dir.path("made.iso");
  make_disc_of(tree, made);
  // The ISO 9660 image alone, up to the FST behind it, patched by vorlin -f.
  const bytes header = test::read_range(made, 0, 0x440);
  bytes image = test::read_range(made, 0, load_be32(&header[0x424]));
  std::fill_n(image.begin(), 0x8000, std::uint8_t{0});
  const std::string disc = dir.write_file("patched.iso", image);
  ASSERT_EQ(test::run_patch_job(disc, {.disc_size = test_disc_size}).result, 1);

  const boot_report report = boot_report_of(disc);
  std::istringstream lines(report.out);
  std::vector<std::string> warnings;
  for (std::string line; std::getline(lines, line);)
    if (line.starts_with("Warning")) warnings.push_back(line);
  EXPECT_EQ(warnings, std::vector<std::string>{
                          "Warning    : the disc's FST leaves out its boot catalog and 3001 of its 3001 ISO "
                          "9660 files: console disc tools that copy, convert or scrub a disc by its FST (to "
                          "CISO or RVZ, say) keep only what it names, and without its boot catalog the disc "
                          "they give would not start; vorlin-mkdisc makes discs whose FST names every file"});
  EXPECT_EQ(report.exit_status, 0);

  const std::vector<round_trip> trips = round_trips(dir.path("dolphin-user"));
  const boot_report through_wit = boot_report_of(convert(trips[0], dir, disc, "patched"));
  EXPECT_EQ(last_line(through_wit.out), "The console would stop: Invalid validation entry");
  EXPECT_EQ(through_wit.exit_status, 1);

  const test::run_result scrub = test::run_program({DOLPHIN_TOOL, "convert", "-u", dir.path("dolphin-user"), "-i",
                                                    disc, "-o", dir.path("patched.rvz"), "-f", "rvz", "--scrub",
                                                    "-b", "131072", "-c", "zstd", "-l", "5"});
  EXPECT_NE((scrub.out + scrub.err).find("Scrubbing a Datel disc is not supported."), std::string::npos)
      << scrub.out << scrub.err;
  EXPECT_NE(scrub.exit_status, 0);
}

}  // namespace
}  // namespace vorlin
