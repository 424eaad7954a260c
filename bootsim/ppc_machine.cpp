#include "bootsim/ppc_machine.h"

#include <unicorn/unicorn.h>

#include <cstring>
#include <new>
#include <stdexcept>

#if __has_include(<sys/mman.h>)
#include <sys/mman.h>
#endif

#include "base/endian.h"
#include "bootsim/report_format.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VORLIN_LEAK_CHECKED 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define VORLIN_LEAK_CHECKED 1
#endif

#if defined(VORLIN_LEAK_CHECKED)
// The engine keeps a bitmap for each page of code that the program writes
// to often, and frees none of them when it closes: its leak, not ours,
// which LeakSanitizer would report at the exit of every program that ran
// code that rewrites itself.
extern "C" const char* __lsan_default_suppressions() { return "leak:tb_invalidate_phys_page_fast_ppc\n"; }
#endif

namespace vorlin {

namespace {

// The boot ROM's scratch area lies outside main memory, so that nothing the
// emulator itself keeps shows up in the memory that a run leaves behind.
constexpr std::uint32_t scratch_start = 0x90000000;
constexpr std::uint32_t scratch_size = 0x00040000;
constexpr std::uint32_t return_sentinel = scratch_start + 0x000;  // b .
constexpr std::uint32_t report_routine = scratch_start + 0x010;   // blr
constexpr std::uint32_t variables = scratch_start + 0x100;
constexpr int variable_count = 16;
constexpr std::uint32_t stack_top = scratch_start + scratch_size - 0x100;

constexpr std::uint32_t branch_to_self = 0x48000000;  // b .
constexpr std::uint32_t branch_to_link = 0x4E800020;  // blr
constexpr std::uint32_t msr_floating_point = 0x2000;

// Arguments beyond r10 lie in the caller's parameter area, 8 bytes above r1.
constexpr std::uint32_t stack_parameter_area = 8;

constexpr std::uint32_t cache_block_size = 32;

// The loop that walks a cache instruction over a range of blocks:
//   X     0,rB        (or rA,rB with rA other than rB)
//   addi  rB,rB,32
//   bdnz  X
constexpr std::uint32_t addi_primary = 14;
constexpr std::uint32_t bdnz_back_two_words = 0x4200FFF8;
constexpr std::uint32_t cache_loop_length = 3;  // instructions

std::uint32_t addi_word(int target, int source, std::uint16_t immediate) {
  return (addi_primary << 26) | (static_cast<std::uint32_t>(target) << 21) |
         (static_cast<std::uint32_t>(source) << 16) | immediate;
}

// The instructions that change no byte of memory: a pass over a block may be
// recorded without running it.
bool leaves_memory_alone(cache_op_kind kind) {
  return kind == cache_op_kind::dcbf || kind == cache_op_kind::dcbst || kind == cache_op_kind::dcbi ||
         kind == cache_op_kind::icbi;
}

bool is_barrier(cache_op_kind kind) { return kind == cache_op_kind::sync || kind == cache_op_kind::isync; }

void check(uc_err err, const char* what) {
  if (err != UC_ERR_OK) throw std::runtime_error(std::string(what) + ": " + uc_strerror(err));
}

int gpr_id(int n) { return UC_PPC_REG_0 + n; }

// The engine's buffer for translated code is 1 GiB; it fails when the
// buffer fills, and flushing the buffer touches every page of it. A run
// stops translating long before (max_translated_instructions); a machine
// that serves many runs flushes between two of them, once its runs have
// translated this much.
constexpr std::uint64_t translations_before_a_flush = 3'000'000;  // instructions

// Word indices of the watched bits: main memory's words first, then the
// scratch area's.
constexpr std::size_t main_memory_words = main_memory_size / 4;
constexpr std::size_t watched_bit_count = main_memory_words + scratch_size / 4;

// The primary opcodes of mfspr, mtspr, mftb and the cache instructions (31),
// and of isync (19).
bool may_need_watch(std::uint32_t word) {
  const std::uint32_t primary = word >> 26;
  return primary == 31 || primary == 19;
}

std::size_t word_index(std::uint32_t address) {
  if (address >= main_memory_start && address < main_memory_end) return (address - main_memory_start) / 4;
  return main_memory_words + (address - scratch_start) / 4;
}

// The engine takes a buffer of this size for translated code when it opens,
// and ends the whole process (with status 1, which a caller would take for
// a verdict) when the system refuses it.
constexpr std::size_t translated_code_buffer = std::size_t{1} << 30;

// Asks for the room first, so that a system without it makes an allocation
// failure of ours instead.
void check_room_for_the_engine() {
#if __has_include(<sys/mman.h>)
  void* room = ::mmap(nullptr, translated_code_buffer, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                      -1, 0);
  if (room == MAP_FAILED) throw std::bad_alloc();
  ::munmap(room, translated_code_buffer);
#endif
}

uc_struct* open_engine() {
  check_room_for_the_engine();
  uc_struct* uc = nullptr;
  check(uc_open(UC_ARCH_PPC, static_cast<uc_mode>(UC_MODE_PPC32 | UC_MODE_BIG_ENDIAN), &uc), "uc_open");
  return uc;
}

}  // namespace

ppc_machine::ppc_machine(const machine_options& options)
    : options_(options),
      main_memory_(std::make_shared<memory_block>(main_memory_size)),
      scratch_(scratch_size),
      uc_(open_engine()),
      watched_bits_((watched_bit_count + 63) / 64) {
  try {
    // The model must be chosen before anything else touches the engine.
    check(uc_ctl_set_cpu_model(uc_, UC_CPU_PPC32_750CL_V2_0), "cpu model");
    check(uc_mem_map_ptr(uc_, main_memory_start, main_memory_size, UC_PROT_ALL, main_memory_->data()),
          "main memory");
    check(uc_mem_map_ptr(uc_, scratch_start, scratch_size, UC_PROT_ALL, scratch_.data()), "scratch area");
    check(uc_mmio_map(uc_, hardware_registers_start, hardware_registers_size, on_register_read,
                      this, on_register_write, this),
          "hardware registers");
    write_scratch_routines();
    add_code_hook(report_routine, reinterpret_cast<void*>(&ppc_machine::on_report_routine), this);
    // Every block passes through here before it runs: the budget is counted
    // a block at a time (the engine's own instruction count would hook every
    // instruction, which costs more than running it), and the block's words
    // are looked at for the instructions the machine runs itself.
    uc_hook hook = 0;
    check(uc_hook_add(uc_, &hook, UC_HOOK_BLOCK, reinterpret_cast<void*>(&ppc_machine::on_block), this,
                      std::uint64_t{1}, std::uint64_t{0}),
          "uc_hook_add");
    check(uc_hook_add(uc_, &hook, UC_HOOK_MEM_INVALID, reinterpret_cast<void*>(&ppc_machine::on_invalid_access),
                      this, std::uint64_t{1}, std::uint64_t{0}),
          "uc_hook_add");
    check(uc_hook_add(uc_, &hook, UC_HOOK_EDGE_GENERATED, reinterpret_cast<void*>(&ppc_machine::on_translation),
                      this, std::uint64_t{1}, std::uint64_t{0}),
          "uc_hook_add");
    check(uc_context_alloc(uc_, &initial_state_), "uc_context_alloc");
    check(uc_context_save(uc_, initial_state_), "uc_context_save");
  } catch (...) {
    if (initial_state_) uc_context_free(initial_state_);
    uc_close(uc_);
    throw;
  }
}

ppc_machine::~ppc_machine() {
  uc_context_free(initial_state_);
  uc_close(uc_);
}

void ppc_machine::flush_translations() {
  check(uc_ctl(uc_, UC_CTL_WRITE(UC_CTL_TB_FLUSH, 0)), "flush translated code");
  translated_ = 0;
}

void ppc_machine::write_scratch_routines() {
  write_word(return_sentinel, branch_to_self);
  write_word(report_routine, branch_to_link);
}

std::vector<std::uint32_t> pages_differing_from(const memory_block& memory, std::uint8_t fill) {
  std::uint8_t fill_page[memory_page_size];
  std::memset(fill_page, fill, sizeof fill_page);
  std::vector<std::uint32_t> changed;
  for (std::uint32_t at = 0; at + memory_page_size <= memory.size(); at += memory_page_size)
    if (std::memcmp(memory.data() + at, fill_page, sizeof fill_page) != 0) changed.push_back(at);
  return changed;
}

std::vector<std::uint32_t> ppc_machine::changed_pages(std::uint8_t fill) const {
  return pages_differing_from(*main_memory_, fill);
}

void ppc_machine::reset(std::uint8_t fill) { reset(fill, changed_pages(fill)); }

void ppc_machine::reset(std::uint8_t fill, const std::vector<std::uint32_t>& changed) {
  for (const std::uintptr_t hook : run_hooks_) check(uc_hook_del(uc_, static_cast<uc_hook>(hook)), "uc_hook_del");
  run_hooks_.clear();
  for (const std::uint32_t at : watched_addresses_) {
    const std::size_t bit = word_index(at);
    watched_bits_[bit / 64] &= ~(std::uint64_t{1} << (bit % 64));
  }
  watched_addresses_.clear();
  cache_ranges_.clear();
  check(uc_context_restore(uc_, initial_state_), "uc_context_restore");
  for (const std::uint32_t at : changed) std::memset(main_memory_->data() + at, fill, memory_page_size);
  std::memset(scratch_.data(), 0, scratch_.size());
  write_scratch_routines();
  // Flushing the whole translation cache costs more than a boot: only the
  // code of the two areas code can run from is dropped, and the cache is
  // flushed once it has grown.
  drop_translations(main_memory_start, main_memory_size);
  drop_translations(scratch_start, scratch_size);
  if (translated_ >= translations_before_a_flush) flush_translations();
  block_start_ = block_end_ = 0;
  block_word_count_ = 0;
  stopped_by_ = stop_reason::none;
  budget_ = spent_ = instructions_run_ = 0;
  translated_in_run_ = 0;
  time_base_ = time_base{};
  cache_ops_.clear();
  written_back_bytes_ = 0;
  cache_ops_dropped_ = 0;
  register_writes_.clear();
  register_writes_dropped_ = 0;
  reports_.clear();
  report_bytes_ = 0;
  report_count_ = 0;
  last_report_ = {};
  text_argument_count_ = 0;
  last_text_argument_.clear();
}

bool ppc_machine::is_mapped(std::uint32_t address, std::size_t count) const {
  return host_bytes(address, count) != nullptr;
}

// The host bytes behind a range of main memory or of the scratch area;
// nullptr for a range that is not wholly inside one of them.
const std::uint8_t* ppc_machine::host_bytes(std::uint32_t address, std::size_t count) const {
  const auto inside = [&](std::uint32_t start, std::uint32_t size) {
    return address >= start && address - start <= size && count <= size - (address - start);
  };
  if (inside(main_memory_start, main_memory_size)) return main_memory_->data() + (address - main_memory_start);
  if (inside(scratch_start, scratch_size)) return scratch_.data() + (address - scratch_start);
  return nullptr;
}

// The offset of the range in main memory; throws when it lies outside.
std::size_t ppc_machine::main_memory_offset(std::uint32_t address, std::size_t count) const {
  if (address < main_memory_start || address - main_memory_start > main_memory_size ||
      count > main_memory_size - (address - main_memory_start))
    throw std::out_of_range("outside main memory");
  return address - main_memory_start;
}

void ppc_machine::drop_translations(std::uint32_t address, std::size_t count) {
  if (count == 0) return;
  check(uc_ctl_remove_cache(uc_, std::uint64_t{address}, std::uint64_t{address} + count),
        "remove translated code");
}

void ppc_machine::write_memory(std::uint32_t address, const std::uint8_t* bytes, std::size_t count) {
  if (!is_mapped(address, count)) throw std::out_of_range("write outside emulated memory");
  if (count == 0) return;
  check(uc_mem_write(uc_, address, bytes, count), "uc_mem_write");
  drop_translations(address, count);
}

void ppc_machine::fill_main_memory(std::uint8_t byte) {
  std::memset(main_memory_->data(), byte, main_memory_->size());
  drop_translations(main_memory_start, main_memory_size);
}

bool ppc_machine::load_main_memory(std::uint32_t address, std::size_t count,
                                   const std::function<bool(std::uint8_t*)>& load) {
  std::uint8_t* const at = main_memory_->data() + main_memory_offset(address, count);
  const bool loaded = load(at);
  drop_translations(address, count);
  return loaded;
}

void ppc_machine::write_word(std::uint32_t address, std::uint32_t value) {
  std::uint8_t bytes[4];
  store_be32(bytes, value);
  write_memory(address, bytes, sizeof bytes);
}

std::vector<std::uint8_t> ppc_machine::read_memory(std::uint32_t address, std::size_t count) const {
  const std::uint8_t* bytes = host_bytes(address, count);
  if (!bytes) throw std::out_of_range("read outside emulated memory");
  return std::vector<std::uint8_t>(bytes, bytes + count);
}

std::uint32_t ppc_machine::read_word(std::uint32_t address) const {
  return load_be32(read_memory(address, 4).data());
}

std::string ppc_machine::read_text(std::uint32_t address, std::size_t limit) const {
  std::string text;
  for (const std::uint8_t* c = host_bytes(address, 1); text.size() < limit && c && *c != 0;
       c = host_bytes(++address, 1))
    text += static_cast<char>(*c);
  return text;
}

std::uint32_t ppc_machine::report_routine_address() const { return report_routine; }

std::uint32_t ppc_machine::variable_address(int index) const {
  if (index < 0 || index >= variable_count) throw std::out_of_range("no such boot ROM variable");
  return variables + 4 * static_cast<std::uint32_t>(index);
}

std::uint32_t ppc_machine::gpr(int n) const { return special_register(gpr_id(n)); }

void ppc_machine::set_gpr(int n, std::uint32_t value) { set_special_register(gpr_id(n), value); }

std::uint32_t ppc_machine::special_register(int id) const {
  std::uint32_t value = 0;
  check(uc_reg_read(uc_, id, &value), "uc_reg_read");
  return value;
}

void ppc_machine::set_special_register(int id, std::uint32_t value) {
  check(uc_reg_write(uc_, id, &value), "uc_reg_write");
}

std::uintptr_t ppc_machine::add_code_hook(std::uint32_t address, void* callback, void* user) {
  uc_hook hook = 0;
  check(uc_hook_add(uc_, &hook, UC_HOOK_CODE, callback, user, std::uint64_t{address},
                    std::uint64_t{address}),
        "uc_hook_add");
  return static_cast<std::uintptr_t>(hook);
}

void ppc_machine::stop(stop_reason why) {
  stopped_by_ = why;
  uc_emu_stop(uc_);
}

void ppc_machine::watch_cache_instructions(std::uint32_t begin, std::uint32_t end) {
  if (begin < end) cache_ranges_.emplace_back(begin & ~3u, end);
}

void ppc_machine::watch_text_argument(std::uint32_t address) {
  run_hooks_.push_back(add_code_hook(address, reinterpret_cast<void*>(&ppc_machine::on_text_argument), this));
}

bool ppc_machine::watches_cache_ops_at(std::uint32_t address) const {
  for (const auto& [begin, end] : cache_ranges_)
    if (address >= begin && address < end) return true;
  return false;
}

bool ppc_machine::is_watched(std::uint32_t address) const {
  const std::size_t i = word_index(address);
  return (watched_bits_[i / 64] >> (i % 64)) & 1;
}

// Cache instructions are watched to be recorded, and, where they change no
// byte, for the cache-loop shortcut.
bool ppc_machine::needs_watch(std::uint32_t address, std::uint32_t word) const {
  if (timer_instruction_of(word)) return true;
  const auto kind = cache_kind_of(word);
  if (!kind || !watches_cache_ops_at(address)) return false;
  return options_.record_cache_ops || (options_.shortcuts && leaves_memory_alone(*kind));
}

// Runs before every block, with the block's words as the engine translated
// them: a translated block always holds what memory held when it was last
// translated, because a store to its words, by the processor or from
// outside, drops the translation. The words are kept for the hooks, which
// must act on what runs, even where the block has since stored over
// itself. An instruction that needs a hook and has none gets one, and the
// block is translated again before it runs, since hooks are fixed when a
// block is translated.
bool ppc_machine::take_block(std::uint32_t address, std::uint32_t size) {
  block_start_ = address;
  block_end_ = address + size;
  block_word_count_ = 0;
  const std::uint8_t* bytes = host_bytes(address, size);
  if (!bytes) return true;
  const std::size_t count = size / 4;
  if (block_words_.size() < count) block_words_.resize(count);
  block_word_count_ = count;
  bool hooks_added = false;
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint32_t word = load_be32(bytes + 4 * i);
    block_words_[i] = word;
    // Every instruction the machine watches has one of two primary opcodes;
    // most words are let through on that alone.
    if (!may_need_watch(word)) continue;
    const std::uint32_t at = address + 4 * static_cast<std::uint32_t>(i);
    if (is_watched(at) || !needs_watch(at, word)) continue;
    if (watched_addresses_.size() == max_watched_instructions) {
      stop(stop_reason::watch_limit);
      return false;
    }
    const std::size_t bit = word_index(at);
    watched_bits_[bit / 64] |= std::uint64_t{1} << (bit % 64);
    watched_addresses_.push_back(at);
    run_hooks_.push_back(add_code_hook(at, reinterpret_cast<void*>(&ppc_machine::on_watched_instruction), this));
    hooks_added = true;
  }
  if (!hooks_added) return true;
  drop_translations(address, size);
  stop(stop_reason::retranslate);
  return false;
}

std::uint32_t ppc_machine::running_word(std::uint32_t address) const {
  if (address >= block_start_ && address < block_end_ && (address - block_start_) / 4 < block_word_count_)
    return block_words_[(address - block_start_) / 4];
  return read_word(address);
}

// The budget counts a block's instructions when it starts, so the ones from
// `pc` to the block's end are counted and not yet run.
std::uint64_t ppc_machine::instructions_before(std::uint32_t pc) const {
  return instructions_run_ + spent_ - (block_end_ - pc) / 4;
}

void ppc_machine::on_watched_instruction(uc_struct*, std::uint64_t address, std::uint32_t, void* user) {
  auto& self = *static_cast<ppc_machine*>(user);
  if (self.fault_pending_) return;
  const auto at = static_cast<std::uint32_t>(address);
  const std::uint32_t word = self.running_word(at);
  if (const auto timer = timer_instruction_of(word)) {
    self.run_timer_instruction(at, *timer);
  } else if (const auto kind = cache_kind_of(word); kind && self.needs_watch(at, word)) {
    self.run_cache_instruction(at, word, *kind);
  }
}

// Runs the access in the engine's place and goes on after it: moving the
// program counter from a hook makes the engine leave the block there and go
// on from the new address, without running the instruction.
void ppc_machine::run_timer_instruction(std::uint32_t pc, const timer_instruction& timer) {
  const std::uint64_t instructions = instructions_before(pc);
  switch (timer.access) {
    case timer_access::read_time_base_lower:
      set_gpr(timer.gpr, static_cast<std::uint32_t>(time_base_.read(instructions)));
      break;
    case timer_access::read_time_base_upper:
      set_gpr(timer.gpr, static_cast<std::uint32_t>(time_base_.read(instructions) >> 32));
      break;
    case timer_access::write_time_base_lower:
      time_base_.write_lower(instructions, gpr(timer.gpr));
      break;
    case timer_access::write_time_base_upper:
      time_base_.write_upper(instructions, gpr(timer.gpr));
      break;
    case timer_access::read_decrementer:
      set_gpr(timer.gpr, time_base_.read_decrementer(instructions));
      break;
    case timer_access::write_decrementer:
      time_base_.write_decrementer(instructions, gpr(timer.gpr));
      break;
  }
  // The rest of the block runs as a block of its own, counted anew.
  spent_ -= (block_end_ - (pc + 4)) / 4;
  set_special_register(UC_PPC_REG_PC, pc + 4);
}

void ppc_machine::run_cache_instruction(std::uint32_t pc, std::uint32_t word, cache_op_kind kind) {
  std::uint32_t effective = 0;
  if (!is_barrier(kind)) {
    const int ra = register_a_of(word);
    effective = (ra == 0 ? 0u : gpr(ra)) + gpr(register_b_of(word));
  }
  const std::uint32_t skipped = options_.shortcuts ? skip_cache_loop(word, kind, pc, effective) : 0;
  if (options_.record_cache_ops) record_cache_op(kind, effective, pc, skipped + 1);
}

// A cache loop over n blocks would run its three instructions n times, each
// through the hooks. Its instruction changes no byte, so the passes over all
// but the last block are recorded here and skipped: rB moves on to the last
// block and CTR to 1, and the processor runs the last pass and leaves the
// loop with rB and CTR as the whole loop would leave them. A loop is skipped
// only where running it pass by pass would end the same: its three words are
// the ones that run, in the running block and in memory, its blocks all lie in main
// memory (elsewhere a pass may fault, and must), the budget lasts through
// it, and the records have room for every pass. Returns how many passes were
// skipped.
std::uint32_t ppc_machine::skip_cache_loop(std::uint32_t word, cache_op_kind kind, std::uint32_t pc,
                                           std::uint32_t address) {
  if (!leaves_memory_alone(kind)) return 0;
  const int ra = register_a_of(word);
  const int rb = register_b_of(word);
  if (rb == 0 || ra == rb) return 0;
  const std::uint32_t loop[cache_loop_length] = {word, addi_word(rb, rb, cache_block_size),
                                                 bdnz_back_two_words};
  for (std::uint32_t i = 0; i < cache_loop_length; ++i) {
    const std::uint32_t at = pc + 4 * i;
    // The later passes run from memory as it is now, which a store earlier
    // in this block may have changed.
    if (at >= block_end_ || running_word(at) != loop[i] || read_word(at) != loop[i]) return 0;
  }
  const std::uint32_t passes = special_register(UC_PPC_REG_CTR);
  if (passes < 2) return 0;  // nothing to skip; 0 would loop 2^32 times
  const std::uint64_t first_block = address & ~(cache_block_size - 1);
  if (first_block < main_memory_start ||
      first_block + std::uint64_t{cache_block_size} * passes > main_memory_end)
    return 0;
  const std::uint32_t skipped = passes - 1;
  if (spent_ + std::uint64_t{cache_loop_length} * skipped >= budget_ || !can_record_blocks(passes)) return 0;
  set_gpr(rb, gpr(rb) + cache_block_size * skipped);
  set_special_register(UC_PPC_REG_CTR, 1);
  spent_ += std::uint64_t{cache_loop_length} * skipped;
  return skipped;
}

// Each block that starts counts against the budget. A block that is one
// branch to itself is where the processor stays for good: the call ends
// there at once, instead of spending the rest of its budget.
void ppc_machine::on_block(uc_struct*, std::uint64_t address, std::uint32_t size, void* user) {
  auto& self = *static_cast<ppc_machine*>(user);
  const auto at = static_cast<std::uint32_t>(address);
  if (at == return_sentinel || self.fault_pending_) return;
  if (self.translated_in_run_ > max_translated_instructions) {
    self.stop(stop_reason::translation_limit);
    return;
  }
  if (!self.take_block(at, size)) return;
  if (self.options_.shortcuts && self.block_word_count_ == 1 && self.block_words_[0] == branch_to_self) {
    self.stop(stop_reason::branch_to_self);
    return;
  }
  self.spent_ += size / 4;
  if (self.spent_ >= self.budget_) self.stop(stop_reason::budget);
}

// The access faults: the engine stops the call once it leaves the block.
bool ppc_machine::on_invalid_access(uc_struct*, int, std::uint64_t, int, std::int64_t, void* user) {
  static_cast<ppc_machine*>(user)->fault_pending_ = true;
  return false;
}

// Counts what the engine translates.
void ppc_machine::on_translation(uc_struct*, uc_tb* block, uc_tb*, void* user) {
  auto& self = *static_cast<ppc_machine*>(user);
  self.translated_ += block->icount;
  self.translated_in_run_ += block->icount;
}

// Whether `count` more dcbf or dcbst passes keep their blocks: the records
// hold at most max_written_back_bytes of them.
bool ppc_machine::can_record_blocks(std::uint32_t count) const {
  if (!options_.record_cache_ops) return true;
  return cache_ops_dropped_ == 0 && cache_ops_.size() < max_cache_records &&
         std::size_t{cache_block_size} * count <= max_written_back_bytes - written_back_bytes_;
}

// Extends the last record when the instruction runs again on the next
// blocks, else starts a new one. A flush extends it only while its blocks
// stay in mapped memory, so that written_back holds 32 bytes for each block
// or none. `count` blocks from `address` on lie all in mapped memory or all
// outside it. Past the record limits nothing more is recorded, only
// counted, so that the records of a run never hold more than a bounded
// amount of memory.
void ppc_machine::record_cache_op(cache_op_kind kind, std::uint32_t address, std::uint32_t pc,
                                  std::uint32_t count) {
  const bool writes_back = kind == cache_op_kind::dcbf || kind == cache_op_kind::dcbst;
  const std::uint32_t block = address & ~(cache_block_size - 1);
  const bool keeps_blocks = writes_back && is_mapped(block, cache_block_size);
  if (cache_ops_dropped_ != 0 || (keeps_blocks && !can_record_blocks(count))) {
    cache_ops_dropped_ += count;
    return;
  }
  cache_op* op = nullptr;
  if (!is_barrier(kind) && !cache_ops_.empty()) {
    cache_op& last = cache_ops_.back();
    if (last.kind == kind && last.pc == pc && last.block_address(last.count) == address &&
        !last.written_back.empty() == keeps_blocks) {
      last.count += count;
      op = &last;
    }
  }
  if (!op) {
    if (cache_ops_.size() == max_cache_records) {
      cache_ops_dropped_ += count;
      return;
    }
    op = &cache_ops_.emplace_back();
    op->kind = kind;
    op->address = address;
    op->count = count;
    op->pc = pc;
  }
  if (keeps_blocks) {
    const std::size_t bytes = std::size_t{cache_block_size} * count;
    const std::uint8_t* from = host_bytes(block, bytes);
    op->written_back.insert(op->written_back.end(), from, from + bytes);
    written_back_bytes_ += bytes;
  }
}

std::vector<cache_op> ppc_machine::take_cache_ops() {
  std::vector<cache_op> taken;
  taken.swap(cache_ops_);
  return taken;
}

void ppc_machine::on_report_routine(uc_struct*, std::uint64_t, std::uint32_t, void* user) {
  auto& self = *static_cast<ppc_machine*>(user);
  if (self.fault_pending_) return;
  int next_register = 4;
  std::uint32_t next_stack = self.gpr(1) + stack_parameter_area;
  report_arguments arguments;
  arguments.next_word = [&]() -> std::uint32_t {
    if (next_register <= 10) return self.gpr(next_register++);
    const std::uint32_t at = next_stack;
    next_stack += 4;
    return self.is_mapped(at, 4) ? self.read_word(at) : 0;
  };
  arguments.text_at = [&](std::uint32_t address) { return self.read_text(address); };
  report_call report;
  report.format = self.read_text(self.gpr(3));
  report.text = render_report(report.format, arguments);
  report.caller = self.special_register(UC_PPC_REG_LR);
  ++self.report_count_;
  const std::size_t bytes = report.format.size() + report.text.size();
  if (self.reports_.size() < max_reports && bytes <= max_report_bytes - self.report_bytes_) {
    self.report_bytes_ += bytes;
    self.reports_.push_back(report);
  }
  self.last_report_ = std::move(report);
}

void ppc_machine::on_text_argument(uc_struct*, std::uint64_t, std::uint32_t, void* user) {
  auto& self = *static_cast<ppc_machine*>(user);
  if (self.fault_pending_) return;
  ++self.text_argument_count_;
  self.last_text_argument_ = self.read_text(self.gpr(3));
}

void ppc_machine::on_register_write(uc_struct*, std::uint64_t offset, unsigned size,
                                    std::uint64_t value, void* user) {
  auto& self = *static_cast<ppc_machine*>(user);
  if (self.fault_pending_) return;
  if (self.register_writes_.size() == max_register_writes) {
    ++self.register_writes_dropped_;
    return;
  }
  self.register_writes_.push_back(register_write{
      static_cast<std::uint32_t>(hardware_registers_start + offset),
      static_cast<std::uint32_t>(value), size});
}

std::uint64_t ppc_machine::on_register_read(uc_struct*, std::uint64_t, unsigned, void*) {
  return 0;
}

call_result ppc_machine::call(std::uint32_t address, const std::vector<std::uint32_t>& arguments,
                              std::uint64_t budget) {
  if (arguments.size() > 8) throw std::invalid_argument("at most eight register arguments");
  for (int n = 0; n < 32; ++n) set_gpr(n, 0);
  for (std::size_t i = 0; i < arguments.size(); ++i)
    set_gpr(3 + static_cast<int>(i), arguments[i]);
  // A fresh frame with a zero back chain, 16-byte aligned as the ABI asks.
  set_gpr(1, stack_top);
  write_word(stack_top, 0);
  set_special_register(UC_PPC_REG_LR, return_sentinel);
  set_special_register(UC_PPC_REG_MSR, special_register(UC_PPC_REG_MSR) | msr_floating_point);

  budget_ = budget;
  spent_ = 0;
  fault_pending_ = false;
  uc_err err = UC_ERR_OK;
  std::uint32_t from = address;
  // A stop to translate a block again is the machine's own: the call goes
  // on where it stood.
  do {
    stopped_by_ = stop_reason::none;
    err = uc_emu_start(uc_, from, return_sentinel, 0, 0);
    from = special_register(UC_PPC_REG_PC);
  } while (err == UC_ERR_OK && stopped_by_ == stop_reason::retranslate);

  call_result result;
  result.pc = from;
  result.instructions = spent_;
  instructions_run_ += spent_;
  spent_ = 0;
  if (stopped_by_ == stop_reason::watch_limit) {
    result.outcome = call_outcome::emulator_limit;
    result.fault = "the program runs time base, decrementer or cache instructions at more than " +
                   std::to_string(max_watched_instructions) + " places";
  } else if (stopped_by_ == stop_reason::translation_limit) {
    result.outcome = call_outcome::emulator_limit;
    result.fault = "the program rewrites the code it runs so often that the emulator has translated " +
                   std::to_string(max_translated_instructions) + " instructions";
  } else if (err != UC_ERR_OK) {
    result.outcome = call_outcome::fault;
    result.fault = uc_strerror(err);
  } else if (result.pc == return_sentinel) {
    result.outcome = call_outcome::returned;
    result.value = gpr(3);
  } else if (stopped_by_ == stop_reason::branch_to_self ||
             (is_mapped(result.pc, 4) && read_word(result.pc) == branch_to_self)) {
    result.outcome = call_outcome::endless_loop;
  } else {
    result.outcome = call_outcome::budget_exhausted;
  }
  return result;
}

}  // namespace vorlin
