#pragma once
// The second step of vorlin-mkdisc: the planned disc written into its
// temporary file. The ISO 9660 image first, then the FST of its files
// behind it, the boot area over its first sixteen sectors, and the disc
// padded to its full size; then the file is flushed and closed.

#include <cstdint>
#include <cstdio>
#include <string>

#include "mkdisc/disc_plan.h"
#include "mkdisc/mkdisc_options.h"
#include "mkdisc/temporary_disc.h"

namespace vorlin {

// Empty text on success, with the disc's size in `disc_bytes`; otherwise the
// one message that says what failed. The plan's inputs are handed to the
// image writer and its boot area gets the FST's place. Names that the FST
// cannot hold are told on `out`; the progress line, when the options ask
// for it, on `progress_to`.
std::string write_disc(const mkdisc_options& options, disc_plan& plan, temporary_disc& disc, std::FILE* out,
                       std::FILE* progress_to, std::int64_t& disc_bytes);

}  // namespace vorlin
