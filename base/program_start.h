#pragma once
// How each of the GNU-style programs (vorlin-boot, vorlin-mkdisc,
// vorlin-banner-png) starts and how it writes what it has to say, so that
// the three agree: a closed standard stream is opened on /dev/null before
// any file is, and a write that fails (a full disk, a pipe whose reader has
// gone, a file size limit) is a failure the program reports on standard
// error and in its exit status, never a signal that ends it unheard.

#include <string_view>

namespace vorlin {

// The exit status of a program that could not do its job on a file.
inline constexpr int failure_status = 1;

// Called first thing in main. False after "NAME: REASON" on standard error
// when a closed standard stream cannot be opened on /dev/null: the run must
// not go on, since the first file it opened would take that stream's number.
bool start_program(const char* program_name);

// Writes `text` to standard output and flushes it. False after
// "NAME: cannot write to standard output: REASON" on standard error when
// any of it, or of what was written before, did not go out.
bool print_to_standard_output(const char* program_name, std::string_view text);

// The same for what was written to standard output already.
bool standard_output_went_out(const char* program_name);

}  // namespace vorlin
