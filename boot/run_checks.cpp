#include "boot/run_checks.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <vector>

#include "base/hex_text.h"
#include "disc/boot_layout.h"
#include "disc/console_disc.h"

namespace vorlin {

namespace {

// Main memory as the apploader knows it; every request must land inside.
constexpr std::uint64_t memory_start = main_memory_start;
constexpr std::uint64_t memory_end = main_memory_end;
// The console's drive reads a disc of this many bytes and nothing past it.
constexpr std::uint64_t console_disc_bytes = static_cast<std::uint64_t>(console_disc_size);
// How much of a segment's disc bytes are held at a time to compare them.
constexpr std::uint32_t comparison_piece_size = 0x10000;

// The disc's bytes come a piece at a time and are compared with memory where
// it lies: a segment of 16 MiB costs no copy of itself. A segment that the
// disc cannot give whole differs from its first byte on.
std::optional<std::uint32_t> first_difference(disc_reader& disc, const boot_run& run,
                                              std::uint32_t disc_offset, std::uint32_t address,
                                              std::uint32_t length) {
  if (std::uint64_t{disc_offset} + length > disc.size()) return address;
  const std::span<const std::uint8_t> in_memory = run.memory_at(address, length);
  std::vector<std::uint8_t> piece(std::min<std::uint32_t>(length, comparison_piece_size));
  for (std::uint32_t done = 0; done < length;) {
    const std::uint32_t count = std::min<std::uint32_t>(length - done, comparison_piece_size);
    if (!disc.read(std::uint64_t{disc_offset} + done, piece.data(), count)) return address;
    const std::uint8_t* from = in_memory.data() + done;
    // memcmp finds whether a piece differs at the speed of memory; only a
    // piece that does is walked byte by byte.
    if (std::memcmp(from, piece.data(), count) != 0) {
      const auto [at, unused] = std::mismatch(from, from + count, piece.begin());
      (void)unused;
      return address + done + static_cast<std::uint32_t>(at - from);
    }
    done += count;
  }
  return std::nullopt;
}

}  // namespace

bool inside_memory(std::uint32_t address, std::uint32_t length) {
  return address >= memory_start && address < memory_end && length <= memory_end - address;
}

// Reads outside main memory are not among these: the boot ROM refuses the
// first one and the run ends there (see impossible_read).
void check_reads(judgement& j, const boot_run& run) {
  for (std::size_t i = 0; i < run.requests.size(); ++i) {
    const read_request& r = run.requests[i];
    const std::string name = "read " + std::to_string(i + 1);
    if (r.address % 32 != 0)
      j.faults.push_back(name + " goes to " + hex_digits(r.address) + ", not a multiple of 32");
    if (r.length % 32 != 0)
      j.faults.push_back(name + " is " + hex_digits(r.length) + " bytes long, not a multiple of 32");
  }
}

void check_segments(judgement& j, disc_reader& disc, const boot_run& run, const dol_on_disc& dol) {
  const bool started = run.outcome == boot_outcome::started;
  for (int k = 0; k < dol_segment_count; ++k) {
    segment_check check;
    check.segment = dol_segment_at(dol.header, k);
    if (check.segment.length == 0) continue;  // never read
    check.disc_offset = dol.disc_offset + check.segment.offset;
    check.loaded = std::any_of(run.requests.begin(), run.requests.end(), [&](const read_request& r) {
      return r.address == check.segment.address && r.disc_offset == check.disc_offset &&
             r.length >= check.segment.length;
    });
    const std::string name = segment_name(check.segment);
    if (started && !check.loaded)
      j.faults.push_back(name + " was not read to " + hex_digits(check.segment.address));
    if (started && !inside_memory(check.segment.address, check.segment.length)) {
      j.faults.push_back(name + " lies outside main memory");
    } else if (started) {
      check.checked = true;
      check.first_difference = first_difference(disc, run, check.disc_offset, check.segment.address,
                                                check.segment.length);
      if (check.first_difference)
        j.faults.push_back(name + " differs from the disc at " + hex_digits(*check.first_difference));
      else if (auto warning = zeroed_segment_warning(
                   check.segment, run.memory_at(check.segment.address, check.segment.length)))
        j.warnings.push_back(*warning);
    }
    j.segments.push_back(check);
  }

  if (dol.header.bss_length == 0) return;
  bss_check bss;
  bss.address = dol.header.bss_address;
  bss.length = dol.header.bss_length;
  if (started && !inside_memory(bss.address, bss.length)) {
    j.faults.push_back("the BSS lies outside main memory");
  } else if (started) {
    bss.checked = true;
    const std::span<const std::uint8_t> bytes = run.memory_at(bss.address, bss.length);
    const auto at = std::find_if(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b != 0; });
    if (at != bytes.end()) {
      bss.first_nonzero = bss.address + static_cast<std::uint32_t>(at - bytes.begin());
      j.faults.push_back("the BSS is not zero at " + hex_digits(*bss.first_nonzero));
    }
  }
  j.bss = bss;
}

// A run that the boot ROM ended at a read it could not perform: the console
// cannot perform it either. Its drive reads nothing past the console disc's
// last byte, however long the image file is.
std::optional<std::string> impossible_read(const boot_run& run, std::uint64_t disc_size) {
  if (run.outcome != boot_outcome::failed || run.requests.empty()) return std::nullopt;
  const read_request& last = run.requests.back();
  const std::string name = "read " + std::to_string(run.requests.size());
  if (!inside_memory(last.address, last.length))
    return name + " (" + hex_digits(last.length) + " bytes to " + hex_digits(last.address) +
           ") reaches outside main memory";
  const std::uint64_t end = std::uint64_t{last.disc_offset} + last.length;
  const std::string what =
      name + " (" + hex_digits(last.length) + " bytes from disc offset " + hex_digits(last.disc_offset) + ")";
  if (end > console_disc_bytes)
    return what + " reaches past the console disc's last byte, " + hex_digits(console_disc_bytes - 1) +
           ": the drive cannot read there";
  if (end > disc_size) return what + " reaches past the end of the disc";
  return std::nullopt;
}

// The instruction at which the console starts the program, as the run left
// it in memory; a branch to the entry point ignores the address's low two
// bits. A program started outside main memory has no instruction to read.
std::optional<entry_instruction_stop> entry_instruction_check(const boot_run& run) {
  if (run.outcome != boot_outcome::started || !run.entry_point) return std::nullopt;
  const std::uint32_t at = *run.entry_point & ~std::uint32_t{3};
  if (!inside_memory(at, 4)) return std::nullopt;
  return zero_entry_instruction(*run.entry_point, run.word_at(at));
}

}  // namespace vorlin
