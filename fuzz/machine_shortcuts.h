#pragma once
// The emulated boot ROM with its shortcuts and without them, on discs whose
// apploader is the fuzz input itself: the input's bytes are the body that
// the boot ROM loads at 0x81200000 and enters at its first word. Any
// difference between the two runs (verdict, faults, reads, register writes,
// cache records or a byte of memory) is a shortcut that changed what a run
// does.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "bootsim/boot_rom.h"

namespace vorlin::fuzz {

// The longest body that fits between the apploader header and the disc's
// payload.
inline constexpr std::size_t max_hand_apploader_size = 0x5BA0;

// The disc for an input; a longer input is cut to max_hand_apploader_size.
std::vector<std::uint8_t> disc_for_apploader(std::span<const std::uint8_t> input);

// Boots it with the shortcuts on or off, with a small budget.
boot_run boot_with_shortcuts(const std::vector<std::uint8_t>& disc, bool shortcuts);

// Empty when the two runs did the same; otherwise the first difference.
std::string run_difference(const boot_run& with, const boot_run& without);

// Both runs of an input, compared.
std::string shortcut_difference(std::span<const std::uint8_t> input);

// Apploaders that rewrite their own cache loops and time base reads, run
// those loops over all of memory, spin, wait on the time base and write the
// decrementer and the time base.
std::vector<std::vector<std::uint8_t>> machine_shortcut_seeds();

}  // namespace vorlin::fuzz
