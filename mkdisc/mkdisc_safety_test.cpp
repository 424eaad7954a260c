// vorlin-mkdisc never harms a user's file: a table of the faults a user
// meets (targets that are inputs or no regular file, inputs that cannot be
// read, programs and pictures that are no file or claim too much, a report
// that cannot be written), each run through the built program and checked
// for its exit status, its whole output and a folder left byte for byte as
// it was; then what the scan and the copy do with links, names and files
// that change while the disc is written.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "disc/console_disc.h"
#include "image/png_file.h"
#include "mkdisc/author_iso.h"
#include "mkdisc/input_scan.h"
#include "mkdisc/make_disc.h"
#include "tests/support/capture_output.h"
#include "tests/support/dol_builder.h"
#include "tests/support/patch_test_support.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace vorlin {
namespace {

namespace fs = std::filesystem;
using bytes = std::vector<std::uint8_t>;

const std::string sample_dol = std::string(SAMPLE_DOL_DIR) + "/sample.dol";
const bytes old_disc{'o', 'l', 'd', ' ', 'd', 'i', 's', 'c'};

// Everything in a folder, by lstat: each file's bytes, each link's target,
// the kind of everything else. Two snapshots are equal when nothing was
// added, removed or changed.
std::map<std::string, std::string> snapshot_of(const fs::path& root) {
  std::map<std::string, std::string> found;
  for (auto entry = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied);
       entry != fs::recursive_directory_iterator(); ++entry) {
    const std::string name = fs::relative(entry->path(), root).string();
    const fs::file_status status = entry->symlink_status();
    if (fs::is_symlink(status)) {
      found[name] = "link to " + fs::read_symlink(entry->path()).string();
    } else if (fs::is_regular_file(status) && fs::file_size(entry->path()) > (1u << 20)) {
      // A sparse giant is told by its size and time; reading it would take long.
      found[name] = "large file of " + std::to_string(fs::file_size(entry->path())) + " bytes, written " +
                    std::to_string(fs::last_write_time(entry->path()).time_since_epoch().count());
    } else if (fs::is_regular_file(status)) {
      const bytes content = test::read_file(entry->path().string());
      found[name] = "file " + std::string(content.begin(), content.end());
    } else {
      found[name] = "kind " + std::to_string(static_cast<int>(status.type()));
    }
  }
  return found;
}

void make_fifo(const test::temp_dir& dir, const std::string& name) {
  ASSERT_EQ(::mkfifo(dir.path(name).c_str(), 0644), 0) << name;
}

void lock(const test::temp_dir& dir, const std::string& name) { fs::permissions(dir.path(name), fs::perms::none); }

// A PNG whose header says width x height, with the few pixels of a real
// 96 x 32 picture behind it: its header's size and checksum replaced.
std::string write_claiming_png(const test::temp_dir& dir, std::uint32_t width, std::uint32_t height) {
  rgba_picture picture{96, 32, std::vector<rgba8>(96 * 32, rgba8{1, 2, 3, 255})};
  const std::string path = dir.path("huge.png");
  EXPECT_EQ(write_png(path, picture), "");
  bytes png = test::read_file(path);
  for (std::size_t i = 0; i < 4; ++i) {
    png[16 + i] = static_cast<std::uint8_t>(width >> (24 - 8 * i));
    png[20 + i] = static_cast<std::uint8_t>(height >> (24 - 8 * i));
  }
  std::uint32_t crc = 0xFFFFFFFF;  // PNG's CRC-32 over the chunk's type and data
  for (std::size_t at = 12; at < 8 + 8 + 13; ++at) {
    crc ^= png[at];
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  crc ^= 0xFFFFFFFF;
  for (std::size_t i = 0; i < 4; ++i) png[29 + i] = static_cast<std::uint8_t>(crc >> (24 - 8 * i));
  return dir.write_file("huge.png", png);
}

// Every row starts from this folder: the program, an old disc under the
// target's name, a file and a folder with a nested one.
void standard_fixture(const test::temp_dir& dir) {
  dir.write_file("game.dol", test::read_file(sample_dol));
  dir.write_file("disc.iso", old_disc);
  dir.write_file("readme.txt", bytes{'h', 'i', '\n'});
  fs::create_directories(dir.root() / "in" / "sub");
  dir.write_file("in/a.txt", bytes(3000, 'a'));
  dir.write_file("in/sub/b.bin", bytes(5000, 'b'));
}

struct fault_row {
  const char* name;
  std::function<void(const test::temp_dir&)> arrange;  // what is special about the row
  std::vector<std::string> arguments;                  // run in the row's folder
  std::string err;                                     // the whole of standard error
  test::child_setup setup{};
};

void PrintTo(const fault_row& row, std::ostream* out) { *out << row.name; }

std::string refusal(const std::string& message) { return "vorlin-mkdisc: " + message + "\n"; }

const auto nothing_more = [](const test::temp_dir&) {};

// The two rows of unreadable inputs need a user whom the mode keeps out.
test::child_setup as_an_ordinary_user() {
  test::child_setup setup;
  setup.as_nobody = true;
  return setup;
}

test::child_setup to_a_pipe_whose_reader_has_gone() {
  test::child_setup setup;
  setup.standard_output = test::child_setup::output::reader_gone;
  return setup;
}

const std::vector<fault_row> fault_rows = {
    {"target_is_a_file_inside_a_folder_operand", nothing_more, {"-o", "in/a.txt", "game.dol", "in"},
     refusal("in/a.txt: lies inside in, a folder that goes onto the disc; the disc needs a place outside it")},
    {"target_is_new_inside_a_nested_folder_of_an_operand", nothing_more,
     {"-o", "in/sub/new.iso", "game.dol", "in"},
     refusal("in/sub/new.iso: lies inside in/sub, a folder that goes onto the disc; the disc needs a place "
             "outside it")},
    {"target_is_the_program", nothing_more, {"-o", "game.dol", "game.dol"},
     refusal("game.dol: is the program (game.dol); the disc needs a name of its own")},
    {"target_is_the_program_spelled_otherwise", nothing_more, {"-o", "./in/../game.dol", "game.dol"},
     refusal("./in/../game.dol: is the program (game.dol); the disc needs a name of its own")},
    {"target_is_a_hard_link_of_a_file_operand",
     [](const test::temp_dir& dir) { fs::create_hard_link(dir.path("readme.txt"), dir.path("hard.iso")); },
     {"-o", "hard.iso", "game.dol", "readme.txt"},
     refusal("hard.iso: is an input (readme.txt); the disc needs a name of its own")},
    {"target_is_a_link_to_the_banner",
     [](const test::temp_dir& dir) {
       rgba_picture picture{96, 32, std::vector<rgba8>(96 * 32, rgba8{9, 9, 9, 255})};
       ASSERT_EQ(write_png(dir.path("banner.png"), picture), "");
       fs::create_symlink("banner.png", dir.path("picture.iso"));
     },
     {"-o", "picture.iso", "--banner", "banner.png", "game.dol"},
     refusal("picture.iso: is the --banner picture (banner.png); the disc needs a name of its own")},
    {"target_is_a_folder_operand", nothing_more, {"-o", "in", "game.dol", "in"},
     refusal("in: is an input (in); the disc needs a name of its own")},
    {"target_is_a_folder", [](const test::temp_dir& dir) { fs::create_directory(dir.path("out")); },
     {"-o", "out", "game.dol"}, refusal("out: is a folder; the disc replaces only a regular file")},
    {"target_is_a_fifo", [](const test::temp_dir& dir) { make_fifo(dir, "fifo.iso"); },
     {"-o", "fifo.iso", "game.dol"}, refusal("fifo.iso: is a FIFO; the disc replaces only a regular file")},
    {"target_is_a_device", nothing_more, {"-o", "/dev/null", "game.dol"},
     refusal("/dev/null: is a character device; the disc replaces only a regular file")},
    {"an_unreadable_file_and_an_unreadable_folder",
     [](const test::temp_dir& dir) {
       fs::create_directory(dir.path("in/locked"));
       dir.write_file("in/locked/hidden.txt", bytes{'x'});
       lock(dir, "in/locked");
       lock(dir, "in/a.txt");
     },
     {"-o", "disc.iso", "game.dol", "readme.txt", "in"},
     refusal("2 inputs cannot be read: in/a.txt: Permission denied; in/locked: Permission denied"),
     as_an_ordinary_user()},
    {"more_unreadable_files_than_the_message_names",
     [](const test::temp_dir& dir) {
       fs::create_directory(dir.path("many"));
       for (int i = 0; i < 12; ++i) {
         const std::string name = "many/f" + std::string(i < 10 ? "0" : "") + std::to_string(i);
         dir.write_file(name, bytes{'x'});
         lock(dir, name);
       }
     },
     {"-o", "disc.iso", "game.dol", "many"},
     refusal("12 inputs cannot be read: many/f00: Permission denied; many/f01: Permission denied; many/f02: "
             "Permission denied; many/f03: Permission denied; many/f04: Permission denied; many/f05: "
             "Permission denied; many/f06: Permission denied; many/f07: Permission denied; many/f08: "
             "Permission denied; many/f09: Permission denied; and 2 more"),
     as_an_ordinary_user()},
    {"a_missing_operand_and_a_dangling_operand_link",
     [](const test::temp_dir& dir) { fs::create_symlink("nowhere", dir.path("dangling")); },
     {"-o", "disc.iso", "game.dol", "missing.txt", "dangling"},
     refusal("2 inputs cannot be read: missing.txt: No such file or directory; dangling: No such file or "
             "directory")},
    {"program_that_cannot_be_opened", [](const test::temp_dir& dir) { lock(dir, "game.dol"); },
     {"-o", "disc.iso", "game.dol"}, refusal("cannot open game.dol: Permission denied"), as_an_ordinary_user()},
    {"banner_that_cannot_be_opened",
     [](const test::temp_dir& dir) {
       rgba_picture picture{96, 32, std::vector<rgba8>(96 * 32, rgba8{9, 9, 9, 255})};
       ASSERT_EQ(write_png(dir.path("banner.png"), picture), "");
       lock(dir, "banner.png");
     },
     {"-o", "disc.iso", "--banner", "banner.png", "game.dol"},
     refusal("--banner: cannot open banner.png: Permission denied"), as_an_ordinary_user()},
    {"banner_that_is_missing", nothing_more, {"-o", "disc.iso", "--banner", "missing.png", "game.dol"},
     refusal("--banner: cannot open missing.png: No such file or directory")},
    {"program_is_a_fifo", [](const test::temp_dir& dir) { make_fifo(dir, "game.fifo"); },
     {"-o", "disc.iso", "game.fifo"}, refusal("game.fifo: is a FIFO, not a regular file")},
    {"program_is_a_folder", nothing_more, {"-o", "disc.iso", "in"}, refusal("in: is a folder, not a regular file")},
    {"program_is_an_endless_device", nothing_more, {"-o", "disc.iso", "/dev/zero"},
     refusal("/dev/zero: is a character device, not a regular file")},
    {"dol_with_a_sparse_tail_of_2_gib",
     [](const test::temp_dir& dir) {
       const std::string path = dir.write_file(
           "tail.dol", test::build_dol_header(test::dol_of({test::text_segment(0, 0x100, 0x80003100, 0x100),
                                                            test::data_segment(0, 0x7FFFFF00, 0x80004000, 0x100)})));
       fs::resize_file(path, std::uintmax_t{1} << 31);
     },
     {"-o", "disc.iso", "tail.dol"},
     refusal("tail.dol: the DOL reaches 2147483648 bytes; a boot catalog entry covers at most 33552384")},
    {"banner_claiming_20000_by_20000_pixels", [](const test::temp_dir& dir) { write_claiming_png(dir, 20000, 20000); },
     {"-o", "disc.iso", "--banner", "huge.png", "game.dol"},
     refusal("--banner: huge.png is 20000 x 20000 pixels; the banner's picture is exactly 96 x 32")},
    {"banner_is_a_fifo", [](const test::temp_dir& dir) { make_fifo(dir, "picture.png"); },
     {"-o", "disc.iso", "--banner", "picture.png", "game.dol"},
     refusal("--banner: picture.png: is a FIFO, not a regular file")},
    {"report_to_a_pipe_whose_reader_has_gone", nothing_more, {"-o", "disc.iso", "game.dol", "readme.txt"},
     refusal("cannot write to standard output: Broken pipe"),
     to_a_pipe_whose_reader_has_gone()},
    {"help_to_a_pipe_whose_reader_has_gone", nothing_more, {"--help"},
     refusal("cannot write to standard output: Broken pipe"), to_a_pipe_whose_reader_has_gone()},
};

class MkdiscFault : public testing::TestWithParam<fault_row> {};

TEST_P(MkdiscFault, IsRefusedWithOneMessageAndLeavesEveryFileAsItWas) {
  const fault_row& row = GetParam();
  test::temp_dir dir;
  standard_fixture(dir);
  row.arrange(dir);
  if (row.setup.as_nobody && ::geteuid() == 0) {
    // The user who runs the row must reach the folder; the locked inputs stay locked.
    fs::permissions(dir.root(), fs::perms::all);
  }
  const auto before = snapshot_of(dir.root());
  test::child_setup setup = row.setup;
  setup.working_dir = dir.root().string();
  std::vector<std::string> argv{VORLIN_MKDISC_PROGRAM};
  argv.insert(argv.end(), row.arguments.begin(), row.arguments.end());
  const test::run_result run = test::run_program(argv, setup);
  EXPECT_EQ(run.exit_status, mkdisc_refused);
  EXPECT_EQ(run.err, row.err);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(snapshot_of(dir.root()), before) << "a file was changed, added or removed";
}

INSTANTIATE_TEST_SUITE_P(Rows, MkdiscFault, testing::ValuesIn(fault_rows),
                         [](const auto& row) { return std::string(row.param.name); });

// ---- Files that change while the disc is written

// The image of one folder, written by write_iso into a file of the test's;
// `change` runs once, when the first MiB of the image is out, by which time
// libisofs is copying the folder's large file.
std::string image_written_while(const test::temp_dir& dir, const std::function<void()>& change) {
  iso_content content;
  content.volume_id = "CHANGES";
  content.dol_name = "sample.dol";
  content.dol = test::read_file(sample_dol);
  content.catalog_count = 4;
  content.largest_size = 64u << 20;
  const input_scan scan = scan_inputs({dir.path("in")});
  EXPECT_TRUE(scan.problems.empty());
  content.inputs = scan.roots;
  const int fd = ::open(dir.path("image.iso").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  EXPECT_GE(fd, 0);
  bool changed = false;
  const std::string problem = write_iso(content, fd, [&](std::uint64_t written, std::uint64_t) {
    if (changed || written < (1u << 20)) return;
    changed = true;
    change();
  });
  ::close(fd);
  EXPECT_TRUE(changed) << "the image ended before the change";
  return problem;
}

TEST(MkdiscInputs, FileThatChangesWhileTheDiscIsWrittenIsRefusedByName) {
  struct change_case {
    const char* name;
    std::function<void(const test::temp_dir&, const std::string&)> change;
    std::string fault;
  };
  const change_case cases[] = {
      {"shrinks", [](const test::temp_dir&, const std::string& big) { fs::resize_file(big, 0); },
       "became shorter while the disc was written"},
      {"grows",
       [](const test::temp_dir&, const std::string& big) {
         const int fd = ::open(big.c_str(), O_WRONLY | O_APPEND);
         ASSERT_EQ(::write(fd, "more", 4), 4);
         ::close(fd);
       },
       "changed while the disc was written"},
      {"is replaced by another file",
       [](const test::temp_dir& dir, const std::string& big) {
         fs::rename(dir.write_file("other.bin", bytes(8u << 20, 'o')), big);
       },
       "was replaced while the disc was written"},
      {"is replaced by a folder",
       [](const test::temp_dir&, const std::string& big) {
         fs::remove(big);
         fs::create_directory(big);
       },
       "was replaced while the disc was written"},
      {"is deleted", [](const test::temp_dir&, const std::string& big) { fs::remove(big); },
       "is gone: No such file or directory"},
  };
  for (const change_case& c : cases) {
    test::temp_dir dir;
    fs::create_directory(dir.path("in"));
    dir.write_file("in/small.txt", bytes{'s'});
    const std::string big = dir.write_file("in/big.bin", bytes(8u << 20, 'b'));
    EXPECT_EQ(image_written_while(dir, [&] { c.change(dir, big); }),
              big + ": " + c.fault + "; no disc was written")
        << c.name;
  }
}

// Links: an operand that is a link stands for what it names, in both trees;
// a link inside a folder stays a link, as authoring tools keep it.
TEST(MkdiscInputs, OperandLinksAreFollowedAndLinksInsideFoldersKept) {
  test::temp_dir dir;
  const std::string readme = dir.write_file("readme.txt", bytes{'h', 'i', '\n'});
  fs::create_directory(dir.path("in"));
  dir.write_file("in/a.txt", bytes(3000, 'a'));
  fs::create_symlink("a.txt", dir.path("in/inner-link"));
  fs::create_symlink(readme, dir.path("file-link"));
  fs::create_symlink(dir.path("in"), dir.path("folder-link"));
  mkdisc_options options;
  options.output = dir.path("disc.iso");
  options.program = sample_dol;
  options.paths = {dir.path("file-link"), dir.path("folder-link")};
  options.disc_size = 4 << 20;
  const test::captured_run run = test::capture_output_and_errors(
      [&](std::FILE* out, std::FILE* err) { return make_disc(options, out, err); });
  ASSERT_EQ(run.result, mkdisc_done) << run.err;

  const std::string into = dir.path("extracted");
  const test::run_result extract = test::run_program(
      {XORRISO_PATH, "-osirrox", "on", "-indev", options.output, "-extract", "/", into});
  ASSERT_EQ(extract.exit_status, 0) << extract.err;
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(into + "/file-link")));
  EXPECT_EQ(test::read_file(into + "/file-link"), test::read_file(readme));
  EXPECT_TRUE(fs::is_directory(fs::symlink_status(into + "/folder-link")));
  EXPECT_EQ(test::read_file(into + "/folder-link/a.txt"), bytes(3000, 'a'));
  EXPECT_EQ(fs::read_symlink(into + "/folder-link/inner-link"), "a.txt");
  const test::run_result joliet = test::run_program({ISOINFO_PATH, "-J", "-f", "-i", options.output});
  // Joliet has no links: the one inside the folder is on the Rock Ridge tree only.
  EXPECT_EQ(joliet.out, "/file-link.;1\n/folder-link\n/sample.dol;1\n/folder-link/a.txt;1\n");
}

// Joliet's names are UTF-16 of the names' UTF-8 bytes whatever the locale;
// a name that is not UTF-8 has each byte that is not a character made '_'.
TEST(MkdiscInputs, JolietNamesDoNotDependOnTheLocale) {
  test::temp_dir dir;
  fs::create_directory(dir.path("in"));
  dir.write_file("in/caf\xC3\xA9.txt", bytes{'c'});
  dir.write_file("in/odd\xFF.txt", bytes{'o'});
  const std::string disc = dir.path("disc.iso");
  test::child_setup c_locale;
  c_locale.environment = {"LC_ALL=C"};
  const test::run_result run =
      test::run_program({VORLIN_MKDISC_PROGRAM, "-o", disc, sample_dol, dir.path("in")}, c_locale);
  ASSERT_EQ(run.exit_status, 0) << run.err;
  const bytes image = test::read_range(disc, 0, 256 * 1024);
  const auto holds = [&](const std::u16string& name) {
    bytes utf16;
    for (char16_t unit : name) {
      utf16.push_back(static_cast<std::uint8_t>(unit >> 8));
      utf16.push_back(static_cast<std::uint8_t>(unit & 0xFF));
    }
    return std::search(image.begin(), image.end(), utf16.begin(), utf16.end()) != image.end();
  };
  EXPECT_TRUE(holds(u"caf\u00E9.txt"));
  EXPECT_TRUE(holds(u"odd_.txt"));
}

// A program file far larger than its headers say (debug sections, a
// sparse tail) is read only as far as they say: the DOL to its furthest
// segment, the ELF to its segments' ends.
TEST(MkdiscInputs, ProgramsWithAHugeTailAreReadOnlyAsFarAsTheirHeadersSay) {
  for (const char* name : {"sample.dol", "sample.elf"}) {
    test::temp_dir dir;
    const std::string program = dir.write_file(name, test::read_file(std::string(SAMPLE_DOL_DIR) + "/" + name));
    fs::resize_file(program, std::uintmax_t{1} << 31);
    mkdisc_options options;
    options.output = dir.path("disc.iso");
    options.program = program;
    options.disc_size = 4 << 20;
    const test::captured_run run = test::capture_output_and_errors(
        [&](std::FILE* out, std::FILE* err) { return make_disc(options, out, err); });
    EXPECT_EQ(run.result, mkdisc_done) << name << ": " << run.err;
    EXPECT_TRUE(run.out.starts_with("Program    : sample.dol" +
                                    std::string(name == std::string("sample.elf") ? " converted from " + program : "") +
                                    ", 1152 bytes,"))
        << run.out;
  }
}

// ---- Streams and names

// Standard output closed: the report goes nowhere, and the disc is a disc.
TEST(MkdiscStreams, ClosedStandardOutputNeverLandsInTheDisc) {
  test::temp_dir dir;
  const std::string disc = dir.path("disc.iso");
  test::child_setup closed;
  closed.standard_output = test::child_setup::output::closed;
  const test::run_result run = test::run_program({VORLIN_MKDISC_PROGRAM, "-o", disc, sample_dol}, closed);
  EXPECT_EQ(run.exit_status, 0);
  EXPECT_EQ(run.err, "");
  const test::run_result boot = test::run_program({VORLIN_BOOT_PROGRAM, disc});
  EXPECT_EQ(boot.exit_status, 0) << boot.out;
  EXPECT_EQ(fs::file_size(disc), static_cast<std::uintmax_t>(console_disc_size));
}

// A target name of the longest length a folder takes still gets a
// temporary beside it, of the same length.
TEST(MkdiscStreams, TargetOfTheLongestNameIsWritten) {
  test::temp_dir dir;
  for (const std::size_t length : {std::size_t{247}, std::size_t{248}, std::size_t{255}}) {
    const std::string name = std::string(length - 4, 'd') + ".iso";
    mkdisc_options options;
    options.output = dir.path(name);
    options.program = sample_dol;
    options.disc_size = 4 << 20;
    const test::captured_run run = test::capture_output_and_errors(
        [&](std::FILE* out, std::FILE* err) { return make_disc(options, out, err); });
    EXPECT_EQ(run.result, mkdisc_done) << length << ": " << run.err;
    EXPECT_EQ(snapshot_of(dir.root()).size(), 1u) << "the disc alone";
    fs::remove(options.output);
  }
}

}  // namespace
}  // namespace vorlin
