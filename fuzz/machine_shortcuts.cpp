/*
 * Wraps raw bytes in a disc image, boots that one image twice with options that differ only in the
 * shortcuts flag, and reduces the two runs to a line of text naming a difference, or to an empty
 * string. Single values are compared directly, lists of events through a text made for each
 * element, and memory byte by byte. The seeds come out as apploader bodies, not discs, so they
 * take the same path through disc_for_apploader as any other input.
 */
#include "fuzz/machine_shortcuts.h"

#include <algorithm>
#include <cstring>

#include "base/hex_text.h"
#include "tests/support/hand_apploader.h"
#include "tests/support/ppc_words.h"

namespace vorlin::fuzz {

namespace {

// Spinning to the end of it takes some milliseconds without the shortcuts.
constexpr std::uint64_t budget = 1'000'000;

// Part of the text of reports, register writes and cache records, so the same event in another
// routine or another main call counts as a difference.
std::string moment_text(const run_moment& m) {
  return std::string(loader_routine_name(m.routine)) + " " + std::to_string(m.main_call);
}

// Gives only the number of bytes written back; run_difference adds a hash of their contents, so
// this text alone does not tell two records with different data apart.
std::string cache_op_text(const boot_cache_op& op) {
  return moment_text(op.moment) + " " + cache_op_name(op.kind) + " " + hex_digits(op.address) + " x" +
         std::to_string(op.count) + " at " + hex_digits(op.pc) + ", " +
         std::to_string(op.written_back.size()) + " bytes written back";
}

// Elements are equal when their descriptions are, so a field that describe leaves out is never
// compared. Lengths come last: lists of 3 and 5 elements whose first three agree give "3 against
// 5", while an earlier mismatch is reported by its index.
template <typename T, typename Describe>
std::string list_difference(const char* what, const std::vector<T>& with, const std::vector<T>& without,
                            Describe describe) {
  const std::size_t common = std::min(with.size(), without.size());
  for (std::size_t i = 0; i < common; ++i)
    if (describe(with[i]) != describe(without[i]))
      return std::string(what) + " " + std::to_string(i) + ": " + describe(with[i]) + " against " +
             describe(without[i]);
  if (with.size() != without.size())
    return std::string(what) + ": " + std::to_string(with.size()) + " against " + std::to_string(without.size());
  return {};
}

std::string memory_difference(const boot_run& with, const boot_run& without) {
  // With either memory absent, the two compare equal only if both are; this also keeps the
  // dereferences below from a null.
  if (!with.memory || !without.memory) return with.memory == without.memory ? "" : "memory kept by one run only";
  const auto& a = *with.memory;
  const auto& b = *without.memory;
  // The memcmp settles the usual case of equal memory quickly; past it a differing byte must
  // exist, so the mismatch below cannot end at a.end() and the index is valid.
  if (std::memcmp(a.data(), b.data(), a.size()) == 0) return {};
  const auto at = std::mismatch(a.begin(), a.end(), b.begin()).first - a.begin();
  return "memory at " + hex_digits(main_memory_start + static_cast<std::uint32_t>(at)) + ": " +
         hex_digits(a[static_cast<std::size_t>(at)]) + " against " + hex_digits(b[static_cast<std::size_t>(at)]);
}

std::string scalar_difference(const boot_run& with, const boot_run& without) {
  if (with.outcome != without.outcome) return "the outcome";
  if (with.failure != without.failure) return "the failure: " + with.failure + " against " + without.failure;
  if (with.stop_text != without.stop_text || with.stop_pc != without.stop_pc ||
      with.stopped_in != without.stopped_in)
    return "the stop";
  if (with.entry_point != without.entry_point) return "the entry point";
  if (with.bytes_read != without.bytes_read) return "the bytes read";
  // Events that were dropped are not in the lists, so equal lists alone would not show that both
  // runs dropped equally many.
  if (with.reports_dropped != without.reports_dropped ||
      with.register_writes_dropped != without.register_writes_dropped ||
      with.cache_ops_dropped != without.cache_ops_dropped)
    return "the events dropped";
  // A branch to itself ends a call at once with the shortcuts, and spends
  // the rest of the budget without them: only there may the counts differ.
  if (with.outcome != boot_outcome::stopped && with.instructions != without.instructions)
    return "the instructions run: " + std::to_string(with.instructions) + " against " +
           std::to_string(without.instructions);
  return {};
}

}  // namespace

std::vector<std::uint8_t> disc_for_apploader(std::span<const std::uint8_t> input) {
  // The limit 0x5BA0 is itself a multiple of 32, so the rounding below cannot push a cut input
  // beyond it.
  const std::size_t size = std::min(input.size(), max_hand_apploader_size);
  // Rounds up to whole 32-byte blocks with zeros behind the input: 33 bytes give 64. Empty input
  // still gets one block of 32 zeros, so the body is never empty.
  std::vector<std::uint8_t> body(std::max<std::size_t>(32, (size + 31) & ~std::size_t{31}), 0);
  std::copy_n(input.begin(), size, body.begin());
  // Bytes of their own at every offset, for whatever the apploader reads.
  std::vector<std::uint8_t> payload(test::hand_disc_size - test::hand_payload_offset);
  // Since 13 is odd, any 256 consecutive offsets get 256 different values; the pattern repeats
  // after that.
  for (std::size_t i = 0; i < payload.size(); ++i)
    payload[i] = static_cast<std::uint8_t>((test::hand_payload_offset + i) * 13 + 5);
  return test::apploader_disc_of_body(body, payload);
}

// Everything but the flag must stay the same for both runs, budget and call cost included, or
// run_difference would report the settings instead of a shortcut.
boot_run boot_with_shortcuts(const std::vector<std::uint8_t>& disc, bool shortcuts) {
  memory_disc_reader reader(disc);
  boot_options options;
  options.instruction_budget = budget;
  options.call_cost = 1'000;
  options.machine.shortcuts = shortcuts;
  return run_boot_rom(reader, options);
}

std::string run_difference(const boot_run& with, const boot_run& without) {
  const auto report = [](const boot_report& r) { return moment_text(r.moment) + " " + r.text; };
  const auto request = [](const read_request& r) {
    return std::to_string(r.main_call) + " " + hex_digits(r.address) + " " + hex_digits(r.length) + " " +
           hex_digits(r.disc_offset);
  };
  const auto write = [](const boot_register_write& w) {
    return moment_text(w.moment) + " " + hex_digits(w.address) + " " + hex_digits(w.value) + " " +
           std::to_string(w.size);
  };
  // The hash lets a change in the written-back bytes show up without printing them all; it is only
  // compared within one process.
  const auto written_back = [](const boot_cache_op& op) {
    return cache_op_text(op) + " " + std::to_string(std::hash<std::string_view>{}(std::string_view(
                                         reinterpret_cast<const char*>(op.written_back.data()), op.written_back.size())));
  };
  // The braced list is built in full before the loop starts, so every comparison runs even when an
  // earlier one has found something, and each must cope with runs that ended differently. The
  // order only decides which difference is reported.
  for (const std::string& difference :
       {scalar_difference(with, without), list_difference("report", with.reports, without.reports, report),
        list_difference("read", with.requests, without.requests, request),
        list_difference("register write", with.register_writes, without.register_writes, write),
        list_difference("cache record", with.cache_ops, without.cache_ops, written_back),
        memory_difference(with, without)})
    if (!difference.empty()) return difference;
  return {};
}

std::string shortcut_difference(std::span<const std::uint8_t> input) {
  const std::vector<std::uint8_t> disc = disc_for_apploader(input);
  return run_difference(boot_with_shortcuts(disc, true), boot_with_shortcuts(disc, false));
}

std::vector<std::vector<std::uint8_t>> machine_shortcut_seeds() {
  namespace ppc = test::ppc;
  using test::hand_apploader;
  // Must match the number of words placed ahead of main: the rewriting loaders store to an
  // absolute address worked out from it, and a wrong count would make them overwrite another
  // instruction.
  const std::uint32_t main_start = test::hand_apploader_address + 4 * 11;  // behind entry and init
  // A loop that a store makes into another before its second round, as
  // the program would make it: dcbst, sync, icbi, isync.
  const auto rewriting = [&](std::uint32_t loop_word, std::uint32_t new_word, std::uint32_t passes) {
    // Word 12 of the list below is loop_word. Adding or removing a word ahead of it means changing
    // this 12, and a change between mtctr and the bne also changes the branch, whose 0xFFCC is -52
    // bytes: 13 words back, from word 22 to word 9.
    const std::uint32_t loop = main_start + 4 * 12;
    // r10 counts two rounds: the first runs loop_word, the second new_word. Each round reloads CTR
    // from r9, as bdnz has counted it down to zero, but r3 is not reset: 300 passes of 32 bytes
    // move it from 0x80100000 to 0x80102580, where the second round begins. The dcbst must precede
    // the icbi, so that the new word is in memory before the instruction cache fetches it again.
    return std::vector<std::uint32_t>{
        ppc::lis(3, 0x8010),         ppc::load_high(9, passes), ppc::load_low(9, passes),
        ppc::load_high(6, new_word), ppc::load_low(6, new_word), ppc::load_high(8, loop),
        ppc::load_low(8, loop),      ppc::li(7, 0x55),          ppc::li(10, 2),
        ppc::mtctr(9),               ppc::nop,                  ppc::nop,
        loop_word,                   ppc::addi(3, 3, 32),       ppc::bdnz_back(2),
        ppc::stw(6, 0, 8),           ppc::dcbst(8),             ppc::sync,
        ppc::icbi(8),                ppc::isync,                ppc::addi(10, 10, -1),
        ppc::cmpwi(10, 0),           0x4082FFCC /* bne to mtctr */,
        ppc::li(3, 0),               ppc::blr};
  };
  // The rewriting pairs go both ways, into and out of a cache loop or a time base read, so that a
  // shortcut kept for the old word shows, as does one missed for the new.
  std::vector<hand_apploader> loaders = {
      {.main = rewriting(ppc::dcbf(3), ppc::stw(7, 0, 3), 17), .close = test::entry_close()},
      {.main = rewriting(ppc::dcbst(3), ppc::dcbf(3), 300), .close = test::entry_close()},
      {.main = rewriting(ppc::stw(7, 0, 3), ppc::dcbf(3), 40), .close = test::entry_close()},
      {.main = rewriting(ppc::mftb(5), ppc::nop, 5), .close = test::entry_close()},
      {.main = rewriting(ppc::nop, ppc::mftb(5), 5), .close = test::entry_close()},
      {.main = test::flushing_main(1), .close = test::entry_close()},
      {.main = test::spinning_main(1000), .close = test::entry_close()},
      {.main = test::self_rewriting_main(50), .close = test::entry_close()},
      {.main = test::waiting_main(2000), .close = test::entry_close()},
      {.main = {ppc::li(4, 500), ppc::mtdec(4), ppc::lis(4, 1), ppc::mttbu(4), ppc::mttbl(4), ppc::mfdec(5),
                ppc::mftbu(6), ppc::mftb(7), ppc::stw(5, 0, 3), ppc::li(3, 0), ppc::blr},
       .close = test::entry_close()},
      {.main = {ppc::branch_to_self}, .close = test::entry_close()},
  };
  std::vector<std::vector<std::uint8_t>> seeds;
  for (const hand_apploader& loader : loaders) seeds.push_back(test::hand_apploader_body(loader));
  return seeds;
}

}  // namespace vorlin::fuzz
