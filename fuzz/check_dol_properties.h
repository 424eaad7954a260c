#pragma once
// What the DOL boot check must have done with a file: the whole report it
// must print, worked out from the file's bytes on their own, and its result.

#include <cstdint>
#include <span>
#include <string>

#include "fuzz/job_run.h"

namespace vorlin::fuzz {

// Empty when the run printed exactly the expected report, returned the
// result that goes with it (1 exactly when a verdict was printed) and left
// the file as it was; otherwise what differs.
std::string check_dol_violation(std::span<const std::uint8_t> file, const job_run& run);

}  // namespace vorlin::fuzz
