// The processor's record of cache instructions: a loop over consecutive
// blocks is one record, whether the loop is skipped as a whole or run pass by
// pass, and skipping it leaves the registers, the memory and the faults as
// running it would.

#include "bootsim/ppc_machine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "base/endian.h"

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
    ppc_machine machine;
    const loop_run run = run_loop(machine, cache_loop(c.op, c.step), c.start, c.passes);
    ASSERT_EQ(run.result.outcome, call_outcome::returned) << run.result.fault;
    // r3 moved on by every pass, CTR ran down to 0.
    EXPECT_EQ(run.result.value, c.start + std::uint32_t{c.step} * c.passes);
    EXPECT_EQ(ops_text(run.ops), c.ops);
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

}  // namespace
}  // namespace vorlin
