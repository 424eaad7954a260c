#include "tests/support/process.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#if defined(_WIN32)
#include <windows.h>

#include "base/windows_utf16.h"
#else
#include <fcntl.h>
#include <grp.h>
#include <sys/wait.h>

#include <cerrno>
#include <csignal>
#include <unistd.h>
#endif

#include "tests/support/temp_dir.h"

namespace vorlin::test {

namespace {

std::string read_text(const std::string& path) {
  // A file that cannot be opened reads as an empty string, with no error.
  std::ifstream in(path_from_utf8(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

#if defined(_WIN32)

// A Windows program gets one command line and splits it itself; this quotes
// each argument so that the C runtime's splitting gives it back unchanged.
std::string quote_argument(const std::string& argument) {
  // An empty argument must be quoted, or it would vanish from the command line. One with
  // backslashes but no blanks or quotes passes unchanged, since those backslashes are literal.
  if (!argument.empty() && argument.find_first_of(" \t\n\v\"") == std::string::npos)
    return argument;
  std::string quoted = "\"";
  std::size_t backslashes = 0;
  for (const char c : argument) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    // Backslashes count double only in front of a quote.
    quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    quoted += c;
  }
  // The closing quote follows these backslashes, so they are doubled too: `a b\` becomes `"a
  // b\\"`. Inside the loop, a backslash and a quote become three backslashes and a quote.
  quoted.append(2 * backslashes, '\\');
  quoted += '"';
  return quoted;
}

// Arguments and paths are UTF-8; the wide calls pass every letter on.
std::wstring wide(const std::string& text) {
  const std::optional<std::wstring> converted = utf16_from_utf8(text);
  if (!converted) throw std::runtime_error("not UTF-8: " + text);
  return *converted;
}

HANDLE open_for_child(const std::string& path, bool for_writing) {
  // A handle reaches the child only if it is marked inheritable here and the process is created
  // with inheritance on.
  SECURITY_ATTRIBUTES inherit{};
  inherit.nLength = sizeof inherit;
  inherit.bInheritHandle = TRUE;
  return CreateFileW(wide(path).c_str(), for_writing ? GENERIC_WRITE : GENERIC_READ,
                     FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                     for_writing ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// The C runtime writes a line break to a text stream as CR LF; the tests
// compare texts with plain LF line breaks.
std::string without_carriage_returns(const std::string& text) {
  std::string plain;
  plain.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Only the CR directly before an LF is dropped: CR CR LF becomes CR LF, and a lone CR stays.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    plain += text[i];
  }
  return plain;
}

int run_and_wait(const std::vector<std::string>& argv, const std::string& out_path,
                 const std::string& err_path) {
  std::string command_line;
  for (const auto& arg : argv) {
    if (!command_line.empty()) command_line += ' ';
    command_line += quote_argument(arg);
  }
  const HANDLE out = open_for_child(out_path, true);
  const HANDLE err = open_for_child(err_path, true);
  const HANDLE in = open_for_child("NUL", false);
  if (out == INVALID_HANDLE_VALUE || err == INVALID_HANDLE_VALUE || in == INVALID_HANDLE_VALUE)
    throw std::runtime_error("cannot open the child's standard streams");

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process{};
  const std::wstring program = wide(argv[0]);
  // CreateProcessW may write to the command line's buffer, so it gets a string that can be
  // modified.
  std::wstring wide_command_line = wide(command_line);
  const BOOL started = CreateProcessW(program.c_str(), wide_command_line.data(), nullptr, nullptr, TRUE,
                                      0, nullptr, nullptr, &startup, &process);
  // The child has its own inherited copies by now, so the parent's can go whether or not the start
  // succeeded.
  CloseHandle(in);
  CloseHandle(out);
  CloseHandle(err);
  if (!started) throw std::runtime_error("cannot start " + argv[0]);

  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 0;
  const BOOL have_code = GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  // Exception codes (0xC0000005 and the like) are how a crashed program ends.
  if (!have_code || code >= 0xC0000000u) return -1;
  return static_cast<int>(code);
}

#else

// Standard output as the setup asks: the capture file, closed, a pipe
// whose reading end is closed already, or /dev/full, where every write
// fails with ENOSPC.
bool set_up_standard_output(child_setup::output how, int capture) {
  switch (how) {
    case child_setup::output::captured:
      // dup2 returns the new descriptor, so 1 means success.
      return dup2(capture, 1) == 1;
    case child_setup::output::closed:
      // EBADF means that descriptor 1 was closed already, which is the state asked for.
      return close(1) == 0 || errno == EBADF;
    case child_setup::output::reader_gone: {
      int ends[2];
      // The pipe is made in the child, after the fork, so no other process holds its reading end.
      // Once that is closed, a write raises SIGPIPE, or fails with EPIPE where the signal is
      // ignored.
      if (pipe(ends) != 0) return false;
      close(ends[0]);
      return dup2(ends[1], 1) == 1;
    }
    case child_setup::output::full_disk: {
      const int full = open("/dev/full", O_WRONLY);
      return full >= 0 && dup2(full, 1) == 1;
    }
  }
  return false;
}

int run_and_wait(const std::vector<std::string>& argv, const std::string& out_path,
                 const std::string& err_path, const child_setup& setup, int& end_signal) {
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  std::fflush(nullptr);
  const pid_t child = fork();
  if (child < 0) throw std::runtime_error("fork failed");
  if (child == 0) {
    // The capture files are opened before the folder and the user change, so relative paths still
    // start from the test's folder and the test's own rights apply.
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const int err = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const int in = open("/dev/null", O_RDONLY);
    // Failed setup steps leave with 126 and a failed execv with 127; the parent reports both as
    // ordinary exit statuses. _exit skips the exit handlers and stream buffers copied from the
    // test process.
    if (out < 0 || err < 0 || in < 0) _exit(126);
    dup2(in, 0);
    dup2(err, 2);
    if (!set_up_standard_output(setup.standard_output, out)) _exit(126);
    // A descriptor numbered 0 to 2 is itself a standard stream and must stay open.
    if (out > 2) close(out);
    if (err > 2) close(err);
    if (in > 2) close(in);
    // Ignored signals stay ignored across execv, whereas handlers would be reset.
    for (int number : setup.ignored_signals) signal(number, SIG_IGN);
    // putenv keeps the pointer, not a copy; the strings in `setup` last until execv.
    for (const std::string& variable : setup.environment) putenv(const_cast<char*>(variable.c_str()));
    if (!setup.working_dir.empty() && chdir(setup.working_dir.c_str()) != 0) _exit(126);
    // Groups go first and the user last, because after setuid the process no longer has the right
    // to change its groups. When the test does not run as root, the request has no effect.
    if (setup.as_nobody && geteuid() == 0 && (setgroups(0, nullptr) != 0 || setgid(65534) != 0 || setuid(65534) != 0))
      _exit(126);
    execv(args[0], args.data());
    _exit(127);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) throw std::runtime_error("waitpid failed");
  // A child killed by SIGKILL gives `end_signal` 9 and returns -1; one that exits with 3 gives 0
  // and returns 3.
  end_signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int run_and_wait(const std::vector<std::string>& argv, const std::string& out_path,
                 const std::string& err_path) {
  int end_signal = 0;
  return run_and_wait(argv, out_path, err_path, child_setup{}, end_signal);
}

#endif

}  // namespace

run_result run_program(const std::vector<std::string>& argv) {
  temp_dir capture;
  const std::string out_path = capture.path("stdout");
  const std::string err_path = capture.path("stderr");

  run_result result;
  result.exit_status = run_and_wait(argv, out_path, err_path);
  result.out = read_text(out_path);
  result.err = read_text(err_path);
#if defined(_WIN32)
  result.out = without_carriage_returns(result.out);
  result.err = without_carriage_returns(result.err);
#endif
  return result;
}

#if !defined(_WIN32)
run_result run_program(const std::vector<std::string>& argv, const child_setup& setup) {
  temp_dir capture;
  // A child that runs as another user writes its streams here too.
  if (setup.as_nobody) std::filesystem::permissions(capture.root(), std::filesystem::perms::all);
  const std::string out_path = capture.path("stdout");
  const std::string err_path = capture.path("stderr");
  run_result result;
  result.exit_status = run_and_wait(argv, out_path, err_path, setup, result.end_signal);
  result.out = read_text(out_path);
  result.err = read_text(err_path);
  return result;
}

std::string environment_without_leak_checks() {
  const char* options = std::getenv("ASAN_OPTIONS");
  return std::string("ASAN_OPTIONS=") + (options != nullptr && *options != '\0' ? std::string(options) + ":" : "") +
         "detect_leaks=0";
}
#endif

}  // namespace vorlin::test
