// The processor's record of cache instructions: a loop over consecutive
// blocks is one record, whether the loop is skipped as a whole or run pass by
// pass, and skipping it leaves the registers, the memory and the faults as
// running it would. Code that rewrites itself, and the time base and
// decrementer, which the machine runs in the engine's place.

#include "bootsim/ppc_machine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "base/endian.h"
#include "tests/support/hand_apploader.h"
#include "tests/support/ppc_words.h"

namespace vorlin {
namespace {

constexpr std::uint32_t code_address = 0x80001000;
constexpr std::uint64_t budget = 10'000'000;

// Instruction words.
constexpr std::uint32_t dcbf_r3 = 0x7C0018AC;   // dcbf 0,r3
constexpr std::uint32_t dcbst_r3 = 0x7C00186C;  // dcbst 0,r3
constexpr std::uint32_t dcbi_r3 = 0x7C001BAC;   // dcbi 0,r3
constexpr std::uint32_t icbi_r3 = 0x7C001FAC;   // icbi 0,r3
constexpr std::uint32_t dcbz_r3 = 0x7C001FEC;   // dcbz 0,r3
constexpr std::uint32_t mtctr_r4 = 0x7C8903A6;
constexpr std::uint32_t mfctr_r4 = 0x7C8902A6;
constexpr std::uint32_t add_r3_r3_r4 = 0x7C632214;
constexpr std::uint32_t bdnz_back_two = 0x4200FFF8;
constexpr std::uint32_t blr = 0x4E800020;

std::uint32_t addi_r3_r3(std::uint16_t step) { return 0x38630000u | step; }

// routine(start r3, passes r4): CTR = passes; loop: op 0,r3; r3 += step;
// bdnz loop. It returns r3 + CTR, so that both show in its result.
std::vector<std::uint32_t> cache_loop(std::uint32_t op, std::uint16_t step) {
  return {mtctr_r4, op, addi_r3_r3(step), bdnz_back_two, mfctr_r4, add_r3_r3_r4, blr};
}

std::string ops_text(const std::vector<cache_op>& ops) {
  std::string text;
  for (const cache_op& op : ops) {
    char line[48];
    std::snprintf(line, sizeof line, "%s %08X x%u\n", cache_op_name(op.kind), op.address, op.count);
    text += line;
  }
  return text;
}

struct loop_run {
  call_result result;
  std::vector<cache_op> ops;
};

loop_run run_loop(ppc_machine& machine, const std::vector<std::uint32_t>& code, std::uint32_t start,
                  std::uint32_t passes) {
  for (std::size_t i = 0; i < code.size(); ++i)
    machine.write_word(code_address + 4 * static_cast<std::uint32_t>(i), code[i]);
  machine.watch_cache_instructions(code_address, code_address + 4 * static_cast<std::uint32_t>(code.size()));
  loop_run run;
  run.result = machine.call(code_address, {start, passes}, budget);
  run.ops = machine.take_cache_ops();
  return run;
}

machine_options plain_options() {
  machine_options options;
  options.shortcuts = false;
  return options;
}

TEST(PpcMachine, ACacheLoopIsOneRecordAndEndsWhereRunningItWould) {
  struct loop_case {
    const char* name;
    std::uint32_t op;
    std::uint16_t step;
    std::uint32_t start;
    std::uint32_t passes;
    const char* ops;
  };
  const loop_case cases[] = {
      {"dcbi over four blocks", dcbi_r3, 32, 0x80010000, 4, "dcbi 80010000 x4\n"},
      {"icbi from inside a block", icbi_r3, 32, 0x80010004, 3, "icbi 80010004 x3\n"},
      {"dcbst over two blocks", dcbst_r3, 32, 0x80010000, 2, "dcbst 80010000 x2\n"},
      {"one pass", dcbi_r3, 32, 0x80010000, 1, "dcbi 80010000 x1\n"},
      {"up to the last block of memory", dcbf_r3, 32, 0x817FFFC0, 2, "dcbf 817FFFC0 x2\n"},
      // dcbz writes, so it runs pass by pass; its passes still make one record.
      {"dcbz, run pass by pass", dcbz_r3, 32, 0x80010000, 3, "dcbz 80010000 x3\n"},
      // Blocks that are not consecutive are records of their own.
      {"every other block", dcbi_r3, 64, 0x80010000, 3,
       "dcbi 80010000 x1\ndcbi 80010040 x1\ndcbi 80010080 x1\n"},
  };
  for (const loop_case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool shortcuts : {true, false}) {
      SCOPED_TRACE(shortcuts ? "with shortcuts" : "without shortcuts");
      ppc_machine machine(shortcuts ? machine_options{} : plain_options());
      const loop_run run = run_loop(machine, cache_loop(c.op, c.step), c.start, c.passes);
      ASSERT_EQ(run.result.outcome, call_outcome::returned) << run.result.fault;
      // r3 moved on by every pass, CTR ran down to 0.
      EXPECT_EQ(run.result.value, c.start + std::uint32_t{c.step} * c.passes);
      EXPECT_EQ(ops_text(run.ops), c.ops);
      EXPECT_EQ(run.result.instructions, 7u + 3u * (c.passes - 1));
    }
  }
}

TEST(PpcMachine, AFlushRecordsEachBlockAsItWasWrittenBack) {
  ppc_machine machine;
  std::vector<std::uint8_t> pattern(0x80);
  for (std::size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<std::uint8_t>(i * 3 + 1);
  machine.write_memory(0x80020000, pattern.data(), pattern.size());
  const loop_run run = run_loop(machine, cache_loop(dcbf_r3, 32), 0x80020000, 4);
  ASSERT_EQ(run.result.outcome, call_outcome::returned) << run.result.fault;
  ASSERT_EQ(ops_text(run.ops), "dcbf 80020000 x4\n");
  EXPECT_EQ(run.ops[0].written_back, pattern);
}

TEST(PpcMachine, ACacheLoopThatLeavesMemoryFaultsWhereItLeaves) {
  // The second block lies past main memory: the first pass is recorded with
  // its bytes, the second without, and the processor faults on it.
  ppc_machine machine;
  const loop_run run = run_loop(machine, cache_loop(dcbf_r3, 32), 0x817FFFE0, 2);
  EXPECT_EQ(run.result.outcome, call_outcome::fault);
  ASSERT_EQ(ops_text(run.ops), "dcbf 817FFFE0 x1\ndcbf 81800000 x1\n");
  EXPECT_EQ(run.ops[0].written_back.size(), 32u);
  EXPECT_TRUE(run.ops[1].written_back.empty());
}

TEST(PpcMachine, ZeroingLoopClearsEveryBlock) {
  ppc_machine machine;
  const std::vector<std::uint8_t> ones(0x80, 0xFF);
  machine.write_memory(0x80030000, ones.data(), ones.size());
  const loop_run run = run_loop(machine, cache_loop(dcbz_r3, 32), 0x80030000, 3);
  ASSERT_EQ(run.result.outcome, call_outcome::returned) << run.result.fault;
  // Three blocks cleared, the fourth as it was.
  std::vector<std::uint8_t> expected(0x80, 0xFF);
  std::fill_n(expected.begin(), 0x60, std::uint8_t{0});
  EXPECT_EQ(machine.read_memory(0x80030000, 0x80), expected);
}

namespace ppc = test::ppc;

void write_code(ppc_machine& machine, std::uint32_t at, const std::vector<std::uint32_t>& code) {
  for (std::size_t i = 0; i < code.size(); ++i) machine.write_word(at + 4 * static_cast<std::uint32_t>(i), code[i]);
}

// What a call did, for comparing two machines.
struct call_trace {
  call_result result;
  std::string ops;
  std::vector<std::uint8_t> memory;  // the data area

  bool operator==(const call_trace& other) const {
    return result.outcome == other.result.outcome && result.value == other.result.value &&
           result.pc == other.result.pc && result.instructions == other.result.instructions &&
           ops == other.ops && memory == other.memory;
  }
};

constexpr std::uint32_t data_address = 0x80020000;
constexpr std::size_t data_size = 0x1000;

call_trace trace_call(ppc_machine& machine, const std::vector<std::uint32_t>& arguments,
                      std::uint64_t call_budget = budget) {
  call_trace trace;
  trace.result = machine.call(code_address, arguments, call_budget);
  for (const cache_op& op : machine.take_cache_ops()) {
    trace.ops += ops_text({op});
    if (!op.written_back.empty()) trace.ops += "  " + std::to_string(op.written_back.size()) + " bytes\n";
  }
  trace.memory = machine.read_memory(data_address, data_size);
  return trace;
}

// routine(target r3, passes r4, rewrite r5): with r5 other than 0 it first
// rewrites the loop's dcbf into a store of r7 and makes the change seen
// (dcbst, sync, icbi, isync); then it runs the loop r4 times over r3.
constexpr int rewritten_loop = 13;
std::vector<std::uint32_t> rewriting_loop() {
  const std::uint32_t loop_address = code_address + 4 * rewritten_loop;
  return {ppc::li(7, 0x55),
          ppc::cmpwi(5, 0),
          ppc::beq_forward(10),
          ppc::load_high(6, ppc::stw(7, 0, 3)),
          ppc::load_low(6, ppc::stw(7, 0, 3)),
          ppc::load_high(8, loop_address),
          ppc::load_low(8, loop_address),
          ppc::stw(6, 0, 8),
          ppc::dcbst(8),
          ppc::sync,
          ppc::icbi(8),
          ppc::isync,
          ppc::mtctr(4),
          ppc::dcbf(3),
          ppc::addi(3, 3, 32),
          ppc::bdnz_back(2),
          ppc::blr};
}

std::uint32_t data_word(const call_trace& trace, std::uint32_t offset) { return load_be32(&trace.memory[offset]); }

TEST(PpcMachine, ALoopThatTheProgramRewritesRunsAsRewritten) {
  // The loop runs as a dcbf loop first, so that the machine has seen it
  // there, then as the store loop it was made into: every one of the 17
  // passes stores, with the shortcuts as without them.
  std::vector<call_trace> traces;
  for (const bool shortcuts : {true, false}) {
    ppc_machine machine(shortcuts ? machine_options{} : plain_options());
    write_code(machine, code_address, rewriting_loop());
    machine.watch_cache_instructions(code_address, code_address + 0x100);
    const call_trace flush = trace_call(machine, {data_address, 4, 0});
    ASSERT_EQ(flush.result.outcome, call_outcome::returned) << flush.result.fault;
    EXPECT_EQ(flush.ops, "dcbf 80020000 x4\n  128 bytes\n");
    const call_trace stores = trace_call(machine, {data_address, 17, 1});
    ASSERT_EQ(stores.result.outcome, call_outcome::returned) << stores.result.fault;
    EXPECT_EQ(stores.result.value, data_address + 17 * 32);
    EXPECT_EQ(stores.ops, "dcbst 80001034 x1\n  32 bytes\nsync 00000000 x1\nicbi 80001034 x1\nisync 00000000 x1\n");
    for (std::uint32_t pass = 0; pass < 17; ++pass) EXPECT_EQ(data_word(stores, 32 * pass), 0x55u) << pass;
    EXPECT_EQ(data_word(stores, 32 * 17), 0u);
    traces.push_back(stores);
  }
  EXPECT_TRUE(traces[0] == traces[1]);
}

TEST(PpcMachine, ALoopThatADiscReadOverwritesRunsAsRead) {
  std::vector<call_trace> traces;
  for (const bool shortcuts : {true, false}) {
    ppc_machine machine(shortcuts ? machine_options{} : plain_options());
    write_code(machine, code_address, rewriting_loop());
    machine.watch_cache_instructions(code_address, code_address + 0x100);
    ASSERT_EQ(trace_call(machine, {data_address, 4, 0}).result.outcome, call_outcome::returned);
    // As the drive's DMA would: from outside the processor.
    const std::uint32_t store = ppc::stw(7, 0, 3);
    ASSERT_TRUE(machine.load_main_memory(code_address + 4 * rewritten_loop, 4, [&](std::uint8_t* to) {
      store_be32(to, store);
      return true;
    }));
    const call_trace stores = trace_call(machine, {data_address, 17, 0});
    ASSERT_EQ(stores.result.outcome, call_outcome::returned) << stores.result.fault;
    EXPECT_EQ(stores.ops, "");
    for (std::uint32_t pass = 0; pass < 17; ++pass) EXPECT_EQ(data_word(stores, 32 * pass), 0x55u) << pass;
    traces.push_back(stores);
  }
  EXPECT_TRUE(traces[0] == traces[1]);
}

TEST(PpcMachine, ABudgetThatEndsInsideACacheLoopEndsItWhereRunningItWould) {
  std::vector<call_trace> traces;
  for (const bool shortcuts : {true, false}) {
    ppc_machine machine(shortcuts ? machine_options{} : plain_options());
    write_code(machine, code_address, cache_loop(dcbf_r3, 32));
    machine.watch_cache_instructions(code_address, code_address + 0x100);
    const call_trace run = trace_call(machine, {data_address, 100}, 50);
    EXPECT_EQ(run.result.outcome, call_outcome::budget_exhausted);
    traces.push_back(run);
  }
  EXPECT_EQ(traces[0].ops, "dcbf 80020000 x16\n  512 bytes\n");
  EXPECT_TRUE(traces[0] == traces[1]);
}

// The instructions a routine runs before its last block: a spin of
// `passes` one-instruction passes, set up by two.
std::vector<std::uint32_t> spin(std::int16_t passes) {
  return {ppc::li(11, passes), ppc::mtctr(11), ppc::bdnz_back(0)};
}

template <typename... Parts>
std::vector<std::uint32_t> joined(const Parts&... parts) {
  std::vector<std::uint32_t> code;
  (code.insert(code.end(), parts.begin(), parts.end()), ...);
  return code;
}

TEST(PpcMachine, TheTimeBaseAndTheDecrementerCountAsTheConsoleDoes) {
  // One tick every 12 instructions, counted from the machine's start; a
  // read gives the count before the instruction.
  struct timer_case {
    const char* name;
    std::vector<std::uint32_t> code;
    std::uint32_t r3;
  };
  const std::vector<std::uint32_t> ret = {ppc::blr};
  const timer_case cases[] = {
      // 2 + 1200 instructions before it: 100 ticks.
      {"mftb", joined(spin(1200), std::vector<std::uint32_t>{ppc::mftb(3)}, ret), 100},
      {"mfspr TBL", joined(spin(1200), std::vector<std::uint32_t>{ppc::mfspr_tbl(3)}, ret), 100},
      {"mftbu", joined(spin(1200), std::vector<std::uint32_t>{ppc::mftbu(3)}, ret), 0},
      // mftb of the numbers that mtspr writes the time base through, and of
      // the decrementer's (found by fuzzing: the engine reads them too).
      {"mftb of 284", joined(spin(1200), std::vector<std::uint32_t>{0x7C7C42E6}, ret), 100},
      {"mftb of 285", joined(spin(1200), std::vector<std::uint32_t>{0x7C7D42E6}, ret), 0},
      {"mftb of DEC", joined(std::vector<std::uint32_t>{ppc::li(4, 1000), ppc::mtdec(4)}, spin(1200),
                             std::vector<std::uint32_t>{0x7C7602E6}, ret),
       900},
      // TBU and TBL written at instruction 2 and 3 (tick 0); 1205 before the read.
      {"written time base",
       joined(std::vector<std::uint32_t>{ppc::lis(4, 0x1234), ppc::li(5, 1000), ppc::mttbu(4), ppc::mttbl(5)},
              spin(1200), std::vector<std::uint32_t>{ppc::mftb(3)}, ret),
       1000 + 100},
      {"written upper half",
       joined(std::vector<std::uint32_t>{ppc::lis(4, 0x1234), ppc::mttbu(4)}, spin(1200),
              std::vector<std::uint32_t>{ppc::mftbu(3)}, ret),
       0x12340000},
      // DEC written at instruction 1 (tick 0), read after 1204 (tick 100).
      {"decrementer",
       joined(std::vector<std::uint32_t>{ppc::li(4, 1000), ppc::mtdec(4)}, spin(1200),
              std::vector<std::uint32_t>{ppc::mfdec(3)}, ret),
       900},
      // It counts on below zero.
      {"decrementer below zero",
       joined(std::vector<std::uint32_t>{ppc::li(4, 10), ppc::mtdec(4)}, spin(1200),
              std::vector<std::uint32_t>{ppc::mfdec(3)}, ret),
       static_cast<std::uint32_t>(10 - 100)},
  };
  for (const timer_case& c : cases) {
    SCOPED_TRACE(c.name);
    ppc_machine machine;
    write_code(machine, code_address, c.code);
    const call_result result = machine.call(code_address, {}, budget);
    ASSERT_EQ(result.outcome, call_outcome::returned) << result.fault;
    EXPECT_EQ(result.value, c.r3);
  }
}

TEST(PpcMachine, TimerInstructionsRunWhereverTheProgramPutsThem) {
  // The routine writes mftb r3; blr to 0x80002000 at run time and calls it
  // there: 1217 instructions before it, 101 ticks.
  const std::uint32_t elsewhere = 0x80002000;
  const std::vector<std::uint32_t> code = joined(
      std::vector<std::uint32_t>{ppc::mflr(10), ppc::load_high(8, elsewhere), ppc::load_low(8, elsewhere),
                                 ppc::load_high(6, ppc::mftb(3)), ppc::load_low(6, ppc::mftb(3)),
                                 ppc::stw(6, 0, 8), ppc::load_high(6, ppc::blr), ppc::load_low(6, ppc::blr),
                                 ppc::stw(6, 4, 8), ppc::dcbst(8), ppc::sync, ppc::icbi(8), ppc::isync},
      spin(1200), std::vector<std::uint32_t>{ppc::mtctr(8), ppc::bctrl, ppc::mtlr(10), ppc::blr});
  ppc_machine machine;
  write_code(machine, code_address, code);
  const call_result result = machine.call(code_address, {}, budget);
  ASSERT_EQ(result.outcome, call_outcome::returned) << result.fault;
  EXPECT_EQ(result.value, 101u);
}

TEST(PpcMachine, AnInstructionRewrittenBeforeItRunsRunsAsRewritten) {
  // The first call runs an mftb; the second makes it a nop first, so r3
  // keeps the 7 loaded before it.
  const std::uint32_t target = code_address + 4 * 13;
  const std::vector<std::uint32_t> code = {
      ppc::li(3, 7), ppc::cmpwi(5, 0), ppc::beq_forward(11), ppc::load_high(8, target),
      ppc::load_low(8, target), ppc::load_high(6, ppc::nop), ppc::load_low(6, ppc::nop),
      ppc::stw(6, 0, 8), ppc::dcbst(8), ppc::sync, ppc::icbi(8), ppc::isync, ppc::nop,
      ppc::mftb(3), ppc::blr};
  ppc_machine machine;
  write_code(machine, code_address, code);
  machine.write_word(code_address, ppc::li(3, 7));
  const call_result read = machine.call(code_address, {0, 0, 0}, budget);
  ASSERT_EQ(read.outcome, call_outcome::returned) << read.fault;
  EXPECT_EQ(read.value, 0u);  // the time base, 3 instructions in
  const call_result rewritten = machine.call(code_address, {0, 0, 1}, budget);
  ASSERT_EQ(rewritten.outcome, call_outcome::returned) << rewritten.fault;
  EXPECT_EQ(rewritten.value, 7u);
}

TEST(PpcMachine, WhatAProgramMakesTheMachineKeepIsBounded) {
  // Each check runs a loop of `passes` over one instruction and looks at
  // what the machine kept.
  ppc_machine machine;
  // Register writes: 70,000 stores to the hardware registers.
  write_code(machine, code_address,
             {ppc::lis(4, 0xCC00), ppc::load_high(5, 70000), ppc::load_low(5, 70000), ppc::mtctr(5),
              ppc::stw(5, 0x6400, 4), ppc::bdnz_back(1), ppc::blr});
  ASSERT_EQ(machine.call(code_address, {}, budget).outcome, call_outcome::returned);
  EXPECT_EQ(machine.register_writes().size(), max_register_writes);
  EXPECT_EQ(machine.register_writes_dropped(), 70000u - max_register_writes);

  // Reports: 5,000 calls of the report routine.
  const std::uint32_t format = 0x80030000;
  machine.write_memory(format, reinterpret_cast<const std::uint8_t*>("tick\n"), 6);
  write_code(machine, code_address,
             {ppc::mflr(20), ppc::li(21, 5000), ppc::load_high(22, machine.report_routine_address()),
              ppc::load_low(22, machine.report_routine_address()), ppc::load_high(3, format),
              ppc::load_low(3, format), ppc::mtctr(22), ppc::bctrl, ppc::addi(21, 21, -1), ppc::cmpwi(21, 0),
              // bne back to the load of r3
              0x4082FFE8, ppc::mtlr(20), ppc::blr});
  ASSERT_EQ(machine.call(code_address, {}, budget).outcome, call_outcome::returned);
  EXPECT_EQ(machine.reports().size(), max_reports);
  EXPECT_EQ(machine.report_count(), 5000u);
  EXPECT_EQ(machine.last_report().text, "tick\n");
}

TEST(PpcMachine, FlushesOfAllMemoryKeepABoundedRecord) {
  // Three flushes of all 24 MiB would keep 72 MiB of written-back blocks.
  for (const bool shortcuts : {true, false}) {
    SCOPED_TRACE(shortcuts ? "with shortcuts" : "without shortcuts");
    ppc_machine machine(shortcuts ? machine_options{} : plain_options());
    const std::uint32_t blocks = main_memory_size / 32;
    write_code(machine, code_address,
               {ppc::li(6, 3), ppc::load_high(3, main_memory_start), ppc::load_high(4, blocks),
                ppc::load_low(4, blocks), ppc::mtctr(4), ppc::dcbf(3), ppc::addi(3, 3, 32), ppc::bdnz_back(2),
                ppc::addi(6, 6, -1), ppc::cmpwi(6, 0), 0x4082FFDC /* bne to the lis of r3 */, ppc::blr});
    machine.watch_cache_instructions(code_address, code_address + 0x100);
    const call_result result = machine.call(code_address, {}, 100'000'000);
    ASSERT_EQ(result.outcome, call_outcome::returned) << result.fault;
    std::size_t kept = 0;
    std::uint64_t recorded = 0;
    for (const cache_op& op : machine.cache_ops()) {
      kept += op.written_back.size();
      recorded += op.count;
    }
    EXPECT_EQ(kept, max_written_back_bytes);
    EXPECT_EQ(recorded + machine.cache_ops_dropped(), 3u * blocks);
  }
}

TEST(PpcMachine, CodeThatRewritesItselfOnEveryPassRunsUntilTheTranslationsRunOut) {
  // Each pass makes the loop's word a nop or li r9,1 in turn: 1,000 passes
  // run as written and end on the nop, so r9 holds the 1 of the pass before.
  {
    ppc_machine machine;
    write_code(machine, code_address, test::self_rewriting_main(1000));
    const call_result result = machine.call(code_address, {}, budget);
    ASSERT_EQ(result.outcome, call_outcome::returned) << result.fault;
    EXPECT_EQ(machine.read_word(code_address + 4 * 17), ppc::li(9, 1));
  }
  // Without end, the emulator would translate for minutes and fill its
  // memory with the translations.
  ppc_machine machine;
  write_code(machine, code_address, test::self_rewriting_main(100'000'000));
  const call_result result = machine.call(code_address, {}, 1'000'000'000);
  EXPECT_EQ(result.outcome, call_outcome::emulator_limit);
  EXPECT_EQ(result.fault,
            "the program rewrites the code it runs so often that the emulator has translated 1500000 instructions");
}

TEST(PpcMachine, ProgramsWithTimerInstructionsEverywhereCannotBeFollowed) {
  ppc_machine machine;
  std::vector<std::uint32_t> code(max_watched_instructions + 1, ppc::mftb(3));
  code.push_back(ppc::blr);
  write_code(machine, code_address, code);
  const call_result result = machine.call(code_address, {}, budget);
  EXPECT_EQ(result.outcome, call_outcome::emulator_limit);
  EXPECT_EQ(result.fault, "the program runs time base, decrementer or cache instructions at more than 1024 places");
}

}  // namespace
}  // namespace vorlin
