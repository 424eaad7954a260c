#pragma once
// Discs whose apploader is a few routines written by hand, word by word: the
// fixtures for apploaders that rewrite themselves, spin, flush all of memory
// or read the time base, which no compiler would write for us.

#include <cstdint>
#include <vector>

namespace vorlin::test {

struct hand_apploader {
  // Each routine's words; the entry routine, which hands the boot ROM the
  // other three, is written around them. Each must end in its own return.
  std::vector<std::uint32_t> init = {0x4E800020};
  std::vector<std::uint32_t> main;
  std::vector<std::uint32_t> close;
};

inline constexpr std::uint32_t hand_apploader_address = 0x81200000;
inline constexpr std::uint64_t hand_disc_size = 0x10000;

// The apploader's body as it is loaded at 0x81200000.
std::vector<std::uint8_t> hand_apploader_body(const hand_apploader& loader);
// A disc of hand_disc_size bytes with the apploader header at 0x2440 and
// the body behind it; the rest is zeros but for `payload` at 0x8000.
std::vector<std::uint8_t> hand_apploader_disc(const hand_apploader& loader,
                                              const std::vector<std::uint8_t>& payload = {});
// The same disc for a body of any bytes, which the header gives as its
// size; it must be a multiple of 32 bytes, and fit before 0x8000.
std::vector<std::uint8_t> apploader_disc_of_body(const std::vector<std::uint8_t>& body,
                                                 const std::vector<std::uint8_t>& payload = {});
inline constexpr std::size_t hand_payload_offset = 0x8000;

}  // namespace vorlin::test

namespace vorlin::test {

// loader_main routines that push the boot ROM to its limits.
// Spins `passes` one-instruction passes, then asks for an empty read: it
// never finishes.
std::vector<std::uint32_t> spinning_main(std::uint32_t passes);
// Flushes all 24 MiB of main memory `times` times, then finishes.
std::vector<std::uint32_t> flushing_main(std::int16_t times);
// Waits until the time base has moved on by `ticks`, then finishes.
std::vector<std::uint32_t> waiting_main(std::uint32_t ticks);
// Rewrites an instruction of its own loop on every one of `passes` passes
// (making the change seen with dcbst, sync, icbi, isync), then finishes:
// each pass runs code translated anew.
std::vector<std::uint32_t> self_rewriting_main(std::uint32_t passes);
// loader_close for all of them: the entry point 0x80003100.
std::vector<std::uint32_t> entry_close();

}  // namespace vorlin::test
