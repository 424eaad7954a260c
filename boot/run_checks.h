#pragma once
// The checks of a finished run against the disc it ran: every read aligned
// and inside main memory, each segment read to its address with the disc's
// bytes, the BSS cleared, an instruction at the entry point, and what the
// boot ROM could not read told as the console's drive would fail it.

#include <cstdint>
#include <optional>
#include <string>

#include "boot/judge.h"
#include "boot/zeroed_program.h"
#include "bootsim/boot_rom.h"
#include "bootsim/disc_reader.h"

namespace vorlin {

bool inside_memory(std::uint32_t address, std::uint32_t length);

// Faults of the reads' addresses and lengths.
void check_reads(judgement& j, const boot_run& run);

// The segments and the BSS of the DOL the run loaded, with their faults and warnings.
void check_segments(judgement& j, disc_reader& disc, const boot_run& run, const dol_on_disc& dol);

// Why the console could not perform the read that ended a failed run, if
// it could not.
std::optional<std::string> impossible_read(const boot_run& run, std::uint64_t disc_size);

// A started program whose first instruction the processor cannot run.
std::optional<entry_instruction_stop> entry_instruction_check(const boot_run& run);

}  // namespace vorlin
