#pragma once
// The console's time base and decrementer, counted from the instructions the
// emulated processor has run. The processor runs at 486 MHz and the time
// base at a quarter of the 162 MHz bus clock, so one tick passes every 12
// processor cycles; the count takes one cycle an instruction. The
// decrementer counts down at the time base's rate. Both start at 0 when the
// machine does, so every run reads the same values.

#include <cstdint>

namespace vorlin {

inline constexpr std::uint64_t instructions_per_time_base_tick = 12;

class time_base {
 public:
  // Each takes the number of instructions run before the access.
  std::uint64_t read(std::uint64_t instructions) const;
  void write_lower(std::uint64_t instructions, std::uint32_t value);
  void write_upper(std::uint64_t instructions, std::uint32_t value);
  std::uint32_t read_decrementer(std::uint64_t instructions) const;
  void write_decrementer(std::uint64_t instructions, std::uint32_t value);

 private:
  void set(std::uint64_t instructions, std::uint64_t value);

  std::uint64_t offset_ = 0;  // added to the ticks counted, modulo 2^64
  std::uint32_t decrementer_written_ = 0;
  std::uint64_t decrementer_written_at_ = 0;  // the time base then
};

}  // namespace vorlin
