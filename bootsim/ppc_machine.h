#pragma once
// One emulated console processor on the Unicorn engine: main memory, the
// hardware registers, a scratch area of the boot ROM's own (stack, return
// sentinel, report routine, variables), and routine calls by the 32-bit
// PowerPC calling convention. It records what the emulated program does that
// the boot ROM and the tests judge: cache instructions, register writes and
// report texts. A machine serves one run; make a fresh one for the next.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bootsim/memory_block.h"

struct uc_struct;

namespace vorlin {

inline constexpr std::uint32_t main_memory_start = 0x80000000;
inline constexpr std::uint32_t main_memory_size = 0x01800000;  // 24 MiB
inline constexpr std::uint32_t main_memory_end = main_memory_start + main_memory_size;
inline constexpr std::uint32_t hardware_registers_start = 0xCC000000;
inline constexpr std::uint32_t hardware_registers_size = 0x00010000;

enum class cache_op_kind { dcbf, dcbi, dcbst, dcbz, icbi, sync, isync };
const char* cache_op_name(cache_op_kind kind);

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
  time_base,         // stopped before an instruction that reads the time base
};

struct call_result {
  call_outcome outcome = call_outcome::fault;
  std::uint32_t value = 0;  // r3 when the routine returned
  std::uint32_t pc = 0;     // where the processor stood at the end
  std::string fault;        // the engine's error text, for `fault`
};

class ppc_machine {
 public:
  // Throws std::runtime_error when the engine cannot be set up.
  ppc_machine();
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
  // The disc drive's DMA: `load` writes `count` bytes straight to where they
  // go in main memory, and says whether it could. Translated code over the
  // range is dropped. Throws std::out_of_range for ranges outside main memory.
  bool load_main_memory(std::uint32_t address, std::size_t count,
                        const std::function<bool(std::uint8_t*)>& load);

  // Records every dcbf, dcbi, dcbst, dcbz, icbi, sync and isync that runs
  // from [begin, end), and stops a call before any instruction there that
  // reads the time base (the engine cannot run those: it takes the host
  // process down). Scans the code that is in memory now.
  void watch_cache_instructions(std::uint32_t begin, std::uint32_t end);
  // Records the text that r3 points to each time execution reaches `address`
  // (the entry of a routine that takes a text as its first argument).
  void watch_text_argument(std::uint32_t address);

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
  const std::vector<register_write>& register_writes() const { return register_writes_; }
  const std::vector<report_call>& reports() const { return reports_; }
  const std::vector<std::string>& text_arguments() const { return text_arguments_; }

 private:
  // One watched instruction: its hook's own data, so that running it costs
  // no lookup.
  struct watched_instruction {
    ppc_machine* machine = nullptr;
    std::uint32_t word = 0;
  };
  // Why the engine was stopped from inside a call.
  enum class stop_reason { none, time_base, branch_to_self, budget };

  static void on_watched_instruction(uc_struct* uc, std::uint64_t address, std::uint32_t size,
                                     void* user);
  static void on_block(uc_struct* uc, std::uint64_t address, std::uint32_t size, void* user);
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
  void add_code_hook(std::uint32_t address, void* callback, void* user);
  void stop(stop_reason why);
  bool is_mapped(std::uint32_t address, std::size_t count) const;
  std::size_t main_memory_offset(std::uint32_t address, std::size_t count) const;
  void drop_translations(std::uint32_t address, std::size_t count);
  void record_cache_op(cache_op_kind kind, std::uint32_t address, std::uint32_t pc,
                       std::uint32_t count);
  std::uint32_t skip_cache_loop(const watched_instruction& watched, cache_op_kind kind,
                                std::uint32_t pc, std::uint32_t address);

  // The engine runs on these bytes; the destructor closes it before they go.
  std::shared_ptr<memory_block> main_memory_;
  uc_struct* uc_ = nullptr;
  // By address; a map's entries stay where they are, so each hook can keep
  // a pointer to its own.
  std::map<std::uint32_t, watched_instruction> watched_;
  stop_reason stopped_by_ = stop_reason::none;
  std::uint64_t budget_ = 0;  // of the call that runs
  std::uint64_t spent_ = 0;
  std::vector<cache_op> cache_ops_;
  std::vector<register_write> register_writes_;
  std::vector<report_call> reports_;
  std::vector<std::string> text_arguments_;
};

}  // namespace vorlin
