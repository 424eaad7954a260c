#pragma once
// One emulated console processor on the Unicorn engine: main memory, the
// hardware registers, a scratch area of the boot ROM's own (stack, return
// sentinel, report routine, variables), and routine calls by the 32-bit
// PowerPC calling convention. It records what the emulated program does that
// the boot ROM and the tests judge: cache instructions, register writes and
// report texts. A machine serves one run; reset() makes it as it was made,
// for the next.
//
// The machine looks at every block of code as it is about to run, in the
// words the processor runs, whether they were loaded from the disc, written
// by the program or copied anywhere: the time base and decrementer accesses
// in it, which the engine cannot run, it runs itself, and the cache
// instructions it records. Code that rewrites itself is followed the same way.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "bootsim/memory_block.h"
#include "bootsim/ppc_instructions.h"
#include "bootsim/time_base.h"

struct uc_struct;
struct uc_context;
struct uc_tb;

namespace vorlin {

inline constexpr std::uint32_t main_memory_start = 0x80000000;
inline constexpr std::uint32_t main_memory_size = 0x01800000;  // 24 MiB
inline constexpr std::uint32_t main_memory_end = main_memory_start + main_memory_size;
inline constexpr std::uint32_t memory_page_size = 4096;
inline constexpr std::uint32_t hardware_registers_start = 0xCC000000;
inline constexpr std::uint32_t hardware_registers_size = 0x00010000;

// What one machine keeps at most, so that no program can make it hold more
// than a bounded amount of memory. Events past a limit are counted, not kept.
inline constexpr std::size_t max_watched_instructions = 1024;  // places, a hook each
inline constexpr std::size_t max_cache_records = std::size_t{1} << 20;
inline constexpr std::size_t max_written_back_bytes = std::size_t{64} << 20;
inline constexpr std::size_t max_register_writes = std::size_t{1} << 16;
inline constexpr std::size_t max_reports = 4096;
inline constexpr std::size_t max_report_bytes = std::size_t{1} << 20;
// Code is translated before it runs, and again after it is rewritten; a
// program that rewrites itself without end would keep the emulator
// translating for minutes, and fill its memory with translated code (some
// 100 bytes an instruction). Most runs translate some thousands.
inline constexpr std::uint64_t max_translated_instructions = 1'500'000;

struct machine_options {
  // Shortcuts that change the time a call takes, never what it does: a
  // cache loop recorded whole instead of pass by pass, and a branch to
  // itself ending the call at once instead of spending the budget. Off, the
  // machine runs every instruction the plain way, to check the shortcuts.
  bool shortcuts = true;
  // Whether cache instructions in the watched ranges are recorded. They are
  // watched either way, for the cache-loop shortcut.
  bool record_cache_ops = true;
};

// One cache instruction that ran `count` times in a row, each time on the
// block 32 bytes above the last: a loop over a range is one record, however
// long the range, and the record still names every block it touched.
struct cache_op {
  cache_op_kind kind = cache_op_kind::sync;
  std::uint32_t address = 0;  // the first effective address (rA|0) + rB; 0 for sync and isync
  std::uint32_t count = 1;    // the i-th run's address is address + 32 * i
  std::uint32_t pc = 0;
  // For dcbf and dcbst: the blocks that the instruction wrote back, 32 bytes
  // each in the order it ran, as memory held them then (so a test can tell
  // a flush that came too early). Empty when they lie outside memory.
  std::vector<std::uint8_t> written_back;

  std::uint32_t block_address(std::uint32_t i) const { return address + 32 * i; }
};

struct register_write {
  std::uint32_t address = 0;
  std::uint32_t value = 0;  // as the register receives it
  unsigned size = 0;        // in bytes
};

struct report_call {
  std::string format;
  std::string text;            // the format rendered with its arguments
  std::uint32_t caller = 0;    // the return address (LR) of the call
};

enum class call_outcome {
  returned,          // reached the return sentinel
  endless_loop,      // reached a branch to itself, which it never leaves
  budget_exhausted,  // the budget ran out anywhere else
  fault,             // the engine stopped with an error
  emulator_limit,    // the program needs more than the machine can follow
};

struct call_result {
  call_outcome outcome = call_outcome::fault;
  std::uint32_t value = 0;        // r3 when the routine returned
  std::uint32_t pc = 0;           // where the processor stood at the end
  std::string fault;              // the engine's error text, for `fault` and `emulator_limit`
  std::uint64_t instructions = 0;  // run by the call, counted as the budget counts them
};

// The offsets of the 4 KiB pages of `memory` that hold a byte other than
// `fill`.
std::vector<std::uint32_t> pages_differing_from(const memory_block& memory, std::uint8_t fill);

class ppc_machine {
 public:
  // Throws std::runtime_error when the engine cannot be set up.
  explicit ppc_machine(const machine_options& options = {});
  ~ppc_machine();
  ppc_machine(const ppc_machine&) = delete;
  ppc_machine& operator=(const ppc_machine&) = delete;

  // Memory access from outside the processor, like the disc drive's DMA:
  // translated code over the range is dropped, so rewritten code runs anew.
  // Throws std::out_of_range for ranges that are not mapped.
  void write_memory(std::uint32_t address, const std::uint8_t* bytes, std::size_t count);
  void write_word(std::uint32_t address, std::uint32_t value);
  std::vector<std::uint8_t> read_memory(std::uint32_t address, std::size_t count) const;
  std::uint32_t read_word(std::uint32_t address) const;
  // The zero-ended text at the address, at most `limit` characters; stops at
  // the end of mapped memory.
  std::string read_text(std::uint32_t address, std::size_t limit = 4096) const;
  // All 24 MiB of main memory, from 0x80000000: the machine's own bytes,
  // shared, not copied, so they outlive the machine.
  std::shared_ptr<const memory_block> main_memory() const { return main_memory_; }
  // Every byte of main memory set to `byte`, as if the console had left it.
  void fill_main_memory(std::uint8_t byte);
  // The machine as it was made, with main memory all `fill`: what the last
  // run changed is put back (each 4 KiB page that differs from the fill is
  // filled again), so that a machine can serve many runs without a new
  // engine and 24 MiB of fresh memory each time. The bytes that
  // main_memory() gave out change with it.
  void reset(std::uint8_t fill);
  // The same, given the pages that differ from the fill (changed_pages of
  // the last run, with nothing written since).
  void reset(std::uint8_t fill, const std::vector<std::uint32_t>& changed);
  // The offsets in main memory of the 4 KiB pages that hold a byte other
  // than `fill`.
  std::vector<std::uint32_t> changed_pages(std::uint8_t fill) const;
  // The disc drive's DMA: `load` writes `count` bytes straight to where they
  // go in main memory, and says whether it could. Translated code over the
  // range is dropped. Throws std::out_of_range for ranges outside main memory.
  bool load_main_memory(std::uint32_t address, std::size_t count,
                        const std::function<bool(std::uint8_t*)>& load);

  // Records every dcbf, dcbi, dcbst, dcbz, icbi, sync and isync that runs
  // from [begin, end), as the words there are when they run.
  void watch_cache_instructions(std::uint32_t begin, std::uint32_t end);
  // Records the text that r3 points to each time execution reaches `address`
  // (the entry of a routine that takes a text as its first argument).
  void watch_text_argument(std::uint32_t address);
  const machine_options& options() const { return options_; }

  // A routine of the boot ROM's that prints: a call records a report_call.
  std::uint32_t report_routine_address() const;
  // The boot ROM's own 32-bit variables (0 to 15), outside main memory.
  std::uint32_t variable_address(int index) const;

  // Calls the routine at `address` with up to eight arguments in r3 to r10,
  // the return address set to a sentinel, and runs at most `budget`
  // instructions, counted a translated block at a time (so the call may run
  // a few more before it is stopped).
  call_result call(std::uint32_t address, const std::vector<std::uint32_t>& arguments,
                   std::uint64_t budget);

  const std::vector<cache_op>& cache_ops() const { return cache_ops_; }
  // The records so far, moved out: the machine starts a fresh list.
  std::vector<cache_op> take_cache_ops();
  // Cache instructions that ran past the record limits, not recorded.
  std::uint64_t cache_ops_dropped() const { return cache_ops_dropped_; }
  // The first max_register_writes writes, and how many were not kept.
  const std::vector<register_write>& register_writes() const { return register_writes_; }
  std::uint64_t register_writes_dropped() const { return register_writes_dropped_; }
  // The reports kept (up to max_reports, max_report_bytes of text), how many
  // were made in all, and the last one made, kept or not.
  const std::vector<report_call>& reports() const { return reports_; }
  std::uint64_t report_count() const { return report_count_; }
  const report_call& last_report() const { return last_report_; }
  // How often the watched text argument's routine was entered, and the text
  // it was given the last time.
  std::uint64_t text_argument_count() const { return text_argument_count_; }
  const std::string& last_text_argument() const { return last_text_argument_; }
  // Instructions run by all calls so far; the time base counts from these.
  std::uint64_t instructions_run() const { return instructions_run_; }

 private:
  // Why the engine was stopped from inside a call.
  enum class stop_reason {
    none,
    retranslate,
    branch_to_self,
    budget,
    watch_limit,
    translation_limit,
  };

  static void on_watched_instruction(uc_struct* uc, std::uint64_t address, std::uint32_t size,
                                     void* user);
  static void on_block(uc_struct* uc, std::uint64_t address, std::uint32_t size, void* user);
  static void on_translation(uc_struct* uc, uc_tb* block, uc_tb* previous, void* user);
  static bool on_invalid_access(uc_struct* uc, int type, std::uint64_t address, int size, std::int64_t value,
                                void* user);
  static void on_report_routine(uc_struct* uc, std::uint64_t address, std::uint32_t size,
                                void* user);
  static void on_text_argument(uc_struct* uc, std::uint64_t address, std::uint32_t size,
                               void* user);
  static void on_register_write(uc_struct* uc, std::uint64_t offset, unsigned size,
                                std::uint64_t value, void* user);
  static std::uint64_t on_register_read(uc_struct* uc, std::uint64_t offset, unsigned size,
                                        void* user);

  std::uint32_t gpr(int n) const;
  void set_gpr(int n, std::uint32_t value);
  std::uint32_t special_register(int id) const;
  void set_special_register(int id, std::uint32_t value);
  std::uintptr_t add_code_hook(std::uint32_t address, void* callback, void* user);
  void write_scratch_routines();
  void flush_translations();

  void stop(stop_reason why);
  bool is_mapped(std::uint32_t address, std::size_t count) const;
  const std::uint8_t* host_bytes(std::uint32_t address, std::size_t count) const;
  std::size_t main_memory_offset(std::uint32_t address, std::size_t count) const;
  void drop_translations(std::uint32_t address, std::size_t count);

  // The block about to run: its words as the processor runs them, and the
  // hooks its special instructions need. False when the call was stopped to
  // translate the block again with new hooks.
  bool take_block(std::uint32_t address, std::uint32_t size);
  bool needs_watch(std::uint32_t address, std::uint32_t word) const;
  bool is_watched(std::uint32_t address) const;
  bool watches_cache_ops_at(std::uint32_t address) const;
  // The word at the address as the running block holds it.
  std::uint32_t running_word(std::uint32_t address) const;
  // Instructions run before the one at `pc` in the running block.
  std::uint64_t instructions_before(std::uint32_t pc) const;

  void run_timer_instruction(std::uint32_t pc, const timer_instruction& timer);
  void run_cache_instruction(std::uint32_t pc, std::uint32_t word, cache_op_kind kind);
  bool can_record_blocks(std::uint32_t count) const;
  void record_cache_op(cache_op_kind kind, std::uint32_t address, std::uint32_t pc,
                       std::uint32_t count);
  std::uint32_t skip_cache_loop(std::uint32_t word, cache_op_kind kind, std::uint32_t pc,
                                std::uint32_t address);

  machine_options options_;
  // The engine runs on these bytes; the destructor closes it before they go.
  std::shared_ptr<memory_block> main_memory_;
  memory_block scratch_;
  uc_struct* uc_ = nullptr;
  // The processor's state when the machine was made, for reset().
  uc_context* initial_state_ = nullptr;
  // The hooks a run adds, removed by reset().
  std::vector<std::uintptr_t> run_hooks_;
  std::vector<std::uint32_t> watched_addresses_;

  // One bit a word of main memory and of the scratch area: whether a hook
  // watches the instruction there.
  std::vector<std::uint64_t> watched_bits_;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> cache_ranges_;

  std::uint32_t block_start_ = 0;
  std::uint32_t block_end_ = 0;
  std::vector<std::uint32_t> block_words_;  // the first block_word_count_ are the block's
  std::size_t block_word_count_ = 0;

  stop_reason stopped_by_ = stop_reason::none;
  // An access outside mapped memory ends the call, but the engine runs on
  // to the end of the instruction's block first, through the hooks there:
  // they must then do nothing.
  bool fault_pending_ = false;
  // Instructions translated since the translated code was last flushed, and
  // since the machine was made or reset.
  std::uint64_t translated_ = 0;
  std::uint64_t translated_in_run_ = 0;
  std::uint64_t budget_ = 0;  // of the call that runs
  std::uint64_t spent_ = 0;
  std::uint64_t instructions_run_ = 0;  // by the calls before this one
  time_base time_base_;

  std::vector<cache_op> cache_ops_;
  std::size_t written_back_bytes_ = 0;
  std::uint64_t cache_ops_dropped_ = 0;
  std::vector<register_write> register_writes_;
  std::uint64_t register_writes_dropped_ = 0;
  std::vector<report_call> reports_;
  std::size_t report_bytes_ = 0;
  std::uint64_t report_count_ = 0;
  report_call last_report_;
  std::uint64_t text_argument_count_ = 0;
  std::string last_text_argument_;
};

}  // namespace vorlin
