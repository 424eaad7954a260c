#include "bootsim/time_base.h"

namespace vorlin {

namespace {

std::uint64_t ticks_of(std::uint64_t instructions) { return instructions / instructions_per_time_base_tick; }

}  // namespace

std::uint64_t time_base::read(std::uint64_t instructions) const { return ticks_of(instructions) + offset_; }

void time_base::set(std::uint64_t instructions, std::uint64_t value) {
  offset_ = value - ticks_of(instructions);
}

void time_base::write_lower(std::uint64_t instructions, std::uint32_t value) {
  set(instructions, (read(instructions) & 0xFFFFFFFF00000000ull) | value);
}

void time_base::write_upper(std::uint64_t instructions, std::uint32_t value) {
  set(instructions, (read(instructions) & 0xFFFFFFFFull) | (std::uint64_t{value} << 32));
}

std::uint32_t time_base::read_decrementer(std::uint64_t instructions) const {
  const std::uint64_t passed = ticks_of(instructions) - decrementer_written_at_;
  return decrementer_written_ - static_cast<std::uint32_t>(passed);
}

void time_base::write_decrementer(std::uint64_t instructions, std::uint32_t value) {
  decrementer_written_ = value;
  decrementer_written_at_ = ticks_of(instructions);
}

}  // namespace vorlin
