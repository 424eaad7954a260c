#pragma once
// Runs a job in this process with its standard output (and, for a job that
// takes one, its error stream) going to streams of its own, and hands back
// what the job printed, whole. The one way the tests (and the fuzz targets)
// capture a job's output.

#include <cstdio>
#include <functional>
#include <string>

namespace vorlin::test {

struct captured_run {
  int result = -1;  // what the job returned
  std::string out;  // everything it printed
  std::string err;  // everything it printed to its error stream, if it has one
};

// Where the C library can keep a stream in memory it does; elsewhere (the
// Windows build) the stream is a file in a temporary folder of this call's
// own, so that test programs running side by side never share a name, as
// the C library's tmpfile() names can.
captured_run capture_output(const std::function<int(std::FILE* out)>& job);

// The same for a job that prints to an output and an error stream.
captured_run capture_output_and_errors(const std::function<int(std::FILE* out, std::FILE* err)>& job);

}  // namespace vorlin::test
