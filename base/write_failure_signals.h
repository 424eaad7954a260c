#pragma once
// A write past a file size limit raises SIGXFSZ, and a write to a pipe whose
// reader has gone raises SIGPIPE; either signal ends the process on the spot,
// between two writes of the patch job, with no message and nothing put back.
// Ignored, each turns into a write that fails (EFBIG, EPIPE), which the job's
// own checks report and undo like a full disk. A failed write to standard
// output goes unreported: the job on the image still runs to its end.

#if !defined(_WIN32)
#include <csignal>
#endif

namespace vorlin {

inline void let_write_failures_reach_the_checks() {
#if !defined(_WIN32)
  std::signal(SIGXFSZ, SIG_IGN);
  std::signal(SIGPIPE, SIG_IGN);
#endif
}

}  // namespace vorlin
