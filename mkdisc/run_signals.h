#pragma once
// The signals of a vorlin-mkdisc run. A write that fails is told, so the two
// signals a failing write raises are ignored: SIGPIPE (a reader that went
// away) and SIGXFSZ (a file size limit) become EPIPE and EFBIG. Every other
// signal whose default is to end the process, and that can be caught, first
// removes the temporary disc, then ends the process as the signal would
// have. A signal that the run inherited as ignored (nohup, a background
// job) stays ignored, and one with a handler already (a sanitizer's) keeps
// it.

namespace vorlin {

void set_up_run_signals();

// The one file that a terminating signal removes; nullptr for none. The path
// is copied into a fixed buffer that the handler reads; false when it does
// not fit there.
bool set_pending_file(const char* path);

// Holds back the caught signals while it lives, so that a file and the
// record of it as pending are made, renamed or removed together.
class caught_signals_blocked {
 public:
  caught_signals_blocked();
  ~caught_signals_blocked();
  caught_signals_blocked(const caught_signals_blocked&) = delete;
  caught_signals_blocked& operator=(const caught_signals_blocked&) = delete;
};

}  // namespace vorlin
