#pragma once
// A stream for the lines of checks that are run to decide, not to be shown:
// on a disc patched before, the job checks what the console boots it by and
// says only "already" when all is well. The lines go to the null device.

#include <cstdio>

namespace vorlin {

class unshown_output {
 public:
  unshown_output();
  ~unshown_output();
  unshown_output(const unshown_output&) = delete;
  unshown_output& operator=(const unshown_output&) = delete;

  // The null device, or a temporary file where it cannot be opened; only
  // where neither can be had, `shown`, so that the checks still run.
  std::FILE* stream_or(std::FILE* shown) const { return stream_ != nullptr ? stream_ : shown; }

 private:
  std::FILE* stream_ = nullptr;
};

}  // namespace vorlin
