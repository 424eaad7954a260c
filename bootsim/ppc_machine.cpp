#include "bootsim/ppc_machine.h"

#include <unicorn/unicorn.h>

#include <cstring>
#include <optional>
#include <stdexcept>

#include "base/endian.h"
#include "bootsim/report_format.h"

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

void check(uc_err err, const char* what) {
  if (err != UC_ERR_OK) throw std::runtime_error(std::string(what) + ": " + uc_strerror(err));
}

int gpr_id(int n) { return UC_PPC_REG_0 + n; }

// Decodes the cache-block and barrier instructions of the processor.
std::optional<cache_op_kind> cache_kind_of(std::uint32_t word) {
  const std::uint32_t primary = word >> 26;
  const std::uint32_t extended = (word >> 1) & 0x3FF;
  if (primary == 19 && extended == 150) return cache_op_kind::isync;
  if (primary != 31) return std::nullopt;
  switch (extended) {
    case 86: return cache_op_kind::dcbf;
    case 470: return cache_op_kind::dcbi;
    case 54: return cache_op_kind::dcbst;
    case 1014: return cache_op_kind::dcbz;
    case 982: return cache_op_kind::icbi;
    case 598: return cache_op_kind::sync;
    default: return std::nullopt;
  }
}

// mftb, and mfspr of the time base registers TBL (268) and TBU (269).
bool reads_time_base(std::uint32_t word) {
  if (word >> 26 != 31) return false;
  const std::uint32_t extended = (word >> 1) & 0x3FF;
  const std::uint32_t spr = ((word >> 16) & 31) | (((word >> 11) & 31) << 5);
  return extended == 371 || (extended == 339 && (spr == 268 || spr == 269));
}

}  // namespace

const char* cache_op_name(cache_op_kind kind) {
  switch (kind) {
    case cache_op_kind::dcbf: return "dcbf";
    case cache_op_kind::dcbi: return "dcbi";
    case cache_op_kind::dcbst: return "dcbst";
    case cache_op_kind::dcbz: return "dcbz";
    case cache_op_kind::icbi: return "icbi";
    case cache_op_kind::sync: return "sync";
    case cache_op_kind::isync: return "isync";
  }
  return "?";
}

ppc_machine::ppc_machine() : main_memory_(std::make_shared<memory_block>(main_memory_size)) {
  check(uc_open(UC_ARCH_PPC, static_cast<uc_mode>(UC_MODE_PPC32 | UC_MODE_BIG_ENDIAN), &uc_),
        "uc_open");
  try {
    // The model must be chosen before anything else touches the engine.
    check(uc_ctl_set_cpu_model(uc_, UC_CPU_PPC32_750CL_V2_0), "cpu model");
    check(uc_mem_map_ptr(uc_, main_memory_start, main_memory_size, UC_PROT_ALL, main_memory_->data()),
          "main memory");
    check(uc_mem_map(uc_, scratch_start, scratch_size, UC_PROT_ALL), "scratch area");
    check(uc_mmio_map(uc_, hardware_registers_start, hardware_registers_size, on_register_read,
                      this, on_register_write, this),
          "hardware registers");
    write_word(return_sentinel, branch_to_self);
    write_word(report_routine, branch_to_link);
    add_code_hook(report_routine, reinterpret_cast<void*>(&ppc_machine::on_report_routine), this);
    // The budget is counted here, a block at a time. The engine's own
    // instruction count would hook every instruction, which costs more than
    // running it.
    uc_hook hook = 0;
    check(uc_hook_add(uc_, &hook, UC_HOOK_BLOCK, reinterpret_cast<void*>(&ppc_machine::on_block), this,
                      std::uint64_t{1}, std::uint64_t{0}),
          "uc_hook_add");
  } catch (...) {
    uc_close(uc_);
    throw;
  }
}

ppc_machine::~ppc_machine() { uc_close(uc_); }

bool ppc_machine::is_mapped(std::uint32_t address, std::size_t count) const {
  const auto inside = [&](std::uint32_t start, std::uint32_t size) {
    return address >= start && address - start <= size && count <= size - (address - start);
  };
  return inside(main_memory_start, main_memory_size) || inside(scratch_start, scratch_size);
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
  if (!is_mapped(address, count)) throw std::out_of_range("read outside emulated memory");
  std::vector<std::uint8_t> bytes(count);
  if (count != 0) check(uc_mem_read(uc_, address, bytes.data(), count), "uc_mem_read");
  return bytes;
}

std::uint32_t ppc_machine::read_word(std::uint32_t address) const {
  return load_be32(read_memory(address, 4).data());
}

std::string ppc_machine::read_text(std::uint32_t address, std::size_t limit) const {
  std::string text;
  while (text.size() < limit && is_mapped(address, 1)) {
    std::uint8_t c = 0;
    check(uc_mem_read(uc_, address, &c, 1), "uc_mem_read");
    if (c == 0) break;
    text += static_cast<char>(c);
    ++address;
  }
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

void ppc_machine::add_code_hook(std::uint32_t address, void* callback, void* user) {
  uc_hook hook = 0;
  check(uc_hook_add(uc_, &hook, UC_HOOK_CODE, callback, user, std::uint64_t{address},
                    std::uint64_t{address}),
        "uc_hook_add");
}

void ppc_machine::stop(stop_reason why) {
  stopped_by_ = why;
  uc_emu_stop(uc_);
}

void ppc_machine::watch_cache_instructions(std::uint32_t begin, std::uint32_t end) {
  begin &= ~3u;
  for (std::uint32_t at = begin; at < end && end - at >= 4; at += 4) {
    const std::uint32_t word = read_word(at);
    if ((!cache_kind_of(word) && !reads_time_base(word)) || watched_.count(at) != 0) continue;
    watched_instruction& watched = watched_[at];
    watched = watched_instruction{this, word};
    add_code_hook(at, reinterpret_cast<void*>(&ppc_machine::on_watched_instruction), &watched);
  }
}

void ppc_machine::watch_text_argument(std::uint32_t address) {
  add_code_hook(address, reinterpret_cast<void*>(&ppc_machine::on_text_argument), this);
}

void ppc_machine::on_watched_instruction(uc_struct*, std::uint64_t address, std::uint32_t,
                                         void* user) {
  const auto& watched = *static_cast<const watched_instruction*>(user);
  ppc_machine& self = *watched.machine;
  if (reads_time_base(watched.word)) {
    self.stop(stop_reason::time_base);
    return;
  }
  const cache_op_kind kind = *cache_kind_of(watched.word);
  std::uint32_t effective = 0;
  if (kind != cache_op_kind::sync && kind != cache_op_kind::isync) {
    const int ra = static_cast<int>((watched.word >> 16) & 31);
    const int rb = static_cast<int>((watched.word >> 11) & 31);
    effective = (ra == 0 ? 0u : self.gpr(ra)) + self.gpr(rb);
  }
  const auto at = static_cast<std::uint32_t>(address);
  const std::uint32_t skipped = self.skip_cache_loop(watched, kind, at, effective);
  self.record_cache_op(kind, effective, at, skipped + 1);
}

// A cache loop over n blocks would run its three instructions n times, each
// through the hooks. Its instruction changes no byte, so the passes over all
// but the last block are recorded here and skipped: rB moves on to the last
// block and CTR to 1, and the processor runs the last pass and leaves the
// loop with rB and CTR as the whole loop would leave them. Only a loop whose
// blocks all lie in main memory is skipped: elsewhere a pass may fault, and
// must. Returns how many passes were skipped.
std::uint32_t ppc_machine::skip_cache_loop(const watched_instruction& watched, cache_op_kind kind,
                                           std::uint32_t pc, std::uint32_t address) {
  if (!leaves_memory_alone(kind)) return 0;
  const int ra = static_cast<int>((watched.word >> 16) & 31);
  const int rb = static_cast<int>((watched.word >> 11) & 31);
  if (rb == 0 || ra == rb) return 0;
  if (!is_mapped(pc, 4 * cache_loop_length) || read_word(pc + 4) != addi_word(rb, rb, cache_block_size) ||
      read_word(pc + 8) != bdnz_back_two_words)
    return 0;
  const std::uint32_t passes = special_register(UC_PPC_REG_CTR);
  if (passes < 2) return 0;  // nothing to skip; 0 would loop 2^32 times
  const std::uint64_t first_block = address & ~(cache_block_size - 1);
  if (first_block < main_memory_start ||
      first_block + std::uint64_t{cache_block_size} * passes > main_memory_end)
    return 0;
  const std::uint32_t skipped = passes - 1;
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
  if (at == return_sentinel) return;
  if (size == 4 && self.is_mapped(at, 4) && self.read_word(at) == branch_to_self) {
    self.stop(stop_reason::branch_to_self);
    return;
  }
  self.spent_ += size / 4;
  if (self.spent_ >= self.budget_) self.stop(stop_reason::budget);
}

// Extends the last record when the instruction runs again on the next
// blocks, else starts a new one. A flush extends it only while its blocks
// stay in mapped memory, so that written_back holds 32 bytes for each block
// or none. `count` blocks from `address` on lie all in mapped memory or all
// outside it.
void ppc_machine::record_cache_op(cache_op_kind kind, std::uint32_t address, std::uint32_t pc,
                                  std::uint32_t count) {
  const bool is_barrier = kind == cache_op_kind::sync || kind == cache_op_kind::isync;
  const bool writes_back = kind == cache_op_kind::dcbf || kind == cache_op_kind::dcbst;
  const std::uint32_t block = address & ~(cache_block_size - 1);
  const bool keeps_blocks = writes_back && is_mapped(block, cache_block_size);
  cache_op* op = nullptr;
  if (!is_barrier && !cache_ops_.empty()) {
    cache_op& last = cache_ops_.back();
    if (last.kind == kind && last.pc == pc && last.block_address(last.count) == address &&
        !last.written_back.empty() == keeps_blocks) {
      last.count += count;
      op = &last;
    }
  }
  if (!op) {
    op = &cache_ops_.emplace_back();
    op->kind = kind;
    op->address = address;
    op->count = count;
    op->pc = pc;
  }
  if (keeps_blocks) {
    const std::size_t end = op->written_back.size();
    op->written_back.resize(end + std::size_t{cache_block_size} * count);
    check(uc_mem_read(uc_, block, op->written_back.data() + end, std::size_t{cache_block_size} * count),
          "uc_mem_read");
  }
}

std::vector<cache_op> ppc_machine::take_cache_ops() {
  std::vector<cache_op> taken;
  taken.swap(cache_ops_);
  return taken;
}

void ppc_machine::on_report_routine(uc_struct*, std::uint64_t, std::uint32_t, void* user) {
  auto& self = *static_cast<ppc_machine*>(user);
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
  self.reports_.push_back(std::move(report));
}

void ppc_machine::on_text_argument(uc_struct*, std::uint64_t, std::uint32_t, void* user) {
  auto& self = *static_cast<ppc_machine*>(user);
  self.text_arguments_.push_back(self.read_text(self.gpr(3)));
}

void ppc_machine::on_register_write(uc_struct*, std::uint64_t offset, unsigned size,
                                    std::uint64_t value, void* user) {
  auto& self = *static_cast<ppc_machine*>(user);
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

  call_result result;
  stopped_by_ = stop_reason::none;
  budget_ = budget;
  spent_ = 0;
  const uc_err err = uc_emu_start(uc_, address, return_sentinel, 0, 0);
  result.pc = special_register(UC_PPC_REG_PC);
  if (stopped_by_ == stop_reason::time_base) {
    result.outcome = call_outcome::time_base;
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
