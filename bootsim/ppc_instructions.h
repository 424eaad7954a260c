#pragma once
// Decoding of the few instruction words the emulated machine treats itself:
// the cache-block and barrier instructions it records, and the accesses to
// the time base and the decrementer, which the engine cannot run (they take
// the host process down) and the machine runs in its place.

#include <cstdint>
#include <optional>

namespace vorlin {

enum class cache_op_kind { dcbf, dcbi, dcbst, dcbz, icbi, sync, isync };
const char* cache_op_name(cache_op_kind kind);

// dcbf, dcbi, dcbst, dcbz, icbi, sync or isync; nothing for any other word.
std::optional<cache_op_kind> cache_kind_of(std::uint32_t word);

// The register fields of an X-form cache instruction.
inline int register_a_of(std::uint32_t word) { return static_cast<int>((word >> 16) & 31); }
inline int register_b_of(std::uint32_t word) { return static_cast<int>((word >> 11) & 31); }

enum class timer_access {
  read_time_base_lower,   // mftb or mfspr of TBL (268, or 284)
  read_time_base_upper,   // mftb or mfspr of TBU (269, or 285)
  write_time_base_lower,  // mtspr TBL (284),rS
  write_time_base_upper,  // mtspr TBU (285),rS
  read_decrementer,       // mftb or mfspr of DEC (22)
  write_decrementer,      // mtspr DEC (22),rS
};

struct timer_instruction {
  timer_access access = timer_access::read_time_base_lower;
  int gpr = 0;  // rD of a read, rS of a write
};

// The time base or decrementer access that the word encodes, if any.
std::optional<timer_instruction> timer_instruction_of(std::uint32_t word);

}  // namespace vorlin
