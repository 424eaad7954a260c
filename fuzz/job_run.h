#pragma once
// Runs one of the two jobs on bytes written to a scratch file and gives back
// what it printed, its result and the file as the job left it. Shared by the
// fuzz targets and by the regression tests that replay their findings.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "iso/patch_iso.h"

namespace vorlin::fuzz {

struct job_run {
  std::string path;
  std::string out;
  int result = -1;
  std::vector<std::uint8_t> file_after;
};

// The scratch file lives in shared memory where there is some (so a run does
// not touch a disk), and is reused by every run of one process.
std::string scratch_path(const char* name);

job_run run_check_dol(std::span<const std::uint8_t> file);
job_run run_patch_iso(std::span<const std::uint8_t> image, const patch_options& options);

}  // namespace vorlin::fuzz
