#include "mkdisc/run_signals.h"

#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>

#include "base/write_failure_signals.h"

namespace vorlin {

namespace {

// Linux's terminating signals that a process may catch (SIGKILL cannot be),
// SIGPIPE and SIGXFSZ apart; the real-time signals are added in the loop
// below.
constexpr int terminating_signals[] = {
    SIGHUP,  SIGINT,  SIGQUIT,   SIGILL,    SIGTRAP, SIGABRT, SIGBUS,  SIGFPE,  SIGUSR1, SIGSEGV,
    SIGUSR2, SIGALRM, SIGTERM,   SIGSTKFLT, SIGXCPU, SIGVTALRM, SIGPROF, SIGPOLL, SIGPWR, SIGSYS,
};

// Read by the handler, which may do no more than unlink and re-raise.
char pending_path[PATH_MAX] = {};

sigset_t caught_set;

void remove_pending_and_end(int signal_number) {
  if (pending_path[0] != '\0') ::unlink(pending_path);
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  ::sigaction(signal_number, &default_action, nullptr);
  // Still blocked inside the handler: it ends the process on return.
  ::raise(signal_number);
}

void catch_unless_set_otherwise(int signal_number) {
  struct sigaction old_action {};
  if (::sigaction(signal_number, nullptr, &old_action) != 0) return;
  const bool plain_default = (old_action.sa_flags & SA_SIGINFO) == 0 && old_action.sa_handler == SIG_DFL;
  if (!plain_default) return;
  struct sigaction action {};
  action.sa_handler = remove_pending_and_end;
  sigfillset(&action.sa_mask);
  if (::sigaction(signal_number, &action, nullptr) == 0) sigaddset(&caught_set, signal_number);
}

}  // namespace

void set_up_run_signals() {
  let_write_failures_reach_the_checks();  // SIGPIPE and SIGXFSZ, as vorlin's jobs have them
  sigemptyset(&caught_set);
  for (int signal_number : terminating_signals) catch_unless_set_otherwise(signal_number);
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number)
    catch_unless_set_otherwise(signal_number);
}

bool set_pending_file(const char* path) {
  if (path == nullptr) {
    pending_path[0] = '\0';
    return true;
  }
  const std::size_t length = std::strlen(path);
  if (length >= sizeof pending_path) return false;
  std::memcpy(pending_path, path, length + 1);
  return true;
}

caught_signals_blocked::caught_signals_blocked() { ::pthread_sigmask(SIG_BLOCK, &caught_set, nullptr); }
caught_signals_blocked::~caught_signals_blocked() { ::pthread_sigmask(SIG_UNBLOCK, &caught_set, nullptr); }

}  // namespace vorlin
