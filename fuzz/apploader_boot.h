#pragma once
// The apploader in the emulated boot ROM on discs whose El Torito fields and
// DOL header are fuzzed. The fuzz input is laid over a disc patched by the
// real patcher: its first 0x60 bytes become the start of the boot record,
// the next 0x40 the catalog's two entries (wherever the boot record points),
// the next 0x100 the DOL header (wherever the catalog points), except where
// that would be inside the first 32 KiB, the boot header image. A shorter
// input leaves the rest of the disc as patched.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "bootsim/boot_rom.h"

namespace vorlin::fuzz {

inline constexpr std::size_t boot_record_bytes = 0x60;
inline constexpr std::size_t catalog_bytes = 0x40;
inline constexpr std::size_t dol_header_bytes = 0x100;
inline constexpr std::size_t apploader_input_size = boot_record_bytes + catalog_bytes + dol_header_bytes;

// The patched disc that inputs are laid over, and the input that leaves it
// as it is.
const std::vector<std::uint8_t>& base_disc();
std::vector<std::uint8_t> base_input();

// The disc for an input.
std::vector<std::uint8_t> disc_for_input(std::span<const std::uint8_t> input);
// The same disc, in one buffer that every call reuses, as a fuzz target
// that makes a disc per input wants it; it changes with the next call.
const std::vector<std::uint8_t>& disc_in_place_for_input(std::span<const std::uint8_t> input);

// Boots the disc in the emulated boot ROM, on the one machine that serves
// every input (reset for each); the run's memory lasts until the next call.
boot_run boot_disc(const std::vector<std::uint8_t>& disc);
// The same boot on a machine of its own, made for it.
boot_run boot_disc_on_a_new_machine(const std::vector<std::uint8_t>& disc);
// The boot with the machine's shortcuts and without them, with the budget
// given: empty when they did the same, else the first difference.
std::string shortcut_difference_on_disc(const std::vector<std::uint8_t>& disc, std::uint64_t budget);

// Empty when the run kept to the rules: either the console was stopped
// (the rumble motor switched on, then the halt), or it started the DOL's
// entry point inside a text segment after reading every segment of non-zero
// length once; and in every case each request was whole 32-byte blocks and
// every byte that a read or the apploader wrote lies where something may be
// written. Otherwise what was broken.
std::string apploader_boot_violation(const std::vector<std::uint8_t>& disc, const boot_run& run);

// The differential property: wherever the apploader gets as far as judging
// the DOL header (its El Torito tests pass), the host's judgement of that
// header, dol_boot_refusal with the catalog's count times 512 as vorlin -f
// runs it, agrees with the emulated apploader's: the same stop text, or no
// refusal and a started program. Empty when they agree; otherwise both
// verdicts.
std::string host_verdict_disagreement(const std::vector<std::uint8_t>& disc, const boot_run& run);

}  // namespace vorlin::fuzz

namespace vorlin::fuzz {

// Inputs that boot, and inputs with each kind of header the apploader must
// refuse: segments or a BSS that reach past 0x81200000, segments at address
// 0, one for each of the boot-time tests' texts, broken El Torito entries.
std::vector<std::vector<std::uint8_t>> apploader_boot_seeds();

// The base input with the DOL header as an authoring tool's -boot-info-table
// rewrites it.
std::vector<std::uint8_t> boot_info_table_input();

}  // namespace vorlin::fuzz
