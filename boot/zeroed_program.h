#pragma once
// A program that is no longer on its disc: copies and conversions that keep
// only what a disc's FST names leave zeros where the rest was, and the
// apploader loads those zeros as faithfully as it loads code. These checks
// look at the bytes that a run loaded and tell what a console would make
// of them.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "disc/dol_header.h"

namespace vorlin {

// The word 0 is no instruction of the processor: a program whose first
// instruction it is would be started and stop at once.
struct entry_instruction_stop {
  std::string fault;   // for the Fault line
  std::string reason;  // for the verdict, after "The console would stop: "
};
std::optional<entry_instruction_stop> zero_entry_instruction(std::uint32_t entry, std::uint32_t instruction);

// A run of zero bytes at least this long is not code: compilers put no such
// gap into a text segment, and linkers pad sections far less. The disc
// tools lose whole blocks of at least this size, too.
inline constexpr std::uint32_t long_zero_run = 0x8000;

// A warning for a text segment whose bytes are all zero or hold a run of at
// least long_zero_run zero bytes, or for a data segment of at least
// long_zero_run bytes that are all zero; `bytes` are the segment's, as
// loaded at its address. A short data segment of zeros is common in real
// programs (a 4-byte .jcr list end, an .sdata of variables set to 0 that
// were kept out of the BSS), and data may hold long runs of zeros.
std::optional<std::string> zeroed_segment_warning(const dol_segment& segment, std::span<const std::uint8_t> bytes);

}  // namespace vorlin
