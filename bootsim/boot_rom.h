#pragma once
// An emulated console boot ROM. It loads a disc's apploader as the console
// does (header at disc offset 0x2440, body from 0x2460 to 0x81200000), calls
// loader_entry, loader_init, loader_main until it returns 0, and
// loader_close, performs every read that the apploader requests from the
// disc, and records the whole run for judging.
//
// bootsim is the independent judge of what the tools write, so it stands on
// nothing of theirs: it keeps its own copies of the console's facts (the
// rom_ constants here, the memory map) instead of disc/, and reads the disc
// only as the console's boot ROM does. A fact wrong in disc/ then shows as a
// disagreement instead of being shared by the writer and its judge.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "bootsim/disc_reader.h"
#include "bootsim/ppc_machine.h"

namespace vorlin {

inline constexpr std::uint64_t rom_apploader_header_offset = 0x2440;
inline constexpr std::uint64_t rom_apploader_body_offset = 0x2460;
inline constexpr std::uint32_t rom_apploader_load_address = 0x81200000;

// The routine of the apploader that was running.
enum class loader_routine { entry, init, main, close };
const char* loader_routine_name(loader_routine routine);

// When something happened: the routine, and for loader_main the index of the
// call (0 for the first), -1 otherwise.
struct run_moment {
  loader_routine routine = loader_routine::entry;
  int main_call = -1;
  bool operator==(const run_moment&) const = default;
};

struct boot_report {
  run_moment moment;
  std::string format;
  std::string text;  // rendered as printf would
};

struct boot_register_write {
  run_moment moment;
  std::uint32_t address = 0;
  std::uint32_t value = 0;
  unsigned size = 0;
};

// A cache instruction that ran `count` times on consecutive blocks (see
// cache_op), and when.
struct boot_cache_op {
  run_moment moment;
  cache_op_kind kind = cache_op_kind::sync;
  std::uint32_t address = 0;  // the first effective address; 0 for sync and isync
  std::uint32_t count = 1;
  std::uint32_t pc = 0;
  std::vector<std::uint8_t> written_back;  // dcbf, dcbst: the blocks as written back
};

// One loader_main call as the boot ROM saw it. Before each call the three
// variables hold a marker that no apploader writes by chance, so `*_written`
// tells which of them the call stored.
struct main_call {
  std::uint32_t result = 0;
  std::uint32_t address = 0;
  std::uint32_t length = 0;
  std::uint32_t offset = 0;
  bool address_written = false;
  bool length_written = false;
  bool offset_written = false;
};

// A read that the boot ROM performed for a loader_main call that returned 1.
struct read_request {
  int main_call = 0;
  std::uint32_t address = 0;
  std::uint32_t length = 0;
  std::uint32_t disc_offset = 0;
  bool operator==(const read_request&) const = default;
};

enum class boot_outcome {
  started,  // loader_close returned an entry point
  stopped,  // the apploader halted in an endless loop (its fatal stop)
  failed,   // the run could not be completed; `failure` says why
  emulator_failed,  // the emulator itself failed, not the apploader; `failure` says how
};

struct boot_run {
  boot_outcome outcome = boot_outcome::failed;
  std::string failure;  // for `failed` and `emulator_failed`: why the run could not be judged

  // The apploader header as read from the disc.
  std::string apploader_date;
  std::uint32_t apploader_entry = 0;
  std::uint32_t apploader_size = 0;
  std::uint32_t trailer_size = 0;

  std::vector<boot_report> reports;
  std::vector<main_call> main_calls;
  std::vector<read_request> requests;
  std::vector<boot_register_write> register_writes;
  std::vector<boot_cache_op> cache_ops;
  // Events past the machine's record limits: counted, not kept.
  std::uint64_t reports_dropped = 0;
  std::uint64_t register_writes_dropped = 0;
  std::uint64_t cache_ops_dropped = 0;
  // The work the run did, as the budget counts it, and the bytes it read.
  std::uint64_t instructions = 0;
  std::uint64_t bytes_read = 0;

  // For `stopped`: where, and the text that names the failure. The text is
  // the one the apploader reported in the call that stopped (other than the
  // call's "step" line), or else r3 at the entry of the stop routine when
  // its address was given; empty when neither is known.
  std::optional<run_moment> stopped_in;
  std::uint32_t stop_pc = 0;
  std::string stop_text;

  // For `started`: loader_close's result.
  std::optional<std::uint32_t> entry_point;

  // Main memory as the run left it, 24 MiB from 0x80000000: the emulated
  // machine's own bytes, kept, not copied. Empty when no machine ran.
  std::shared_ptr<const memory_block> memory;
  // The bytes where they lie in `memory`; throws std::out_of_range outside it.
  std::span<const std::uint8_t> memory_at(std::uint32_t address, std::uint32_t length) const;
  std::vector<std::uint8_t> bytes_at(std::uint32_t address, std::uint32_t length) const;
  std::uint32_t word_at(std::uint32_t address) const;
};

struct boot_options {
  // Pass a report routine to loader_init, or a null pointer.
  bool with_report_routine = true;
  // The work the whole run may do before it counts as one that hangs,
  // counted in instructions: every instruction the apploader runs, and
  // `call_cost` for each routine call the boot ROM makes. The default is
  // under a second of the console's processor, far more than an apploader
  // needs, and the emulator runs it within seconds.
  std::uint64_t instruction_budget = 400'000'000;
  std::uint64_t call_cost = 10'000;
  // The bytes that all reads together may bring into memory: ten times
  // main memory.
  std::uint64_t read_limit = std::uint64_t{10} * main_memory_size;
  // Further loader_main calls after the one that returned 0, before
  // loader_close; the console makes none.
  int calls_after_finish = 0;
  // Main memory's contents before the apploader is loaded. The console's
  // memory holds whatever was there; a fill byte other than 0 shows which
  // bytes a run wrote.
  std::uint8_t memory_fill = 0;
  // The apploader's stop routine, when known from its linked program: the
  // text it receives becomes the stop text when nothing was reported.
  std::optional<std::uint32_t> fatal_stop_address;
  // The emulated machine's own settings: its shortcuts, and whether cache
  // instructions are recorded (only tests look at them).
  machine_options machine;
};

boot_run run_boot_rom(disc_reader& disc, const boot_options& options = {});
// The same run on a machine of the caller's, fresh or reset to
// options.memory_fill, which must have been made with options.machine. The
// run's memory is the machine's and changes with its next run.
boot_run run_boot_rom(disc_reader& disc, const boot_options& options, ppc_machine& machine);

// True when the writes are exactly the ones that switch the rumble motor of
// the controller in port 1 on: 0x00400001 to 0xCC006400, then 0x80000000 to
// 0xCC006438.
bool is_rumble_on_sequence(const std::vector<boot_register_write>& writes);

}  // namespace vorlin
