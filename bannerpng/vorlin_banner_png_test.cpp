// vorlin-banner-png through the built program: the whole standard output,
// standard error and exit status of its command line, the pictures it
// decodes compared pixel for pixel with the source they were built from, and
// every input it refuses, with nothing written and the input left alone.

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "image/boot_header_image.h"
#include "image/png_file.h"
#include "tests/support/process.h"
#include "tests/support/scratch_mount.h"
#include "tests/support/temp_dir.h"

namespace vorlin {
namespace {

using bytes = std::vector<std::uint8_t>;

const std::string program = VORLIN_BANNER_PNG_PROGRAM;

// The standard banner's place in the boot header image.
constexpr std::ptrdiff_t banner_offset = 0x4580;
constexpr std::ptrdiff_t banner_end = 0x5EE0;

const std::string standard_texts =
    "short game name: iso9660 bootable disc\n"
    "short maker name: marrowby.example\n"
    "long game name: marrowby\n"
    "long maker name: marrowby.example\n"
    "description: Built with fenwoldkit,\\nhave fun! :)\n";

rgba_picture read_picture(const std::string& path) {
  rgba_picture picture;
  EXPECT_EQ(read_png(path, picture), "");
  return picture;
}

// What the console shows for a source colour: the nearest of 32 levels per
// channel, widened back to 8 bits by repeating its top bits below it.
rgba8 as_shown(rgba8 c) {
  auto channel = [](std::uint8_t v) {
    const auto level = static_cast<unsigned>(std::lround(v * 31.0 / 255.0));
    return static_cast<std::uint8_t>(level << 3 | level >> 2);
  };
  return {channel(c.r), channel(c.g), channel(c.b), 255};
}

// The written picture is the source banner.png as the console shows it,
// each pixel enlarged to a square of `scale`.
void expect_source_picture(const std::string& path, std::uint32_t scale) {
  const rgba_picture source = read_picture(BANNER_PNG);
  const rgba_picture shown = read_picture(path);
  ASSERT_EQ(shown.width, 96 * scale);
  ASSERT_EQ(shown.height, 32 * scale);
  int wrong = 0;
  for (std::uint32_t y = 0; y < shown.height; ++y)
    for (std::uint32_t x = 0; x < shown.width; ++x)
      if (!(shown.at(x, y) == as_shown(source.at(x / scale, y / scale))) && ++wrong <= 5)
        ADD_FAILURE() << "pixel (" << x << ", " << y << ") differs from the source";
}

TEST(VorlinBannerPng, DecodesTheBuiltBlockBackToTheSourcePicture) {
  test::temp_dir dir;
  const std::string out = dir.path("banner.png");
  const test::run_result run = test::run_program({program, BOOT_HEADER_IMAGE_BIN, out});
  EXPECT_EQ(run.out, "opening.bnr at 0x4580, 6496 bytes\n" + standard_texts + "wrote " + out + " (96 x 32)\n");
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.exit_status, 0);
  expect_source_picture(out, 1);
}

// The scale given either way, before or after the operands.
TEST(VorlinBannerPng, DecodesABannerFileEnlarged) {
  test::temp_dir dir;
  const std::string bnr = dir.write_file(
      "opening.bnr", bytes(boot_header_image.begin() + banner_offset, boot_header_image.begin() + banner_end));
  const std::string out = dir.path("big.png");
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--scale", "3", bnr, out}, std::vector<std::string>{bnr, out, "--scale=3"}}) {
    SCOPED_TRACE(arguments.front());
    std::vector<std::string> argv = {program};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    const test::run_result run = test::run_program(argv);
    EXPECT_EQ(run.out, "banner file " + bnr + "\n" + standard_texts + "wrote " + out + " (288 x 96)\n");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exit_status, 0);
    expect_source_picture(out, 3);
  }
}

// ---- The command line

const std::string usage =
    "Usage: vorlin-banner-png [--scale N] INPUT OUTPUT.png\n"
    "Finds the banner of a console disc as the console's menu finds it, prints\n"
    "where it lies and its texts, and writes its picture as a PNG file. INPUT\n"
    "is a disc image patched by vorlin -f or made by vorlin-mkdisc, its 32 KiB\n"
    "boot area alone, or a banner file; it is only read.\n"
    "      --scale N  enlarge the picture N times, from 1 to 64\n"
    "  -h, --help     print this text and exit\n"
    "      --version  print the version and exit\n"
    "Exit status: 0 the picture was written, 1 no banner could be read or the\n"
    "picture could not be written, 2 usage error.\n";

// A usage error: one line that names the fault, one that points to --help.
std::string usage_error(const std::string& problem) {
  return "vorlin-banner-png: " + problem + "\nTry 'vorlin-banner-png --help' for more information.\n";
}

std::string scale_refused(const std::string& value) {
  return usage_error("--scale: \"" + value + "\" is not a whole number from 1 to 64");
}

struct command_line_case {
  const char* name;
  std::vector<std::string> arguments;
  std::string out;
  std::string err;
  int exit_status;
};

void PrintTo(const command_line_case& c, std::ostream* out) { *out << c.name; }

class VorlinBannerPngCommandLine : public testing::TestWithParam<command_line_case> {};

// Run in an empty directory, so that a picture written by mistake shows.
TEST_P(VorlinBannerPngCommandLine, WholeOutputAndExitStatus) {
  const command_line_case& c = GetParam();
  std::vector<std::string> argv = {program};
  argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
  test::temp_dir dir;
  const std::filesystem::path before = std::filesystem::current_path();
  std::filesystem::current_path(dir.root());
  const test::run_result result = test::run_program(argv);
  const bool wrote_nothing = std::filesystem::is_empty(dir.root());
  std::filesystem::current_path(before);
  EXPECT_EQ(result.out, c.out);
  EXPECT_EQ(result.err, c.err);
  EXPECT_EQ(result.exit_status, c.exit_status);
  EXPECT_TRUE(wrote_nothing);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VorlinBannerPngCommandLine,
    testing::Values(
        command_line_case{"help", {"--help"}, usage, "", 0},
        command_line_case{"h", {"-h"}, usage, "", 0},
        command_line_case{"help_after_the_operands", {"disc.iso", "out.png", "--help"}, usage, "", 0},
        command_line_case{"help_abbreviated", {"--he"}, usage, "", 0},
        command_line_case{"version", {"--version"}, "vorlin-banner-png (marrowby) 0.1\n", "", 0},
        command_line_case{"nothing", {}, "", usage_error("missing INPUT and OUTPUT.png"), 2},
        command_line_case{"no_output", {"disc.iso"}, "", usage_error("missing OUTPUT.png after 'disc.iso'"), 2},
        command_line_case{"three_operands", {"disc.iso", "out.png", "more.png"}, "",
                          usage_error("extra operand 'more.png'"), 2},
        command_line_case{"unknown_short_option", {"-x", "disc.iso", "out.png"}, "",
                          usage_error("invalid option -- 'x'"), 2},
        command_line_case{"unknown_long_option", {"--size", "4", "disc.iso", "out.png"}, "",
                          usage_error("unrecognized option '--size'"), 2},
        command_line_case{"argument_to_help", {"--help=all"}, "",
                          usage_error("option '--help' doesn't allow an argument"), 2},
        command_line_case{"scale_without_its_value", {"disc.iso", "out.png", "--scale"}, "",
                          usage_error("option '--scale' requires an argument"), 2},
        command_line_case{"scale_0", {"--scale", "0", "disc.iso", "out.png"}, "", scale_refused("0"), 2},
        command_line_case{"scale_65", {"--scale=65", "disc.iso", "out.png"}, "", scale_refused("65"), 2},
        command_line_case{"scale_with_letters_behind", {"--scale", "4x", "disc.iso", "out.png"}, "",
                          scale_refused("4x"), 2},
        command_line_case{"scale_negative", {"--scale", "-3", "disc.iso", "out.png"}, "", scale_refused("-3"), 2},
        command_line_case{"scale_empty", {"--scale=", "disc.iso", "out.png"}, "", scale_refused(""), 2},
        command_line_case{"scale_past_long", {"--scale", "99999999999999999999", "disc.iso", "out.png"}, "",
                          scale_refused("99999999999999999999"), 2},
        // A file that fails is no error of the command line: status 1, no pointer to --help.
        command_line_case{"missing_input", {"missing.iso", "out.png"}, "",
                          "vorlin-banner-png: cannot open missing.iso: No such file or directory\n", 1},
        command_line_case{"input_after_the_end_of_options", {"--", "--help", "out.png"}, "",
                          "vorlin-banner-png: cannot open --help: No such file or directory\n", 1}),
    [](const auto& row) { return std::string(row.param.name); });

// ---- Inputs without a banner that can be read, and outputs that cannot be
// written: one line on standard error, status 1, no picture, the input as it
// was.

TEST(VorlinBannerPng, SaysWhyItFindsNoBanner) {
  test::temp_dir dir;
  bytes no_banner(boot_header_image.begin(), boot_header_image.end());
  no_banner[0x4558] = 'O';  // the FST's one name becomes "Opening.bnr"
  bytes short_fst(boot_header_image.begin(), boot_header_image.end());
  short_fst.resize(0x4550);  // ends inside the FST
  bytes short_banner(boot_header_image.begin() + banner_offset, boot_header_image.begin() + banner_end - 1);
  struct refusal_case {
    const char* name;
    bytes content;
    std::string message;  // after "vorlin-banner-png: "
  };
  const refusal_case cases[] = {
      {"plain.img", bytes(0x8000, 0), dir.path("plain.img") + " is neither a banner file nor a console disc image"},
      {"tiny.img", bytes(3, 0xFF), "the file ends inside the banner's magic"},
      {"renamed.img", no_banner, "the FST has no file opening.bnr"},
      {"short.img", short_fst, "the file ends inside the FST"},
      {"short.bnr", short_banner, "the file ends inside the banner"},
  };
  for (const refusal_case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = dir.write_file(c.name, c.content);
    const std::string png = dir.path("x.png");
    const test::run_result run = test::run_program({program, path, png});
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "vorlin-banner-png: " + c.message + "\n");
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_FALSE(test::file_exists(png));
    EXPECT_EQ(test::read_file(path), c.content);
  }
}

// Faults that come from the system end with the system's reason.
TEST(VorlinBannerPng, SaysWhyTheSystemRefusedAFile) {
  test::temp_dir dir;
  const std::string block = dir.write_file("block.bin", bytes(boot_header_image.begin(), boot_header_image.end()));
  const std::string fifo = dir.path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string missing = dir.path("missing.iso");
  const std::string folder = dir.root().string();
  struct system_case {
    const char* name;
    std::string input;
    std::string output;
    std::string out;
    std::string err;
  };
  const std::string found = "opening.bnr at 0x4580, 6496 bytes\n" + standard_texts;
  const std::string no_folder = dir.path("no-folder/x.png");
  const system_case cases[] = {
      {"missing_input", missing, dir.path("x.png"), "", "cannot open " + missing + ": No such file or directory"},
      {"directory", folder, dir.path("x.png"), "", "cannot read " + folder + ": Is a directory"},
      // A FIFO is never opened: the open would wait for a writer.
      {"fifo", fifo, dir.path("x.png"), "", fifo + " is not a regular file"},
      {"output_in_a_missing_folder", block, no_folder, found,
       "cannot write " + no_folder + ": No such file or directory"},
      {"output_is_a_folder", block, folder, found, "cannot write " + folder + ": Is a directory"},
      // Renamed over, a FIFO or a device would be lost, not written.
      {"output_is_a_fifo", block, fifo, found, fifo + " is not a regular file"},
  };
  for (const system_case& c : cases) {
    SCOPED_TRACE(c.name);
    const test::run_result run = test::run_program({program, c.input, c.output});
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, "vorlin-banner-png: " + c.err + "\n");
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_FALSE(test::file_exists(dir.path("x.png")));
  }
  EXPECT_EQ(test::read_file(block), bytes(boot_header_image.begin(), boot_header_image.end()));
  struct stat fifo_status {};
  EXPECT_TRUE(stat(fifo.c_str(), &fifo_status) == 0 && S_ISFIFO(fifo_status.st_mode)) << "the FIFO is gone";
}

std::vector<std::string> names_in(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

mode_t mode_of(const std::string& path) {
  struct stat status {};
  EXPECT_EQ(stat(path.c_str(), &status), 0) << path;
  return status.st_mode & 07777;
}

// A picture is put in place whole: a new one with the mode that creating a
// file gives, one that replaces a file with that file's mode; and no
// temporary file stays behind.
TEST(VorlinBannerPng, PutsThePictureInPlaceWhole) {
  test::temp_dir dir;
  const std::string block = dir.write_file("block.bin", bytes(boot_header_image.begin(), boot_header_image.end()));
  const std::string fresh = dir.path("fresh.png");
  const std::string replaced = dir.write_file("replaced.png", bytes{'o', 'l', 'd'});
  ASSERT_EQ(chmod(replaced.c_str(), 0640), 0);
  const mode_t mask = umask(0);
  umask(mask);
  for (const auto& [path, mode] : {std::pair{fresh, 0666 & ~mask}, std::pair{replaced, mode_t{0640}}}) {
    SCOPED_TRACE(path);
    const test::run_result run = test::run_program({program, block, path});
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(run.exit_status, 0);
    expect_source_picture(path, 1);
    EXPECT_EQ(mode_of(path), mode);
  }
  EXPECT_EQ(names_in(dir.root()), (std::vector<std::string>{"block.bin", "fresh.png", "replaced.png"}));
}

// A disk that fills while the picture is written: the picture it would
// replace is kept as it was.
TEST(VorlinBannerPng, FullDiskKeepsThePictureItWouldReplace) {
  test::scratch_mount disk("16k");
  if (!disk.mounted()) GTEST_SKIP() << disk.reason();
  test::temp_dir dir;
  const std::string block = dir.write_file("block.bin", bytes(boot_header_image.begin(), boot_header_image.end()));
  const bytes old_picture{'o', 'l', 'd'};
  const std::string kept = disk.dir().write_file("banner.png", old_picture);
  // Enlarged 64 times the picture takes some 55 KB.
  const test::run_result run = test::run_program({program, "--scale", "64", block, kept});
  EXPECT_EQ(run.out, "opening.bnr at 0x4580, 6496 bytes\n" + standard_texts);
  EXPECT_EQ(run.err, "vorlin-banner-png: cannot write " + kept + ": No space left on device\n");
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(test::read_file(kept), old_picture);
  EXPECT_EQ(names_in(disk.dir().root()), std::vector<std::string>{"banner.png"});
}

// A report that does not reach standard output is a failure: the picture
// it would tell of is not put in place, and the old one is kept. Closed at
// the start, standard output is opened on /dev/null, so that the picture's
// file never takes its number and gets the report.
TEST(VorlinBannerPng, ReportThatCannotBeWrittenIsAFailure) {
  using output = test::child_setup::output;
  struct stream_case {
    const char* name;
    output standard_output;
    std::vector<std::string> options;  // before INPUT OUTPUT.png
    std::string err;                   // empty: the picture is written
  };
  const stream_case cases[] = {
      {"full disk", output::full_disk, {}, "cannot write to standard output: No space left on device"},
      {"reader gone", output::reader_gone, {}, "cannot write to standard output: Broken pipe"},
      {"help to a full disk", output::full_disk, {"--help"}, "cannot write to standard output: No space left on device"},
      {"version to a gone reader", output::reader_gone, {"--version"}, "cannot write to standard output: Broken pipe"},
      {"closed", output::closed, {}, ""},
  };
  const bytes old_picture{'o', 'l', 'd'};
  for (const stream_case& c : cases) {
    SCOPED_TRACE(c.name);
    test::temp_dir dir;
    const std::string block = dir.write_file("block.bin", bytes(boot_header_image.begin(), boot_header_image.end()));
    const std::string picture = dir.write_file("banner.png", old_picture);
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), c.options.begin(), c.options.end());
    argv.insert(argv.end(), {block, picture});
    test::child_setup setup;
    setup.standard_output = c.standard_output;
    const test::run_result run = test::run_program(argv, setup);
    EXPECT_EQ(run.end_signal, 0);
    if (c.err.empty()) {
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(run.exit_status, 0);
      expect_source_picture(picture, 1);
    } else {
      EXPECT_EQ(run.err, "vorlin-banner-png: " + c.err + "\n");
      EXPECT_EQ(run.exit_status, 1);
      EXPECT_EQ(test::read_file(picture), old_picture);
    }
    EXPECT_EQ(names_in(dir.root()), (std::vector<std::string>{"banner.png", "block.bin"}));
  }
}

// The calls of a run that put the picture in place, through strace: each
// line "fsync(FILE)" or "rename(FROM, TO)", with the files' full paths.
std::vector<std::string> placing_calls(const std::string& trace) {
  const bytes text = test::read_file(trace);
  std::vector<std::string> calls;
  std::string line;
  for (const std::uint8_t byte : text) {
    if (byte != '\n') {
      line += static_cast<char>(byte);
      continue;
    }
    // "fsync(3</dir/.banner.png.Ab12Cd>) = 0" and
    // "rename("/dir/.banner.png.Ab12Cd", "/dir/banner.png") = 0", the
    // temporary's six random letters and digits shown as XXXXXX.
    std::string call = line.substr(0, line.rfind(" = "));
    if (call.starts_with("fsync(")) {
      const std::size_t from = call.find('<');
      call = "fsync(" + call.substr(from + 1, call.rfind('>') - from - 1) + ")";
    } else {
      std::erase(call, '"');
    }
    for (std::size_t at = call.find(".banner.png."); at != std::string::npos; at = call.find(".banner.png.", at + 1))
      call.replace(at + 12, 6, "XXXXXX");
    calls.push_back(call);
    line.clear();
  }
  return calls;
}

// The picture's bytes reach the disk before the rename, and the rename
// after it: a power loss leaves the old picture or the whole new one. A
// failed sync is a failed write, and the old picture stays.
TEST(VorlinBannerPng, SyncsThePictureBeforeItsRenameAndTheFolderAfter) {
  test::temp_dir dir;
  const std::string block = dir.write_file("block.bin", bytes(boot_header_image.begin(), boot_header_image.end()));
  const bytes old_picture{'o', 'l', 'd'};
  const std::string picture = dir.write_file("banner.png", old_picture);
  const std::string folder = dir.root().string();
  const std::string trace = folder + ".trace";
  test::child_setup traced;
  traced.environment.push_back(test::without_leak_checks());
  const test::run_result run = test::run_program(
      {STRACE_PROGRAM, "-qq", "-y", "-o", trace, "-e", "trace=fsync,rename", program, block, picture}, traced);
  EXPECT_EQ(run.exit_status, 0) << run.err;
  const std::string temporary = folder + "/.banner.png.XXXXXX";
  EXPECT_EQ(placing_calls(trace), (std::vector<std::string>{"fsync(" + temporary + ")",
                                                             "rename(" + temporary + ", " + picture + ")",
                                                             "fsync(" + folder + ")"}));
  std::filesystem::remove(trace);
  expect_source_picture(picture, 1);

  const std::string again = dir.write_file("banner.png", old_picture);
  const test::run_result failed = test::run_program(
      {STRACE_PROGRAM, "-qq", "-o", "/dev/null", "-e", "inject=fsync:error=EIO:when=1", program, block, again},
      traced);
  EXPECT_EQ(failed.out, "opening.bnr at 0x4580, 6496 bytes\n" + standard_texts);
  EXPECT_EQ(failed.err, "vorlin-banner-png: cannot write " + again + ": Input/output error\n");
  EXPECT_EQ(failed.exit_status, 1);
  EXPECT_EQ(test::read_file(again), old_picture);
  EXPECT_EQ(names_in(dir.root()), (std::vector<std::string>{"banner.png", "block.bin"}));
}

// The picture written over its own input would lose the disc it came from,
// by any name the input has.
TEST(VorlinBannerPng, RefusesToWriteOverItsInput) {
  test::temp_dir dir;
  const bytes block(boot_header_image.begin(), boot_header_image.end());
  const std::string path = dir.write_file("disc.iso", block);
  const std::string link = dir.path("other-name.iso");
  std::filesystem::create_hard_link(path, link);
  for (const std::string& output : {path, dir.root().string() + "/./disc.iso", link}) {
    SCOPED_TRACE(output);
    const test::run_result run = test::run_program({program, path, output});
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "vorlin-banner-png: " + path + " and " + output + " are the same file\n");
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(test::read_file(path), block);
  }
}

}  // namespace
}  // namespace vorlin
