#pragma once
// The vorlin-mkdisc job: from a program (DOL or ELF) and the user's files to
// a judged console disc with its own identity, made atomically: the disc is
// written to a temporary file beside the target and renamed onto it only
// when the console would start the program from it.

#include <cstdio>

#include "mkdisc/mkdisc_options.h"

namespace vorlin {

// Exit statuses.
inline constexpr int mkdisc_done = 0;       // the console would start the program
inline constexpr int mkdisc_refused = 1;    // nothing was left under the target's name
inline constexpr int mkdisc_usage_error = 2;

// Findings and the verdict go to `out`, each failure as one line
// "vorlin-mkdisc: ..." to `err`.
int make_disc(const mkdisc_options& options, std::FILE* out, std::FILE* err);

}  // namespace vorlin
