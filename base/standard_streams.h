#pragma once
// Descriptors 0, 1 and 2 as the run needs them. A program started with one
// of them closed would give that number to the first file it opens, and the
// report meant for standard output would then be written into the disc; so
// each closed one is opened on /dev/null before any file is.

#include <cstdio>
#include <string>

namespace vorlin {

// Empty when all three are open; otherwise the message that says why a
// closed one could not be opened, and the run must not go on.
std::string open_closed_standard_streams();

// Flushes `out`. Empty when everything written to it so far went out;
// otherwise the message that says why not.
std::string report_failure(std::FILE* out);

}  // namespace vorlin
