/*
 * Judges a loaded program by its zero bytes and words the finding for a report. One check looks at
 * the instruction word at the entry point; the other scans the bytes of one segment for long runs
 * of zeros, names the first and counts the rest. Neither keeps state, and both return nullopt when
 * there is nothing to say.
 */
#include "boot/zeroed_program.h"

#include <algorithm>
#include <vector>

#include "base/hex_text.h"
#include "boot/judge.h"
#include "boot/report.h"

namespace vorlin {

namespace {

struct zero_run {
  std::uint32_t start = 0;  // offset into the segment
  std::uint32_t length = 0;
};

// Every run of zero bytes that is at least `least` long, in order.
std::vector<zero_run> zero_runs(std::span<const std::uint8_t> bytes, std::uint32_t least) {
  std::vector<zero_run> runs;
  const auto is_zero = [](std::uint8_t b) { return b == 0; };
  // Each pass goes from the start of a run to its end and on to the next zero byte, so no run is
  // split or overlaps another. The bytes 1 0 0 5 0 with `least` 2 give the single run {1, 2}.
  for (auto at = std::find_if(bytes.begin(), bytes.end(), is_zero); at != bytes.end();) {
    const auto end = std::find_if_not(at, bytes.end(), is_zero);
    const auto length = static_cast<std::uint32_t>(end - at);
    if (length >= least) runs.push_back({static_cast<std::uint32_t>(at - bytes.begin()), length});
    at = std::find_if(end, bytes.end(), is_zero);
  }
  return runs;
}

}  // namespace

std::optional<entry_instruction_stop> zero_entry_instruction(std::uint32_t entry, std::uint32_t instruction) {
  if (instruction != 0) return std::nullopt;
  return entry_instruction_stop{
      "the instruction at the entry point " + hex_digits(entry) + " is 00000000, which the processor cannot run",
      "it would start the program at " + hex_digits(entry) +
          " and stop at once, since the instruction there is 00000000, which the processor cannot run"};
}

std::optional<std::string> zeroed_segment_warning(const dol_segment& segment, std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return std::nullopt;
  const std::string name = segment_name(segment);
  const auto length = static_cast<std::uint32_t>(bytes.size());
  const bool code = segment.kind == dol_segment_kind::text;
  if (!code && length < long_zero_run) return std::nullopt;
  // Data must be zero from end to end, so it asks for a run of its whole length. Text asks for
  // 0x8000, or for its own length if shorter: 0x20 bytes of text count only if all of them are
  // zero.
  const std::vector<zero_run> runs = zero_runs(bytes, code ? std::min(long_zero_run, length) : length);
  if (runs.empty()) return std::nullopt;
  // Data segments go no further than this return, since their run has to fill the segment.
  if (runs.front().length == bytes.size())
    return name + " holds only zero bytes, " + address_range(segment.address, runs.front().length) +
           ": the program's bytes there were probably lost";
  const zero_run& first = runs.front();
  std::string text = name + " holds " + std::to_string(first.length) + " zero bytes in a row, " +
                     address_range(segment.address + first.start, first.length);
  if (runs.size() > 1)
    text += ", and " + std::to_string(runs.size() - 1) + " more such run" + (runs.size() > 2 ? "s" : "");
  return text + ": code has no gap of zeros that long, so the program's bytes there were probably lost";
}

}  // namespace vorlin
