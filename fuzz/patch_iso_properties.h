#pragma once
// What the ISO patch job must have done with an image, worked out from the
// image's bytes on their own: refused it and left every byte as it was, or
// patched it and changed exactly the system area, the catalog's sector count
// and the padding.

#include <cstdint>
#include <span>
#include <string>

#include "fuzz/job_run.h"
#include "iso/patch_iso.h"

namespace vorlin::fuzz {

// Empty when the run kept to the rules; otherwise what it broke.
std::string patch_iso_violation(std::span<const std::uint8_t> image, const patch_options& options,
                                const job_run& run);

// The fuzz input is one byte of options followed by the image. The options
// byte chooses a small disc size (so that a run writes kilobytes, not a
// console disc) and whether the padding may be allocated.
patch_options options_from_byte(std::uint8_t byte);

}  // namespace vorlin::fuzz
