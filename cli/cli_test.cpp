// Runs the built vorlin program and compares everything it writes.

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/check_dol_cases.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace vorlin {
namespace {

const std::string program = VORLIN_PROGRAM;
const std::string banner = "Tesk marrowby Bootable Disc Helper Utility 0.1\n\n";
const std::string usage =
    "To test a dol file for booting use : vorlin -c dolfile.dol\n"
    "To patch a Tesk ISO image use      : vorlin -f file.iso\n";

// Runs vorlin with `arguments` and checks what every run must do: nothing on
// standard error, exit status 0. Gives its standard output.
std::string run_vorlin(const std::vector<std::string>& arguments) {
  std::vector<std::string> argv{program};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  const test::run_result result = test::run_program(argv);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.exit_status, 0);
  return result.out;
}

// ---- the command line --------------------------------------------------------

struct command_case {
  const char* name;
  // "<dol>" stands for a valid DOL, "<dol-stem>" for its path without
  // ".dol", "<missing>" for a path where there is no file.
  std::vector<std::string> arguments;
  // Whole output after the banner; "<dol>" and "<missing>" as above.
  std::string expected;
};

void PrintTo(const command_case& c, std::ostream* out) { *out << c.name; }

const std::string dol_report = test::check_dol_case("one_text_segment").expected;

const command_case command_cases[] = {
    {"no_arguments", {}, usage},
    {"option_alone", {"-f"}, usage},
    {"three_arguments_f", {"-f", "<dol>", "extra"}, usage},
    {"three_arguments_c", {"-c", "<dol>", "extra"}, usage},
    {"check", {"-c", "<dol>"}, dol_report},
    {"check_capital", {"-C", "<dol>"}, dol_report},
    {"patch_capital", {"-F", "<missing>"}, "Unable to open <missing>\n"},
    {"patch_runs_the_iso_job", {"-f", "<dol>"}, "This is NOT a valid ISO file\n"},
    {"check_failing_job_still_exits_0", {"-c", "<missing>"}, "Unable to open <missing>\n"},
    {"path_is_not_completed", {"-c", "<dol-stem>"}, "Unable to open <dol-stem>\n"},
    {"empty_path", {"-c", ""}, "Unable to open \n"},
    {"other_option", {"-x", "<dol>"}, usage},
    {"slash_option", {"/f", "<dol>"}, usage},
    {"two_letters", {"-cf", "<dol>"}, usage},
    {"double_dash", {"--c", "<dol>"}, usage},
    {"bare_letter", {"c", "<dol>"}, usage},
    {"trailing_space", {"-c ", "<dol>"}, usage},
    {"empty_option", {"", "<dol>"}, usage},
    {"path_first", {"<dol>", "-c"}, usage},
};

std::string fill_in(std::string text, const std::string& placeholder, const std::string& value) {
  for (std::size_t at = text.find(placeholder); at != std::string::npos;
       at = text.find(placeholder, at + value.size()))
    text.replace(at, placeholder.size(), value);
  return text;
}

class CommandLine : public ::testing::TestWithParam<command_case> {};

TEST_P(CommandLine, PrintsBannerThenOneJobOrTheUsage) {
  const command_case& row = GetParam();
  test::temp_dir dir;
  const std::vector<std::uint8_t> dol = *test::check_dol_case("one_text_segment").file;
  const std::string dol_path = dir.write_file("prog.dol", dol);
  const std::string stem = dir.path("prog");
  const std::string missing = dir.path("image.iso");
  auto fill = [&](std::string text) {
    text = fill_in(std::move(text), "<dol-stem>", stem);
    text = fill_in(std::move(text), "<dol>", dol_path);
    return fill_in(std::move(text), "<missing>", missing);
  };

  std::vector<std::string> arguments;
  for (const auto& argument : row.arguments) arguments.push_back(fill(argument));
  EXPECT_EQ(run_vorlin(arguments), banner + fill(row.expected));
  EXPECT_EQ(test::read_file(dol_path), dol);
  EXPECT_FALSE(test::file_exists(missing));
  EXPECT_FALSE(test::file_exists(stem));
}

INSTANTIATE_TEST_SUITE_P(Cases, CommandLine, ::testing::ValuesIn(command_cases),
                         [](const auto& row_info) { return std::string(row_info.param.name); });

// ---- the boot check's table through the tool ---------------------------------

class CheckThroughTool : public ::testing::TestWithParam<test::check_case> {};

TEST_P(CheckThroughTool, PrintsBannerAndTheWholeReport) {
  const test::check_case& row = GetParam();
  test::temp_dir dir;
  const std::string path = row.file ? dir.write_file("case.dol", *row.file) : dir.path("case.dol");
  EXPECT_EQ(run_vorlin({"-c", path}), banner + test::with_path(row.expected, path));
  if (row.file) {
    EXPECT_EQ(test::read_file(path), *row.file);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, CheckThroughTool, ::testing::ValuesIn(test::check_dol_cases()),
                         [](const auto& row_info) { return row_info.param.name; });

// A name outside every ANSI code page: on Windows the tool takes its
// arguments in UTF-16, opens the file with the wide calls and prints the
// path in UTF-8, byte for byte as given.
TEST(CheckThroughTool, NamesInAnyScript) {
  test::temp_dir dir;
  const test::check_case& row = test::check_dol_case("one_text_segment");
  const std::string path = dir.write_file("ゲーム.dol", *row.file);
  EXPECT_EQ(run_vorlin({"-c", path}), banner + test::with_path(row.expected, path));
  const std::string missing = dir.path("ディスク.dol");
  EXPECT_EQ(run_vorlin({"-c", missing}), banner + "Unable to open " + missing + "\n");
}

TEST(CheckThroughTool, Directory) {
  test::temp_dir dir;
  const std::string path = dir.path("folder.dol");
  std::filesystem::create_directory(path);
  EXPECT_EQ(run_vorlin({"-c", path}), banner + path + " is not a valid DOL file\n");
}

#if !defined(_WIN32)
// ---- files that are not regular files ----------------------------------------

// A FIFO without a writer would block an ordinary open for ever, and with
// one never end its reads; a device would be read, or written, as if it
// were the file. Both jobs refuse each at once. The run is bounded by
// timeout(1), so a job that blocks fails the test instead of hanging it.
struct special_file_case {
  const char* name;
  std::function<std::string(const test::temp_dir&)> make;  // its path, or "" to skip
};

void PrintTo(const special_file_case& c, std::ostream* out) { *out << c.name; }

std::string make_fifo(const test::temp_dir& dir) {
  const std::string path = dir.path("pipe.iso");
  return mkfifo(path.c_str(), 0600) == 0 ? path : "";
}

std::string make_socket(const test::temp_dir& dir) {
  const std::string path = dir.path("socket.iso");
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return "";
  std::copy(path.begin(), path.end(), address.sun_path);
  const int listening = socket(AF_UNIX, SOCK_STREAM, 0);
  if (listening < 0) return "";
  const bool bound = bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                     listen(listening, 1) == 0;
  // The socket file stays after its socket is closed; nothing listens then.
  close(listening);
  return bound ? path : "";
}

// The first block device there is (a loop device, a disk); only opened by root.
std::string find_block_device(const test::temp_dir&) {
  if (geteuid() != 0) return "";
  for (const char* candidate : {"/dev/loop0", "/dev/vda", "/dev/sda", "/dev/nvme0n1"}) {
    struct stat status {};
    if (stat(candidate, &status) == 0 && S_ISBLK(status.st_mode)) return candidate;
  }
  return "";
}

const std::vector<special_file_case> special_file_cases = {
    {"fifo", make_fifo},
    {"unix_socket", make_socket},
    {"character_device_null", [](const test::temp_dir&) { return std::string("/dev/null"); }},
    {"character_device_zero", [](const test::temp_dir&) { return std::string("/dev/zero"); }},
    {"block_device", find_block_device},
};

class SpecialFile : public ::testing::TestWithParam<special_file_case> {};

TEST_P(SpecialFile, EachJobSaysItCannotOpenItAtOnce) {
  test::temp_dir dir;
  const std::string path = GetParam().make(dir);
  if (path.empty()) GTEST_SKIP() << "no " << GetParam().name << " can be made here";
  for (const char* option : {"-f", "-c"}) {
    const test::run_result run =
        test::run_program({"/usr/bin/timeout", "10", program, option, path});
    EXPECT_EQ(run.out, banner + "Unable to open " + path + "\n") << option;
    EXPECT_EQ(run.err, "") << option;
    EXPECT_EQ(run.exit_status, 0) << option << " (124: it blocked until timeout stopped it)";
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SpecialFile, ::testing::ValuesIn(special_file_cases),
                         [](const auto& row_info) { return std::string(row_info.param.name); });
#endif

#if defined(VORLIN_SAMPLE_DOL)
// The sample console program that the build makes, as the README shows it.
TEST(CheckThroughTool, SampleDol) {
  const std::string path = VORLIN_SAMPLE_DOL;
  const std::vector<std::uint8_t> before = test::read_file(path);
  EXPECT_EQ(run_vorlin({"-c", path}),
            "Tesk marrowby Bootable Disc Helper Utility 0.1\n"
            "\n"
            "DOL : " + path + "\n"
            "-------------------------------------------------------------\n"
            "BSS Address : 80003460\n"
            "BSS Length  : 00000100\n"
            "Entry Point : 80003100\n"
            "TS 00       : 00000100  80003100  000002C0\n"
            "DS 00       : 000003E0  800033C0  000000A0\n"
            "\n"
            "This DOL should boot OK!\n");
  EXPECT_EQ(test::read_file(path), before);
}
#endif

}  // namespace
}  // namespace vorlin
