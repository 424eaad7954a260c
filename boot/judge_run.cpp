#include "boot/judge_run.h"

#include <algorithm>
#include <array>

#include "base/hex_text.h"
#include "boot/run_checks.h"
#include "disc/el_torito.h"
#include "disc/wii_program.h"

namespace vorlin {

namespace {

constexpr std::uint32_t sector_shift = 11;  // the apploader's 32-bit sector arithmetic
constexpr std::uint32_t virtual_sector_shift = 9;
// Main memory starts filled with this, so that a BSS left uncleared and a
// segment never read both show.
constexpr std::uint8_t memory_fill = 0xA5;

// The DOL that the default entry names, found as the apploader finds it.
std::optional<dol_on_disc> find_dol(disc_reader& disc) {
  std::array<std::uint8_t, iso_sector_size> sector{};
  if (!disc.read(static_cast<std::uint64_t>(sector_offset(boot_record_sector)), sector.data(),
                 sector.size()))
    return std::nullopt;
  const boot_record record = decode_boot_record(sector);
  const std::uint32_t catalog_offset = record.catalog_sector << sector_shift;
  if (!disc.read(catalog_offset, sector.data(), sector.size())) return std::nullopt;
  const default_entry entry = decode_default_entry(sector);

  dol_on_disc dol;
  dol.disc_offset = entry.load_rba << sector_shift;
  dol.size = std::uint32_t{entry.sector_count} << virtual_sector_shift;
  std::array<std::uint8_t, dol_header_size> header{};
  if (!disc.read(dol.disc_offset, header.data(), header.size())) return std::nullopt;
  dol.header = dol_header_decode(header);
  return dol;
}

bool read_the_header(const boot_run& run, const dol_on_disc& dol) {
  return std::any_of(run.requests.begin(), run.requests.end(),
                     [&](const read_request& r) { return r.disc_offset == dol.disc_offset; });
}

void warn_of_a_wii_program(judgement& j) {
  if (!j.dol) return;
  if (auto warning = wii_program_warning(j.dol->header)) j.warnings.push_back(*warning);
}

}  // namespace

void judge_run(judgement& j, disc_reader& disc) {
  boot_options options;
  options.memory_fill = memory_fill;
  options.machine.record_cache_ops = false;  // the judgement reads none of them
  j.run = run_boot_rom(disc, options);
  const boot_run& run = *j.run;

  check_reads(j, run);
  if (auto dol = find_dol(disc); dol && read_the_header(run, *dol)) {
    j.dol = dol;
    check_segments(j, disc, run, *dol);
    warn_of_a_wii_program(j);
  }

  const std::optional<entry_instruction_stop> entry_stop = entry_instruction_check(run);
  if (entry_stop) j.faults.push_back(entry_stop->fault);

  switch (run.outcome) {
    case boot_outcome::started:
      if (entry_stop) {
        j.verdict = boot_verdict::stops;
        j.reason = entry_stop->reason;
        return;
      }
      j.verdict = j.faults.empty() ? boot_verdict::boots : boot_verdict::faulty_start;
      return;
    case boot_outcome::stopped:
      j.verdict = boot_verdict::stops;
      if (run.stop_text.empty())
        j.reason = "the apploader halted at " + hex_digits(run.stop_pc) + " without saying why";
      return;
    case boot_outcome::failed:
      // A read the console cannot perform, or else the apploader crashed,
      // hung or broke the calling rules: on the console, too, nothing is
      // started.
      j.verdict = boot_verdict::stops;
      j.reason = impossible_read(run, disc.size()).value_or(run.failure);
      return;
    case boot_outcome::emulator_failed:
      // A failure of the emulator, not of the apploader it ran: nothing is
      // known of what the console would do.
      j.verdict = boot_verdict::cannot_judge;
      j.reason = run.failure;
      return;
  }
}

}  // namespace vorlin
