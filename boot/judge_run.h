#pragma once
// One run of a disc's apploader in the emulated boot ROM, and the verdict
// it gives once the run's reads, the DOL it loaded and the instruction at
// its entry point are checked.

#include "boot/judge.h"
#include "bootsim/disc_reader.h"

namespace vorlin {

// Fills in the run, the DOL it found, the checks' faults and warnings, the
// verdict and its reason.
void judge_run(judgement& j, disc_reader& disc);

}  // namespace vorlin
