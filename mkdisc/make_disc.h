#pragma once
// The vorlin-mkdisc job: from a program (DOL or ELF) and the user's files to
// a judged console disc with its own identity, made atomically: the disc is
// written to a temporary file beside the target and renamed onto it only
// when the console would start the program from it.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "disc/console_disc.h"
#include "mkdisc/identity_options.h"

namespace vorlin {

struct mkdisc_options {
  std::string output;
  std::string program;
  std::vector<std::string> paths;
  identity_choice identity;
  // SOURCE_DATE_EPOCH, when it is set: no time on the disc is later, and
  // the volume's dates are this one.
  std::optional<std::int64_t> source_date_epoch;
  std::int64_t disc_size = console_disc_size;  // tests make smaller discs
  // Whether the progress line is shown on `err` (main: when it is a
  // terminal), and the ISO image's size from which it is.
  bool show_progress = false;
  std::uint64_t progress_from = 64 * 1024 * 1024;
};

// Exit statuses.
inline constexpr int mkdisc_done = 0;       // the console would start the program
inline constexpr int mkdisc_refused = 1;    // nothing was left under the target's name
inline constexpr int mkdisc_usage_error = 2;

// Findings and the verdict go to `out`, each failure as one line
// "vorlin-mkdisc: ..." to `err`.
int make_disc(const mkdisc_options& options, std::FILE* out, std::FILE* err);

}  // namespace vorlin
