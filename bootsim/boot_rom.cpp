/*
 * Plays the boot ROM's part for a disc's apploader on an emulated machine and records what happens
 * in a boot_run. Both run_boot_rom overloads set up a boot_rom over a record and a machine, then
 * call run() and finish(), and an exception thrown on the way becomes an emulator_failed outcome.
 * run() loads the apploader first and then sends each routine through call(), which charges one
 * shared instruction budget and copies the machine's new events into the record. A step that
 * returns false or nullopt has already set the outcome, and the run ends there.
 */
#include "bootsim/boot_rom.h"

#include <exception>
#include <new>
#include <stdexcept>

#include "base/endian.h"
#include "base/hex_text.h"

namespace vorlin {

namespace {

// Apploader header fields, from the header's first byte.
constexpr std::size_t header_size = 0x20;
constexpr std::size_t header_date = 0x00;
constexpr std::size_t header_date_size = 16;
constexpr std::size_t header_entry = 0x10;
constexpr std::size_t header_size_field = 0x14;
constexpr std::size_t header_trailer_size = 0x18;

// The boot ROM's variables (indices into ppc_machine's variable area).
constexpr int init_variable = 0;
constexpr int main_variable = 1;
constexpr int close_variable = 2;
// The three loader_main variables must keep consecutive indices, because call_main marks them in a
// loop from address_variable to offset_variable.
constexpr int address_variable = 3;
constexpr int length_variable = 4;
constexpr int offset_variable = 5;

constexpr std::uint32_t rumble_register = 0xCC006400;
constexpr std::uint32_t rumble_on = 0x00400001;
constexpr std::uint32_t transfer_register = 0xCC006438;
constexpr std::uint32_t transfer_start = 0x80000000;

// Calls are numbered from 0 in the record but from 1 in messages, so main_call 0 reads
// "loader_main call 1".
std::string describe(const run_moment& moment) {
  std::string text = loader_routine_name(moment.routine);
  if (moment.routine == loader_routine::main)
    text += " call " + std::to_string(moment.main_call + 1);
  return text;
}

// Markers that the three loader_main variables hold before each call.
std::uint32_t marker(int main_call, int variable) {
  // The factor 16 leaves the last hex digit to the variable: call 2 and variable 4 give
  // 0x5A5A0024. As the marks differ between variables and between calls, a mark copied from
  // another variable or kept from the call before still counts as written.
  return 0x5A5A0000u + static_cast<std::uint32_t>(main_call) * 16u +
         static_cast<std::uint32_t>(variable);
}

// An object serves one run: its positions in the machine's event lists start at 0 and only move
// forward. The disc, options, record and machine are held by reference and must outlive it.
class boot_rom {
 public:
  boot_rom(disc_reader& disc, const boot_options& options, boot_run& run, ppc_machine& machine,
           bool memory_filled)
      : disc_(disc), options_(options), run_(run), machine_(machine), memory_filled_(memory_filled) {}

  void run() {
    if (!load_apploader()) return;
    // The watches need the size from the header, so they come after load_apploader, and they must
    // be set before the first routine runs to cover the whole run.
    machine_.watch_cache_instructions(rom_apploader_load_address,
                                      rom_apploader_load_address + run_.apploader_size);
    if (options_.fatal_stop_address) machine_.watch_text_argument(*options_.fatal_stop_address);

    if (!call({loader_routine::entry, -1}, run_.apploader_entry,
              {machine_.variable_address(init_variable), machine_.variable_address(main_variable),
               machine_.variable_address(close_variable)}))
      return;
    // loader_entry stores the addresses of the other three routines in these variables, so they
    // can be read only once it has returned.
    const std::uint32_t init = machine_.read_word(machine_.variable_address(init_variable));
    const std::uint32_t main = machine_.read_word(machine_.variable_address(main_variable));
    const std::uint32_t close = machine_.read_word(machine_.variable_address(close_variable));

    const std::uint32_t report = options_.with_report_routine ? machine_.report_routine_address() : 0;
    if (!call({loader_routine::init, -1}, init, {report})) return;

    bool finished = false;
    // The loop has no limit of its own. An apploader that keeps asking is ended by the read limit
    // or the budget: at the default call_cost of 10,000, a budget of 400,000,000 allows fewer than
    // 40,000 routine calls.
    while (!finished) {
      const auto result = call_main(main);
      if (!result) return;
      // Any result other than 0 counts as a request, not just 1.
      if (*result != 0) {
        if (!perform_read()) return;
      } else {
        finished = true;
      }
    }
    // These calls are recorded like the others, but their results are not acted on: a nonzero one
    // causes no disc read.
    for (int extra = 0; extra < options_.calls_after_finish; ++extra)
      if (!call_main(main)) return;

    std::uint32_t entry_point = 0;
    if (!call({loader_routine::close, -1}, close, {}, &entry_point)) return;
    // Only here does the outcome become `started`. It begins as `failed`, so a run that ends
    // earlier cannot pass for a start.
    run_.entry_point = entry_point;
    run_.outcome = boot_outcome::started;
  }

  // Separate from run() so that the memory is handed over after an early return as well. An
  // exception skips it and leaves `memory` null.
  void finish() { run_.memory = machine_.main_memory(); }

 private:
  bool load_apploader() {
    std::uint8_t header[header_size];
    if (!disc_.read(rom_apploader_header_offset, header, sizeof header)) {
      fail("the disc is too short to hold an apploader header at 0x2440");
      return false;
    }
    // The date ends at its first zero byte or after 16 bytes, so a field that is filled to the end
    // needs no terminator.
    for (std::size_t i = 0; i < header_date_size && header[header_date + i] != 0; ++i)
      run_.apploader_date += static_cast<char>(header[header_date + i]);
    run_.apploader_entry = load_be32(header + header_entry);
    run_.apploader_size = load_be32(header + header_size_field);
    run_.trailer_size = load_be32(header + header_trailer_size);

    // Memory ends at 0x81800000, which leaves 0x600000 bytes. Checking the size first also bounds
    // the buffer allocated for the body below.
    const std::uint32_t room = main_memory_end - rom_apploader_load_address;
    if (run_.apploader_size == 0 || run_.apploader_size > room) {
      fail("the apploader size " + prefixed_hex(run_.apploader_size) + " does not fit in memory at " +
           prefixed_hex(rom_apploader_load_address));
      return false;
    }
    // The first comparison keeps the unsigned subtraction from wrapping. With a size of 0x100 the
    // last entry accepted is 0x812000FF.
    if (run_.apploader_entry < rom_apploader_load_address ||
        run_.apploader_entry - rom_apploader_load_address >= run_.apploader_size) {
      fail("the apploader entry " + prefixed_hex(run_.apploader_entry) +
           " lies outside the loaded apploader");
      return false;
    }
    std::vector<std::uint8_t> body(run_.apploader_size);
    if (!disc_.read(rom_apploader_body_offset, body.data(), body.size())) {
      fail("the disc ends inside the apploader");
      return false;
    }
    // The fill must come before the body, which it would otherwise overwrite. A machine passed in
    // by the caller is expected to hold its fill already.
    if (options_.memory_fill != 0 && !memory_filled_) machine_.fill_main_memory(options_.memory_fill);
    machine_.write_memory(rom_apploader_load_address, body.data(), body.size());
    return true;
  }

  std::optional<std::uint32_t> call_main(std::uint32_t main) {
    // The number of calls recorded so far is this call's index, so it must be taken before the
    // push_back below.
    const int index = static_cast<int>(run_.main_calls.size());
    for (int v = address_variable; v <= offset_variable; ++v)
      machine_.write_word(machine_.variable_address(v), marker(index, v));
    std::uint32_t result = 0;
    if (!call({loader_routine::main, index}, main,
              {machine_.variable_address(address_variable), machine_.variable_address(length_variable),
               machine_.variable_address(offset_variable)},
              &result))
      return std::nullopt;
    // Reached only when the routine returned, so a call that stopped or failed leaves no entry in
    // main_calls.
    main_call record;
    record.result = result;
    record.address = machine_.read_word(machine_.variable_address(address_variable));
    record.length = machine_.read_word(machine_.variable_address(length_variable));
    record.offset = machine_.read_word(machine_.variable_address(offset_variable));
    record.address_written = record.address != marker(index, address_variable);
    record.length_written = record.length != marker(index, length_variable);
    record.offset_written = record.offset != marker(index, offset_variable);
    run_.main_calls.push_back(record);
    return result;
  }

  // The disc read for the last loader_main call, straight into memory.
  bool perform_read() {
    // Relies on call_main having just added its record; with an empty list back() would be
    // undefined.
    const main_call& last = run_.main_calls.back();
    const read_request request{static_cast<int>(run_.main_calls.size()) - 1, last.address,
                               last.length, last.offset};
    // Recorded before the checks, so a request that is refused is still the last one in the list,
    // and its number in the message counts from 1.
    run_.requests.push_back(request);
    const std::string which = "read request " + std::to_string(run_.requests.size()) + " (" +
                              prefixed_hex(request.length) + " bytes from disc offset " +
                              prefixed_hex(request.disc_offset) + " to " + prefixed_hex(request.address) + ")";
    if (!last.address_written || !last.length_written || !last.offset_written) {
      fail(which + ": loader_main returned 1 without storing the whole request");
      return false;
    }
    if (request.address < main_memory_start ||
        main_memory_end - request.address < request.length) {
      fail(which + " reaches outside main memory");
      return false;
    }
    // bytes_read grows only after this check has passed, so it stays within read_limit and the
    // subtraction cannot wrap.
    if (request.length > options_.read_limit - run_.bytes_read) {
      fail(which + " brings the reads past " + std::to_string(options_.read_limit) +
           " bytes in all: the console would still be reading");
      return false;
    }
    // Counted before the disc is read, so a read that fails there is part of bytes_read too.
    run_.bytes_read += request.length;
    const bool read = machine_.load_main_memory(request.address, request.length, [&](std::uint8_t* to) {
      return disc_.read(request.disc_offset, to, request.length);
    });
    if (!read) {
      fail(which + " reaches past the end of the disc");
      return false;
    }
    return true;
  }

  // Runs one routine; false when the run ends there (stop or failure).
  bool call(const run_moment& moment, std::uint32_t address, const std::vector<std::uint32_t>& args,
            std::uint32_t* result = nullptr) {
    // The counts from before the call let stop_text tell this call's reports and texts from older
    // ones.
    const std::uint64_t reports_before = machine_.report_count();
    const std::uint64_t texts_before = machine_.text_argument_count();
    const std::uint64_t budget = options_.instruction_budget;
    // Charged up front, so even routines that return at once use up the budget. With the defaults
    // the first call may run 400,000,000 - 10,000 = 399,990,000 instructions.
    run_.instructions += options_.call_cost;
    // Also guarantees that the remainder passed to the machine is at least 1 and has not wrapped.
    if (run_.instructions >= budget) {
      fail(describe(moment) + " did not return within the run's " + std::to_string(budget) +
           " instructions (pc " + prefixed_hex(address) + ")");
      return false;
    }
    const call_result outcome = machine_.call(address, args, budget - run_.instructions);
    run_.instructions += outcome.instructions;
    // Must come before the outcome is examined, so that the events of a call that stops or faults
    // are kept as well.
    collect_events(moment);
    switch (outcome.outcome) {
      case call_outcome::returned:
        if (result) *result = outcome.value;
        return true;
      case call_outcome::endless_loop:
        // A stop is a result of the run, not a failure to complete it, so `failure` stays empty
        // and the stop fields are filled instead.
        run_.outcome = boot_outcome::stopped;
        run_.stopped_in = moment;
        run_.stop_pc = outcome.pc;
        run_.stop_text = stop_text(moment, reports_before, texts_before);
        return false;
      case call_outcome::budget_exhausted:
        fail(describe(moment) + " did not return within the run's " + std::to_string(budget) +
             " instructions (pc " + prefixed_hex(outcome.pc) + ")");
        return false;
      case call_outcome::fault:
        fail(describe(moment) + " stopped the processor at pc " + prefixed_hex(outcome.pc) + ": " +
             outcome.fault);
        return false;
      case call_outcome::emulator_limit:
        // Set here and not through fail(), which would record `failed` and so lay the emulator's
        // limit on the apploader.
        run_.outcome = boot_outcome::emulator_failed;
        run_.failure = describe(moment) + " at pc " + prefixed_hex(outcome.pc) + ": " + outcome.fault +
                       ", more than the emulator follows";
        return false;
    }
    return false;
  }

  std::string stop_text(const run_moment& moment, std::uint64_t reports_before,
                        std::uint64_t texts_before) const {
    // A loader_main call opens with its step line; anything after it is the
    // stop's own report.
    std::uint64_t first = reports_before;
    // With 5 reports before the call, `first` becomes 6. A sixth report alone is the step line and
    // gives no stop text; a seventh makes the last report the answer.
    if (moment.routine == loader_routine::main && first < machine_.report_count()) ++first;
    if (machine_.report_count() > first) return machine_.last_report().text;
    if (machine_.text_argument_count() > texts_before) return machine_.last_text_argument();
    return {};
  }

  void collect_events(const run_moment& moment) {
    const auto& reports = machine_.reports();
    // Goes on where the previous collection ended, so each report gets the moment of the call that
    // made it. Skipping a collection would put its events under a later call.
    for (; reports_seen_ < reports.size(); ++reports_seen_)
      run_.reports.push_back({moment, reports[reports_seen_].format, reports[reports_seen_].text});
    const auto& writes = machine_.register_writes();
    for (; writes_seen_ < writes.size(); ++writes_seen_) {
      const register_write& w = writes[writes_seen_];
      run_.register_writes.push_back({moment, w.address, w.value, w.size});
    }
    for (cache_op& op : machine_.take_cache_ops())
      run_.cache_ops.push_back(
          {moment, op.kind, op.address, op.count, op.pc, std::move(op.written_back)});
    // The machine's counts are running totals, so they are assigned after each call and not added
    // up: 12 reports made and 10 kept give 2 dropped.
    run_.reports_dropped = machine_.report_count() - reports.size();
    run_.register_writes_dropped = machine_.register_writes_dropped();
    run_.cache_ops_dropped = machine_.cache_ops_dropped();
  }

  void fail(const std::string& why) {
    run_.outcome = boot_outcome::failed;
    run_.failure = why;
  }

  disc_reader& disc_;
  const boot_options& options_;
  boot_run& run_;
  ppc_machine& machine_;
  bool memory_filled_;
  std::size_t reports_seen_ = 0;
  std::size_t writes_seen_ = 0;
};

}  // namespace

const char* loader_routine_name(loader_routine routine) {
  switch (routine) {
    case loader_routine::entry: return "loader_entry";
    case loader_routine::init: return "loader_init";
    case loader_routine::main: return "loader_main";
    case loader_routine::close: return "loader_close";
  }
  return "?";
}

// The span owns nothing and is valid only while the memory block lives; bytes_at gives a copy that
// does not depend on it.
std::span<const std::uint8_t> boot_run::memory_at(std::uint32_t address, std::uint32_t length) const {
  const std::size_t size = memory ? memory->size() : 0;
  // Comparing offsets and remainders avoids address + length, which could wrap. In 24 MiB, address
  // 0x817FFFFC with length 4 just fits, and length 5 throws.
  if (address < main_memory_start || address - main_memory_start > size ||
      length > size - (address - main_memory_start))
    throw std::out_of_range("outside the recorded main memory");
  return memory->bytes().subspan(address - main_memory_start, length);
}

std::vector<std::uint8_t> boot_run::bytes_at(std::uint32_t address, std::uint32_t length) const {
  const std::span<const std::uint8_t> bytes = memory_at(address, length);
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

std::uint32_t boot_run::word_at(std::uint32_t address) const {
  // The temporary vector lives until the end of the full expression, so its data() is still valid
  // while load_be32 reads it.
  return load_be32(bytes_at(address, 4).data());
}

namespace {

// The record is created outside the try, so what was gathered before an exception is returned with
// the failure. bad_alloc derives from std::exception and must be caught first to get its own
// message.
template <typename Run>
boot_run run_on_machine(const Run& run_it) {
  boot_run run;
  try {
    run_it(run);
  } catch (const std::bad_alloc&) {
    run.outcome = boot_outcome::emulator_failed;
    run.failure = "the emulator ran out of memory";
  } catch (const std::exception& e) {
    run.outcome = boot_outcome::emulator_failed;
    run.failure = std::string("the emulator failed: ") + e.what();
  }
  return run;
}

}  // namespace

boot_run run_boot_rom(disc_reader& disc, const boot_options& options) {
  return run_on_machine([&](boot_run& run) {
    // The machine ends with this lambda, but the shared pointer taken by finish() keeps its main
    // memory alive for the returned run.
    ppc_machine machine(options.machine);
    boot_rom rom(disc, options, run, machine, false);
    rom.run();
    rom.finish();
  });
}

boot_run run_boot_rom(disc_reader& disc, const boot_options& options, ppc_machine& machine) {
  // Stands outside run_on_machine, so a mismatch reaches the caller as an exception instead of
  // becoming an emulator_failed run.
  if (machine.options().shortcuts != options.machine.shortcuts ||
      machine.options().record_cache_ops != options.machine.record_cache_ops)
    throw std::invalid_argument("the machine was made with other settings than the run's");
  return run_on_machine([&](boot_run& run) {
    boot_rom rom(disc, options, run, machine, true);
    rom.run();
    rom.finish();
  });
}

// The moments are not compared, so the two writes may come from different calls. A third write,
// the reverse order or a size other than 4 gives false.
bool is_rumble_on_sequence(const std::vector<boot_register_write>& writes) {
  return writes.size() == 2 && writes[0].address == rumble_register &&
         writes[0].value == rumble_on && writes[0].size == 4 &&
         writes[1].address == transfer_register && writes[1].value == transfer_start &&
         writes[1].size == 4;
}

}  // namespace vorlin
