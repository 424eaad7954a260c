/*
 * Classifies single PowerPC instruction words by their opcode fields. The primary opcode selects
 * the form and the extended opcode the instruction; timer accesses also need the special register
 * number. A word that matches nothing gives an empty result, so callers can test any word.
 */
#include "bootsim/ppc_instructions.h"

namespace vorlin {

namespace {

constexpr std::uint32_t primary_of(std::uint32_t word) { return word >> 26; }
// Ten bits above the lowest one: sync, 0x7C0004AC, gives primary 31 and extended 598.
constexpr std::uint32_t extended_of(std::uint32_t word) { return (word >> 1) & 0x3FF; }

// The special register number of mfspr, mtspr and mftb: its two 5-bit
// halves are stored swapped.
constexpr std::uint32_t special_register_of(std::uint32_t word) {
  // The low half sits in the higher field: 268 is 8 * 32 + 12, stored with 12 at bit 16 and 8 at
  // bit 11.
  return ((word >> 16) & 31) | (((word >> 11) & 31) << 5);
}

constexpr std::uint32_t primary_x_form = 31;
constexpr std::uint32_t primary_xl_form = 19;
constexpr std::uint32_t extended_isync = 150;
constexpr std::uint32_t extended_mfspr = 339;
constexpr std::uint32_t extended_mtspr = 467;
constexpr std::uint32_t extended_mftb = 371;

constexpr std::uint32_t spr_dec = 22;
constexpr std::uint32_t spr_tbl_read = 268;
constexpr std::uint32_t spr_tbu_read = 269;
constexpr std::uint32_t spr_tbl_write = 284;
constexpr std::uint32_t spr_tbu_write = 285;

}  // namespace

const char* cache_op_name(cache_op_kind kind) {
  switch (kind) {
    case cache_op_kind::dcbf: return "dcbf";
    case cache_op_kind::dcbi: return "dcbi";
    case cache_op_kind::dcbst: return "dcbst";
    case cache_op_kind::dcbz: return "dcbz";
    case cache_op_kind::icbi: return "icbi";
    case cache_op_kind::sync: return "sync";
    case cache_op_kind::isync: return "isync";
  }
  return "?";
}

std::optional<cache_op_kind> cache_kind_of(std::uint32_t word) {
  const std::uint32_t extended = extended_of(word);
  // isync is the one operation here under primary opcode 19, so it is tested before all words
  // outside 31 are turned away.
  if (primary_of(word) == primary_xl_form && extended == extended_isync) return cache_op_kind::isync;
  if (primary_of(word) != primary_x_form) return std::nullopt;
  switch (extended) {
    case 86: return cache_op_kind::dcbf;
    case 470: return cache_op_kind::dcbi;
    case 54: return cache_op_kind::dcbst;
    case 1014: return cache_op_kind::dcbz;
    case 982: return cache_op_kind::icbi;
    case 598: return cache_op_kind::sync;
    default: return std::nullopt;
  }
}

std::optional<timer_instruction> timer_instruction_of(std::uint32_t word) {
  if (primary_of(word) != primary_x_form) return std::nullopt;
  // The same field names the target of a read and the source of a write, so one extraction serves
  // both.
  const int gpr = static_cast<int>((word >> 21) & 31);
  const std::uint32_t spr = special_register_of(word);
  switch (extended_of(word)) {
    // The engine reads whichever of these registers mftb names, as mfspr
    // does; every other number it refuses as the processor does.
    case extended_mftb:
    case extended_mfspr:
      if (spr == spr_tbl_read || spr == spr_tbl_write)
        return timer_instruction{timer_access::read_time_base_lower, gpr};
      if (spr == spr_tbu_read || spr == spr_tbu_write)
        return timer_instruction{timer_access::read_time_base_upper, gpr};
      if (spr == spr_dec) return timer_instruction{timer_access::read_decrementer, gpr};
      return std::nullopt;
    case extended_mtspr:
      // Writes match only the write numbers 284 and 285; mtspr to 268 or 269 gives nothing,
      // although reads accept both pairs.
      if (spr == spr_tbl_write) return timer_instruction{timer_access::write_time_base_lower, gpr};
      if (spr == spr_tbu_write) return timer_instruction{timer_access::write_time_base_upper, gpr};
      if (spr == spr_dec) return timer_instruction{timer_access::write_decrementer, gpr};
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

}  // namespace vorlin
