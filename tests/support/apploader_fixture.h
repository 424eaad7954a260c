#pragma once
// What the tests of the real apploader share: its linked program (for
// symbols), its body, discs patched by the real patcher, and boot runs with
// the stop routine known.

#include <cstdint>
#include <string>
#include <vector>

#include "bootsim/boot_rom.h"
#include "bootsim/elf_symbols.h"
#include "tests/support/dol_builder.h"
#include "tests/support/iso_builder.h"

namespace vorlin::test {

const elf_symbols& apploader_symbols();
std::vector<std::uint8_t> apploader_body();

// Padded disc size of the patched test images: small, a whole number of sectors.
inline constexpr std::int64_t test_disc_size = 0x100000;

// Builds the El Torito image, patches it in place with patch_iso and returns
// the patched disc. Fails the test (and returns empty) when the patch fails.
std::vector<std::uint8_t> patched_disc(const iso_spec& spec);

// The DOL's header followed by zero bytes up to `file_size`: for headers
// whose segments need not (or cannot) hold bytes, like those the boot-time
// check refuses.
std::vector<std::uint8_t> header_only_dol(const dol_spec& spec, std::uint32_t file_size);

// Runs the emulated boot ROM on the disc, with fatal_stop's address from the
// linked program so that a stop's text is known even without a report routine.
// Fails the test when a request's address or length is not a multiple of 32.
boot_run boot(const std::vector<std::uint8_t>& disc, bool with_report_routine = true,
              std::uint8_t memory_fill = 0);

}  // namespace vorlin::test
