// vorlin-mkdisc under injected faults, through strace: each system call that
// the run makes fails in turn, with EIO, at each of its occurrences (a
// spread of them for the frequent ones); then each catchable terminating
// signal, and SIGKILL, arrives while the temporary disc exists. Every run
// must end with the old disc as it was and no temporary beside it, or with a
// good disc in its place; only SIGKILL may leave the hidden temporary, as
// the man page says.

#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace vorlin {
namespace {

namespace fs = std::filesystem;
using bytes = std::vector<std::uint8_t>;

const std::string sample_dol = std::string(SAMPLE_DOL_DIR) + "/sample.dol";
const bytes old_disc{'o', 'l', 'd', ' ', 'd', 'i', 's', 'c'};

// The calls through which the run reads, writes, looks at and renames files.
const std::vector<std::string> injected_calls = {
    "openat", "read",  "write", "pread64", "pwrite64", "close",     "newfstatat", "lseek",    "fsync",
    "ftruncate", "rename", "chmod", "getdents64", "fcntl", "readlink", "statfs",
};

// The occurrences tested for a call made `count` times: all of them, or
// this many spread from the first to the last.
constexpr int occurrences_at_most = 24;

std::map<std::string, std::string> snapshot_of(const fs::path& root) {
  std::map<std::string, std::string> found;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = fs::relative(entry.path(), root).string();
    if (entry.is_symlink()) {
      found[name] = "link to " + fs::read_symlink(entry.path()).string();
    } else if (!entry.is_regular_file()) {
      found[name] = "folder";
    } else if (entry.file_size() > (1u << 20)) {
      found[name] = "disc of " + std::to_string(entry.file_size()) + " bytes";
    } else {
      // Its size and a 64-bit FNV-1a digest: a mismatch then reads in one line.
      std::uint64_t digest = 0xCBF29CE484222325;
      const bytes content = test::read_file(entry.path().string());
      for (const std::uint8_t byte : content) digest = (digest ^ byte) * 0x100000001B3;
      found[name] = std::to_string(content.size()) + " bytes, digest " + std::to_string(digest);
    }
  }
  return found;
}

// The user's folder: the program, a file, a folder with a file of a few
// hundred reads and a link, and the old disc.
struct fault_fixture {
  test::temp_dir dir;
  fault_fixture() {
    dir.write_file("game.dol", test::read_file(sample_dol));
    dir.write_file("readme.txt", bytes{'h', 'i', '\n'});
    fs::create_directory(dir.path("in"));
    bytes big(300'000);
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 31 + (i >> 11));
    dir.write_file("in/big.bin", big);
    fs::create_symlink("big.bin", dir.path("in/link"));
    dir.write_file("disc.iso", old_disc);
  }
  static std::vector<std::string> standard_operands() { return {"game.dol", "readme.txt", "in"}; }
  std::vector<std::string> mkdisc(const std::vector<std::string>& operands = standard_operands()) const {
    std::vector<std::string> argv{VORLIN_MKDISC_PROGRAM, "-o", "disc.iso"};
    argv.insert(argv.end(), operands.begin(), operands.end());
    return argv;
  }
  test::run_result run_traced(const std::vector<std::string>& strace_options, const test::child_setup& base = {},
                              const std::vector<std::string>& operands = standard_operands()) const {
    std::vector<std::string> argv{STRACE_PROGRAM, "-f", "-qq", "-o", "/dev/null"};
    argv.insert(argv.end(), strace_options.begin(), strace_options.end());
    const auto command = mkdisc(operands);
    argv.insert(argv.end(), command.begin(), command.end());
    test::child_setup setup = base;
    setup.working_dir = dir.root().string();
    setup.environment.push_back(test::without_leak_checks());
    return test::run_program(argv, setup);
  }
};

// How often an uninjected run makes each call.
std::map<std::string, int> call_counts() {
  fault_fixture fixture;
  const std::string trace = fixture.dir.root().parent_path().string() + "/" +
                            fixture.dir.root().filename().string() + ".trace";
  std::string calls;
  for (const std::string& call : injected_calls) calls += (calls.empty() ? "" : ",") + call;
  std::vector<std::string> argv{STRACE_PROGRAM, "-f", "-o", trace, "-e", "trace=" + calls};
  const auto command = fixture.mkdisc();
  argv.insert(argv.end(), command.begin(), command.end());
  test::child_setup setup;
  setup.working_dir = fixture.dir.root().string();
  setup.environment.push_back(test::without_leak_checks());
  const test::run_result run = test::run_program(argv, setup);
  EXPECT_EQ(run.exit_status, 0) << run.err;
  std::map<std::string, int> counts;
  const bytes text = test::read_file(trace);
  const std::string lines(text.begin(), text.end());
  fs::remove(trace);
  std::istringstream in(lines);
  for (std::string line; std::getline(in, line);) {
    // "PID name(arguments) = result"; resumed and exit lines have no name there.
    std::size_t at = line.find_first_not_of("0123456789");
    if (at == 0 || at == std::string::npos) continue;
    at = line.find_first_not_of(' ', at);
    const std::size_t end = line.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_", at);
    if (end != std::string::npos && end > at && line[end] == '(') ++counts[line.substr(at, end - at)];
  }
  return counts;
}

const std::map<std::string, int>& counts_of_calls() {
  static const std::map<std::string, int> counts = call_counts();
  return counts;
}

std::vector<int> occurrences_of(int count) {
  std::vector<int> chosen;
  if (count <= occurrences_at_most) {
    for (int n = 1; n <= count; ++n) chosen.push_back(n);
    return chosen;
  }
  for (int k = 0; k < occurrences_at_most; ++k)
    chosen.push_back(1 + k * (count - 1) / (occurrences_at_most - 1));
  return chosen;
}

// A disc in the old one's place must be one the console starts.
void expect_good_disc(const fault_fixture& fixture, const std::string& what) {
  const test::run_result boot = test::run_program({VORLIN_BOOT_PROGRAM, fixture.dir.path("disc.iso")});
  EXPECT_EQ(boot.exit_status, 0) << what << "\n" << boot.out;
}

// ".disc.iso." and mkstemp's six letters and digits.
bool is_temporary_name(const std::string& name) {
  const std::string start = ".disc.iso.";
  if (name.size() != start.size() + 6 || !name.starts_with(start)) return false;
  return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(start.size()), name.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// In a sanitizer build the runtime makes system calls of its own (it
// probes memory with write, for one) and ends the process when one fails.
bool ended_by_the_sanitizer_runtime(const test::run_result& run) {
#if defined(__SANITIZE_ADDRESS__)
  return run.err.find("Sanitizer") != std::string::npos;
#else
  (void)run;
  return false;
#endif
}

class MkdiscInjectedFailure : public testing::TestWithParam<std::string> {};

TEST_P(MkdiscInjectedFailure, LeavesTheOldDiscOrAGoodOneAndNoTemporary) {
  const std::string& call = GetParam();
  const auto found = counts_of_calls().find(call);
  const int count = found == counts_of_calls().end() ? 0 : found->second;
  if (count == 0) GTEST_SKIP() << call << " is not called";
  for (const int n : occurrences_of(count)) {
    fault_fixture fixture;
    const auto before = snapshot_of(fixture.dir.root());
    const std::string what = call + " failing at call " + std::to_string(n) + " of " + std::to_string(count);
    const test::run_result run =
        fixture.run_traced({"-e", "trace=" + call, "-e", "inject=" + call + ":error=EIO:when=" + std::to_string(n)});
#if !defined(__SANITIZE_ADDRESS__)
    // (A sanitizer's runtime may end its process when its own calls fail.)
    EXPECT_EQ(run.end_signal, 0) << what << "\n" << run.err;
#endif
    auto after = snapshot_of(fixture.dir.root());
    if (ended_by_the_sanitizer_runtime(run)) {
      // Its own call failed, and it ended the process on the spot, as
      // SIGKILL would, or at the exit of a run that was done: the old disc
      // or a good one, and perhaps the temporary.
      std::erase_if(after, [](const auto& entry) { return is_temporary_name(entry.first); });
      if (after.at("disc.iso") != before.at("disc.iso")) {
        expect_good_disc(fixture, what);
        after["disc.iso"] = before.at("disc.iso");
      }
    } else if (run.exit_status == 0) {
      expect_good_disc(fixture, what);
      after["disc.iso"] = before.at("disc.iso");
    } else if (run.err.starts_with("vorlin-mkdisc: ")) {
      EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << what << ": one line\n" << run.err;
    }
    EXPECT_EQ(after, before) << what << "\n" << run.err;
  }
}

INSTANTIATE_TEST_SUITE_P(Calls, MkdiscInjectedFailure, testing::ValuesIn(injected_calls),
                         [](const auto& call) { return call.param; });

// A read that fails is told with the system's reason, by the name of the
// file it failed on, and never taken for the end of the file.
struct read_error_row {
  const char* name;
  std::vector<std::string> operands;  // after -o disc.iso
  // The one file whose calls are injected, or "" for the temporary disc,
  // whose name is known only once it is made.
  std::string traced_file;
  std::string call;
  int when;  // which of its calls fails; for the temporary, its first
  std::string err;
};

// Which of the run's calls of `call` is the first made on the temporary
// disc: strace -y names each descriptor's file.
// The lines strace writes of `calls` (its -e trace= list) while vorlin-mkdisc
// makes a disc of the operands, each descriptor named by its file (-y).
std::vector<std::string> traced_lines(const std::string& calls, const std::vector<std::string>& operands) {
  fault_fixture fixture;
  const std::string trace = fixture.dir.root().string() + ".trace";
  std::vector<std::string> argv{STRACE_PROGRAM, "-f", "-y", "-o", trace, "-e", "trace=" + calls};
  const auto command = fixture.mkdisc(operands);
  argv.insert(argv.end(), command.begin(), command.end());
  test::child_setup setup;
  setup.working_dir = fixture.dir.root().string();
  setup.environment.push_back(test::without_leak_checks());
  EXPECT_EQ(test::run_program(argv, setup).exit_status, 0);
  const bytes text = test::read_file(trace);
  fs::remove(trace);
  std::istringstream in(std::string(text.begin(), text.end()));
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

int first_call_on_the_temporary(const std::string& call, const std::vector<std::string>& operands) {
  int n = 0;
  for (const std::string& line : traced_lines(call, operands)) {
    if (line.find(call + "(") == std::string::npos) continue;
    ++n;
    if (line.find("/.disc.iso.") != std::string::npos) return n;
  }
  return 0;
}

TEST(MkdiscInjectedFailure, ReadErrorsAreRefusedWithTheirReason) {
  const read_error_row rows[] = {
      {"a file of a folder operand, partway", {"game.dol", "readme.txt", "in"}, "in/big.bin", "pread64", 3,
       "vorlin-mkdisc: in/big.bin: cannot be read to its end: Input/output error; no disc was written\n"},
      {"the program", {"game.dol", "readme.txt"}, "game.dol", "read", 1,
       "vorlin-mkdisc: cannot read game.dol: Input/output error\n"},
      {"the --banner picture", {"--banner", "picture.png", "game.dol"}, "picture.png", "read", 1,
       "vorlin-mkdisc: --banner: cannot read picture.png: Input/output error\n"},
      {"the image, read back for its FST", {"game.dol"}, "", "pread64", 0,
       "vorlin-mkdisc: cannot read back the ISO 9660 image: cannot read volume descriptor 1: Input/output "
       "error\n"},
  };
  for (const read_error_row& row : rows) {
    fault_fixture fixture;
    // Its bytes are never looked at: the read fails first.
    fixture.dir.write_file("picture.png", bytes(100, 'p'));
    const auto before = snapshot_of(fixture.dir.root());
    int when = row.when;
    std::vector<std::string> options;
    if (row.traced_file.empty()) {
      when = first_call_on_the_temporary(row.call, row.operands);
      ASSERT_GT(when, 0) << row.name;
    } else {
      options = {"-P", fixture.dir.path(row.traced_file)};
    }
    options.insert(options.end(), {"-e", "inject=" + row.call + ":error=EIO:when=" + std::to_string(when)});
    const test::run_result run = fixture.run_traced(options, {}, row.operands);
    EXPECT_EQ(run.exit_status, 1) << row.name;
    EXPECT_EQ(run.err, row.err) << row.name;
    EXPECT_EQ(snapshot_of(fixture.dir.root()), before) << row.name;
  }
}

// The numbers of the calls of `call` that the check of the written disc
// makes on it: those on the temporary after it is opened again, for reading
// only, to be judged. strace counts each thread's calls on their own, so
// they are numbered among the calls of the main thread, the first one.
std::vector<int> calls_judging_the_temporary(const std::string& call) {
  std::vector<int> found;
  bool judging = false;
  int n = 0;
  std::string main_thread;
  for (const std::string& line : traced_lines("openat," + call, {"game.dol"})) {
    const std::string thread = line.substr(0, line.find(' '));
    if (main_thread.empty()) main_thread = thread;
    if (thread != main_thread) continue;
    const bool on_the_temporary = line.find("/.disc.iso.") != std::string::npos;
    if (line.find(" openat(") != std::string::npos && on_the_temporary && line.find("O_RDONLY") != std::string::npos)
      judging = true;
    if (line.find(" " + call + "(") == std::string::npos) continue;
    ++n;
    if (judging && on_the_temporary) found.push_back(n);
  }
  return found;
}

// The written disc cannot be read back for its check: the run fails with
// the system's reason and says nothing of the console, leaves no
// temporary and the old disc as it was.
TEST(MkdiscInjectedFailure, DiscThatCannotBeReadBackIsAFailureOfTheFile) {
  struct row {
    const char* name;
    std::string call;
    int which;  // of the calls that judge the temporary, from 0; -1 the last
  };
  const row rows[] = {
      {"its opening", "openat", 0},
      {"the look at what was opened", "newfstatat", 0},
      {"the seek to its end, to measure it", "lseek", 0},
      {"the read of its start", "read", 0},
      {"a read the apploader asks for", "read", 3},
      {"a seek for the apploader", "lseek", 4},
      {"the last read, after the run", "read", -1},
  };
  const std::string expected_err = "vorlin-mkdisc: cannot read back the disc to judge it: Input/output error\n";
  fault_fixture plain;
  const test::run_result good = plain.run_traced({}, {}, {"game.dol"});
  ASSERT_EQ(good.exit_status, 0) << good.err;
  // The report up to the written disc, without its last two lines.
  const std::size_t disc_line = good.out.find("Disc       : ");
  ASSERT_NE(disc_line, std::string::npos) << good.out;
  const std::string expected_out = good.out.substr(0, disc_line);
  for (const row& r : rows) {
    const std::vector<int> calls = calls_judging_the_temporary(r.call);
    ASSERT_FALSE(calls.empty()) << r.name;
    const int when = r.which < 0 ? calls.back() : calls.at(static_cast<std::size_t>(r.which));
    fault_fixture fixture;
    const auto before = snapshot_of(fixture.dir.root());
    const test::run_result run =
        fixture.run_traced({"-e", "trace=" + r.call, "-e", "inject=" + r.call + ":error=EIO:when=" + std::to_string(when)},
                           {}, {"game.dol"});
    EXPECT_EQ(run.exit_status, 1) << r.name;
    EXPECT_EQ(run.err, expected_err) << r.name;
    EXPECT_EQ(run.out, expected_out) << r.name;
    EXPECT_EQ(snapshot_of(fixture.dir.root()), before) << r.name;
  }
}

// The disc's bytes reach the disk before its rename, and the rename after
// it: a power loss leaves the old disc or the whole new one.
TEST(MkdiscInjectedFailure, SyncsTheDiscBeforeItsRenameAndTheFolderAfter) {
  fault_fixture fixture;
  const std::string trace = fixture.dir.root().string() + ".trace";
  const test::run_result run = fixture.run_traced({"-y", "-o", trace, "-e", "trace=fsync,rename"}, {}, {"game.dol"});
  ASSERT_EQ(run.exit_status, 0) << run.err;
  const bytes text = test::read_file(trace);
  fs::remove(trace);
  // Each call as "fsync FILE" or "rename FROM TO", the temporary's random
  // six letters and digits as XXXXXX.
  std::vector<std::string> calls;
  std::istringstream in(std::string(text.begin(), text.end()));
  for (std::string line; std::getline(in, line);) {
    // "PID  call(arguments) = result"
    std::string call = line.substr(line.find_first_not_of(' ', line.find(' ')));
    call = call.substr(0, call.rfind(" = "));
    if (call.starts_with("fsync(")) {
      const std::size_t from = call.find('<');
      call = "fsync " + call.substr(from + 1, call.rfind('>') - from - 1);
    } else if (call.starts_with("rename(")) {
      std::erase(call, '"');
      call = "rename " + call.substr(7, call.find(',') - 7) + " " + call.substr(call.find(", ") + 2);
      call.pop_back();
    }
    const std::size_t at = call.find(".disc.iso.");
    if (at != std::string::npos) call.replace(at + 10, 6, "XXXXXX");
    calls.push_back(call);
  }
  const std::string folder = fixture.dir.root().string();
  EXPECT_EQ(calls, (std::vector<std::string>{"fsync " + folder + "/.disc.iso.XXXXXX",
                                              "rename ./.disc.iso.XXXXXX disc.iso", "fsync " + folder}));
}

// Standard output closed, and /dev/null cannot be opened in its place: the
// run stops before any file is opened, and says why.
TEST(MkdiscInjectedFailure, ClosedStandardOutputThatCannotBeReplacedIsTold) {
  fault_fixture fixture;
  const auto before = snapshot_of(fixture.dir.root());
  test::child_setup closed;
  closed.standard_output = test::child_setup::output::closed;
  const test::run_result run =
      fixture.run_traced({"-P", "/dev/null", "-e", "inject=openat:error=EACCES"}, closed);
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err, "vorlin-mkdisc: cannot open /dev/null: Permission denied\n");
  EXPECT_EQ(snapshot_of(fixture.dir.root()), before);
}

// The temporary is removed even when the first attempt to remove it fails.
TEST(MkdiscInjectedFailure, FailedRemovalOfTheTemporaryIsTriedAgain) {
  fault_fixture fixture;
  const auto before = snapshot_of(fixture.dir.root());
  const test::run_result run = fixture.run_traced(
      {"-e", "trace=fsync,unlink", "-e", "inject=fsync:error=EIO", "-e", "inject=unlink:error=EBUSY:when=1"});
  EXPECT_EQ(run.exit_status, 1);
  EXPECT_EQ(run.err, "vorlin-mkdisc: cannot write the disc: Input/output error\n");
  EXPECT_EQ(snapshot_of(fixture.dir.root()), before);
}

// ---- Signals

struct signal_point {
  const char* call;  // the signal arrives as the run enters this call
  int when;
  const char* path;  // only calls on this path of the fixture count; nullptr: all
};

// Each while the temporary disc exists: in libisofs's own thread as it
// copies an input, the boot area written over the disc's start, its
// padding, its sync.
const signal_point signal_points[] = {
    {"pread64", 20, "in/big.bin"}, {"pwrite64", 1, nullptr}, {"ftruncate", 1, nullptr}, {"fsync", 1, nullptr}};

const int caught_signals[] = {SIGHUP,  SIGINT,  SIGQUIT,   SIGTERM, SIGUSR1, SIGUSR2, SIGALRM,
                              SIGABRT, SIGXCPU, SIGVTALRM, SIGPROF, SIGPWR,  SIGRTMIN + 3};

std::vector<std::string> inject_signal(const fault_fixture& fixture, const signal_point& point, int number) {
  std::vector<std::string> options;
  if (point.path != nullptr) options = {"-P", fixture.dir.path(point.path)};
  const std::vector<std::string> injection = {
      "-e", std::string("trace=") + point.call, "-e",
      std::string("inject=") + point.call + ":signal=" + std::to_string(number) + ":when=" + std::to_string(point.when)};
  options.insert(options.end(), injection.begin(), injection.end());
  return options;
}

TEST(MkdiscSignals, EachCatchableTerminatingSignalRemovesTheTemporary) {
  for (const int number : caught_signals) {
    for (const signal_point& point : signal_points) {
      fault_fixture fixture;
      const auto before = snapshot_of(fixture.dir.root());
      const test::run_result run = fixture.run_traced(inject_signal(fixture, point, number));
      const std::string what = std::string(strsignal(number)) + " at " + point.call;
      EXPECT_EQ(run.end_signal, number) << what << "\n" << run.err;
      EXPECT_EQ(snapshot_of(fixture.dir.root()), before) << what;
    }
  }
}

// SIGKILL cannot be caught: the hidden temporary stays, the old disc stays
// as it was.
TEST(MkdiscSignals, SigkillLeavesTheHiddenTemporaryAndTheOldDisc) {
  for (const signal_point& point : signal_points) {
    fault_fixture fixture;
    const auto before = snapshot_of(fixture.dir.root());
    const test::run_result run = fixture.run_traced(inject_signal(fixture, point, SIGKILL));
    EXPECT_EQ(run.end_signal, SIGKILL) << point.call;
    auto after = snapshot_of(fixture.dir.root());
    // Left here, it shows that each point lies while the temporary exists.
    EXPECT_EQ(std::erase_if(after, [](const auto& entry) { return is_temporary_name(entry.first); }), 1u)
        << point.call;
    EXPECT_EQ(after, before) << point.call;
  }
}

// Started with SIGHUP and SIGINT ignored (nohup, a background job), the run
// keeps ignoring them and makes its disc.
TEST(MkdiscSignals, SignalsInheritedAsIgnoredStayIgnored) {
  for (const int number : {SIGHUP, SIGINT}) {
    fault_fixture fixture;
    test::child_setup ignoring;
    ignoring.ignored_signals = {SIGHUP, SIGINT};
    const test::run_result run = fixture.run_traced(inject_signal(fixture, {"fsync", 1, nullptr}, number), ignoring);
    EXPECT_EQ(run.exit_status, 0) << strsignal(number) << "\n" << run.err;
    EXPECT_EQ(run.end_signal, 0);
    expect_good_disc(fixture, strsignal(number));
  }
}

// A file of a MiB and more is read in blocks: a block that cannot be read
// is told as a sector is, and a signal between two blocks removes the
// temporary.
TEST(MkdiscInjectedFailure, LargeFileReadInBlocksIsRefusedOrStoppedCleanly) {
  const auto with_large_file = [](fault_fixture& fixture) {
    bytes large(3u << 20);
    for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<std::uint8_t>(i * 13 + (i >> 20));
    fixture.dir.write_file("in/large.bin", large);
  };
  {
    fault_fixture fixture;
    with_large_file(fixture);
    const auto before = snapshot_of(fixture.dir.root());
    const test::run_result run =
        fixture.run_traced({"-P", fixture.dir.path("in/large.bin"), "-e", "inject=pread64:error=EIO:when=2"});
    EXPECT_EQ(run.exit_status, 1);
    EXPECT_EQ(run.err, "vorlin-mkdisc: in/large.bin: cannot be read to its end: Input/output error; no disc was written\n");
    EXPECT_EQ(snapshot_of(fixture.dir.root()), before);
  }
  for (const int number : {SIGINT, SIGTERM}) {
    fault_fixture fixture;
    with_large_file(fixture);
    const auto before = snapshot_of(fixture.dir.root());
    const test::run_result run =
        fixture.run_traced(inject_signal(fixture, {"pread64", 2, "in/large.bin"}, number));
    EXPECT_EQ(run.end_signal, number) << strsignal(number) << "\n" << run.err;
    EXPECT_EQ(snapshot_of(fixture.dir.root()), before) << strsignal(number);
  }
}

}  // namespace
}  // namespace vorlin
