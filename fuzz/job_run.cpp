/*
 * Runs a job on a scratch copy of the input and records its path, output, result and the file
 * afterwards. Both runners write the file, run the job with its output captured, and only then
 * read the file back. Each run rewrites its job's one path, so runs of the same job within a
 * process must not overlap.
 */
#include "fuzz/job_run.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <utility>

#include "base/whole_file.h"
#include "dol/check_dol.h"
#include "tests/support/capture_output.h"

namespace vorlin::fuzz {

namespace {

void write_whole_file(const std::string& path, std::span<const std::uint8_t> bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // A failed open leaves the stream in a failed state too, so this one test covers both opening
  // and writing.
  if (!file) throw std::runtime_error("cannot write " + path);
}

// What the job left of the file; nothing when it is gone.
std::vector<std::uint8_t> read_whole_file(const std::string& path) {
  // A missing file reads as empty, so comparing it with a non-empty input shows a difference.
  return read_entire_file(path).value_or(std::vector<std::uint8_t>{});
}

// Removes the scratch files when the process ends.
struct scratch_files {
  std::vector<std::string> paths;
  ~scratch_files() {
    // The overload taking an error code is used because an exception leaving a destructor would
    // end the process.
    std::error_code ignored;
    for (const auto& path : paths) std::filesystem::remove(path, ignored);
  }
};

}  // namespace

std::string scratch_path(const char* name) {
  // Built on the first call and destroyed at normal process exit, which is when the files are
  // removed.
  static scratch_files files;
  const std::filesystem::path shared_memory = "/dev/shm";
  const std::filesystem::path dir = access(shared_memory.c_str(), W_OK) == 0
                                        ? shared_memory
                                        : std::filesystem::temp_directory_path();
  // The process id keeps fuzzers running side by side off each other's files.
  const std::string path =
      (dir / ("vorlin-fuzz-" + std::to_string(getpid()) + "-" + name)).string();
  // Every run asks for its path again, so without this test the list would grow by one entry a
  // run.
  if (std::find(files.paths.begin(), files.paths.end(), path) == files.paths.end())
    files.paths.push_back(path);
  return path;
}

job_run run_check_dol(std::span<const std::uint8_t> file) {
  job_run run;
  run.path = scratch_path("check.dol");
  write_whole_file(run.path, file);
  auto printed = test::capture_output([&](std::FILE* out) { return check_dol(run.path.c_str(), out); });
  run.result = printed.result;
  run.out = std::move(printed.out);
  run.file_after = read_whole_file(run.path);
  return run;
}

job_run run_patch_iso(std::span<const std::uint8_t> image, const patch_options& options) {
  job_run run;
  run.path = scratch_path("patch.iso");
  write_whole_file(run.path, image);
  auto printed =
      test::capture_output([&](std::FILE* out) { return patch_iso(run.path.c_str(), out, options); });
  run.result = printed.result;
  run.out = std::move(printed.out);
  run.file_after = read_whole_file(run.path);
  return run;
}

}  // namespace vorlin::fuzz
