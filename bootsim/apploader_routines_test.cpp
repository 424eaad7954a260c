// The apploader's support routines, called one by one in the emulator at the
// addresses that the linked program's symbols give.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/endian.h"
#include "bootsim/apploader_fixture.h"
#include "bootsim/ppc_machine.h"

namespace vorlin::test {
namespace {

// Caps each emulated call, so a routine that never comes back ends as a failed expectation on its
// outcome and not as a hung test.
constexpr std::uint64_t budget = 4'000'000;
// Scratch memory well below the body at 0x81200000, so test data cannot overwrite the code being
// run.
constexpr std::uint32_t work_area = 0x80100000;

// GoogleTest builds a new fixture for each test, so the machine's memory, its recorded events and
// `seen` start afresh and no test depends on another.
class ApploaderRoutines : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::vector<std::uint8_t> body = apploader_body();
    // A fatal assertion here keeps the test body from running on a body of another size. The same
    // length is written out again for the watched range below, so the two must change together.
    ASSERT_EQ(body.size(), 0x20E0u);
    machine.write_memory(0x81200000, body.data(), body.size());
    machine.watch_cache_instructions(0x81200000, 0x81200000 + 0x20E0);
  }

  // Suits only routines that return: any other outcome is recorded as a failure, though the value
  // is still handed back. Tests of a deliberate halt go to machine.call directly.
  std::uint32_t call(const std::string& routine, const std::vector<std::uint32_t>& arguments) {
    const call_result result =
        machine.call(apploader_symbols().address_of(routine), arguments, budget);
    EXPECT_EQ(result.outcome, call_outcome::returned) << routine << " " << result.fault;
    return result.value;
  }

  void put_text(std::uint32_t address, const char* text) {
    // The added 1 copies the terminating zero too, so a routine that reads up to the end of the
    // text finds it.
    machine.write_memory(address, reinterpret_cast<const std::uint8_t*>(text), std::strlen(text) + 1);
  }

  // The cache instructions recorded since the last call of this function.
  std::string new_cache_ops() {
    std::string text;
    for (; seen < machine.cache_ops().size(); ++seen) {
      const cache_op& op = machine.cache_ops()[seen];
      char line[32];
      // The barriers carry no address worth comparing, so they print as a bare name. The expected
      // strings in the cache test rely on this exact format.
      if (op.kind == cache_op_kind::sync || op.kind == cache_op_kind::isync)
        std::snprintf(line, sizeof line, "%s\n", cache_op_name(op.kind));
      else
        std::snprintf(line, sizeof line, "%s %08X\n", cache_op_name(op.kind), op.address);
      text += line;
    }
    return text;
  }

  ppc_machine machine;
  // Index of the first cache operation not yet returned by new_cache_ops. The machine's list is
  // left intact, so this position is what separates one call's operations from the next.
  std::size_t seen = 0;
};

// Builds expected text in the format of new_cache_ops, one line per 32-byte block. For example,
// "dcbf" from 0x80000040 with count 2 gives lines for 80000040 and 80000060; a count of 0 gives an
// empty string.
std::string blocks(const char* op, std::uint32_t start, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    char line[32];
    std::snprintf(line, sizeof line, "%s %08X\n", op, start + 32u * static_cast<std::uint32_t>(i));
    text += line;
  }
  return text;
}

TEST_F(ApploaderRoutines, CacheRangesCoverEveryTouchedBlock) {
  struct range_case {
    std::uint32_t start;
    std::uint32_t end;
    std::uint32_t first_block;
    int blocks;
  };
  // The end address is exclusive and the start rounds down to its block. Up to 0x80000100 the
  // range touches blocks 0x80000000 to 0x800000E0, which is 8; one more byte, at 0x80000100,
  // brings in a ninth.
  const range_case cases[] = {
      {0x80000040, 0x80000040, 0, 0},           // empty: not even the barrier
      {0x80000044, 0x80000044, 0, 0},           // empty inside a block
      {0x80000044, 0x80000048, 0x80000040, 1},  // four bytes inside one block
      {0x8000005E, 0x80000062, 0x80000040, 2},  // four bytes across a boundary
      {0x80000000, 0x80000100, 0x80000000, 8},  // the low-memory block
      {0x80000001, 0x80000100, 0x80000000, 8},
      {0x80000000, 0x80000101, 0x80000000, 9},
  };
  struct routine_case {
    const char* routine;
    const char* op;
    const char* barrier;
  };
  // Invalidating code needs isync after sync, because the processor may already have fetched
  // instructions from the old contents.
  const routine_case routines[] = {{"flush_data_range", "dcbf", "sync\n"},
                                   {"invalidate_data_range", "dcbi", "sync\n"},
                                   {"invalidate_code_range", "icbi", "sync\nisync\n"}};
  for (const auto& r : routines) {
    for (const auto& c : cases) {
      call(r.routine, {c.start, c.end});
      const std::string expected =
          c.blocks == 0 ? "" : blocks(r.op, c.first_block, c.blocks) + r.barrier;
      EXPECT_EQ(new_cache_ops(), expected) << r.routine << " " << std::hex << c.start << "-" << c.end;
    }
  }
}

TEST_F(ApploaderRoutines, SwappedStoresReverseTheBytesAtAnyAddress) {
  const std::vector<std::uint8_t> fill(8, 0xEE);
  machine.write_memory(work_area, fill.data(), fill.size());
  // The 0xEE bytes on both sides act as guards: a store that is too wide or rounded to an aligned
  // address would change them.
  call("store_swapped32", {work_area + 3, 0x01020304});
  EXPECT_EQ(machine.read_memory(work_area, 8),
            (std::vector<std::uint8_t>{0xEE, 0xEE, 0xEE, 0x04, 0x03, 0x02, 0x01, 0xEE}));

  machine.write_memory(work_area, fill.data(), fill.size());
  call("store_swapped16", {work_area + 1, 0x0102});
  EXPECT_EQ(machine.read_memory(work_area, 4), (std::vector<std::uint8_t>{0xEE, 0x02, 0x01, 0xEE}));

  // The El Torito use: a little-endian field read as a word and stored back
  // reversed holds its value in the processor's order.
  const std::uint8_t little[4] = {0x13, 0x00, 0x00, 0x00};
  machine.write_memory(work_area + 0x47, little, 4);
  // load_be32 turns the bytes 13 00 00 00 into 0x13000000; the swapped store writes 00 00 00 13,
  // which reads back as 0x13. The offset 0x47 keeps the address unaligned.
  call("store_swapped32", {work_area + 0x47, load_be32(little)});
  EXPECT_EQ(machine.read_word(work_area + 0x47), 0x13u);
}

TEST_F(ApploaderRoutines, FillBytesWritesTheLowByteCountTimes) {
  const std::vector<std::uint8_t> fill(8, 0xEE);
  machine.write_memory(work_area, fill.data(), fill.size());
  // Of 0x1AB only 0xAB reaches memory, and the start address comes back as the result, as with
  // memset.
  EXPECT_EQ(call("fill_bytes", {work_area + 1, 0x1AB, 5}), work_area + 1);
  EXPECT_EQ(machine.read_memory(work_area, 8),
            (std::vector<std::uint8_t>{0xEE, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xEE, 0xEE}));

  machine.write_memory(work_area, fill.data(), fill.size());
  // The value 0 differs from the 0xEE fill, so even one byte written for a zero count would show.
  EXPECT_EQ(call("fill_bytes", {work_area, 0, 0}), work_area);
  EXPECT_EQ(machine.read_memory(work_area, 8), fill);
}

TEST_F(ApploaderRoutines, CompareBytesGivesTheFirstDifferenceAsUnsignedBytes) {
  const std::uint32_t first = work_area;
  const std::uint32_t second = work_area + 0x100;
  // The emulated result arrives as an unsigned word, so a negative difference needs the cast: -254
  // comes back as 0xFFFFFF02.
  const auto compare = [&](const char* a, const char* b, std::uint32_t count) {
    put_text(first, a);
    put_text(second, b);
    return static_cast<std::int32_t>(call("compare_bytes", {first, second, count}));
  };
  EXPECT_EQ(compare("EL TORITO SPECIFICATION", "EL TORITO SPECIFICATION", 23), 0);
  EXPECT_EQ(compare("EL TORITO SPECIFICATION", "EL TORITO SPECIFICATIOn", 23), 0x4E - 0x6E);
  EXPECT_EQ(compare("EL TORITO SPECIFICATIOn", "EL TORITO SPECIFICATION", 23), 0x6E - 0x4E);
  // Separates unsigned from signed comparison: with signed bytes 0xFF would be -1 and the result
  // -2, not 254.
  EXPECT_EQ(compare("\xFF", "\x01", 1), 254);
  EXPECT_EQ(compare("\x01", "\xFF", 1), -254);
  EXPECT_EQ(compare("abcX", "abcY", 3), 0);  // only count bytes are compared
  EXPECT_EQ(compare("a", "b", 0xFFFFFFFF), 0);  // a negative count compares nothing

  // A count of 0 reads neither area: unmapped addresses do not fault.
  EXPECT_EQ(call("compare_bytes", {0x00001000, 0x00002000, 0}), 0u);
}

TEST_F(ApploaderRoutines, RegisterWritesAndRumble) {
  // The value comes first and the address second, the reverse of the swapped stores.
  call("write_register", {0x12345678, 0xCC006400});
  call("set_rumble", {0});
  // Any nonzero argument has to count as on: 7 must produce 0x00400001, not 0x00400007. Both
  // settings are followed by a write to 0xCC006438.
  call("set_rumble", {7});
  const std::vector<std::pair<std::uint32_t, std::uint32_t>> expected = {
      {0xCC006400, 0x12345678}, {0xCC006400, 0x00400000}, {0xCC006438, 0x80000000},
      {0xCC006400, 0x00400001}, {0xCC006438, 0x80000000}};
  // Fatal, because the loop below indexes the recorded writes by the expected count.
  ASSERT_EQ(machine.register_writes().size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(machine.register_writes()[i].address, expected[i].first) << i;
    EXPECT_EQ(machine.register_writes()[i].value, expected[i].second) << i;
    EXPECT_EQ(machine.register_writes()[i].size, 4u) << i;
  }
  EXPECT_EQ(new_cache_ops(), "");  // no barrier around a register write
}

TEST_F(ApploaderRoutines, FatalStopRumblesReportsAndLoopsForever) {
  // The report routine's address is word 5 of loader_state, at byte offset 20. The test stores it
  // by hand because loader_init does not run here.
  const std::uint32_t report_slot = apploader_symbols().address_of("loader_state") + 5 * 4;
  for (const bool with_report : {false, true}) {
    machine.write_word(report_slot, with_report ? machine.report_routine_address() : 0);
    // One machine serves both passes and its lists keep growing, so the checks compare against the
    // counts before the call.
    const std::size_t writes_before = machine.register_writes().size();
    const std::size_t reports_before = machine.reports().size();
    put_text(work_area, "segment below 2GB\n");
    const call_result result =
        machine.call(apploader_symbols().address_of("fatal_stop"), {work_area}, budget);
    EXPECT_EQ(result.outcome, call_outcome::endless_loop);
    ASSERT_EQ(machine.register_writes().size(), writes_before + 2);
    EXPECT_EQ(machine.register_writes()[writes_before].value, 0x00400001u);
    EXPECT_EQ(machine.register_writes()[writes_before + 1].address, 0xCC006438u);
    ASSERT_EQ(machine.reports().size(), reports_before + (with_report ? 1 : 0));
    if (with_report) {
      EXPECT_EQ(machine.reports().back().text, "segment below 2GB\n");
    }
  }
}

TEST_F(ApploaderRoutines, PresentSegmentsFollowsTheLengthsOnly) {
  std::vector<std::uint8_t> header(256, 0);
  store_be32(&header[0x90 + 4 * 0], 0x1E0);  // text 0
  store_be32(&header[0x90 + 4 * 6], 1);      // text 6
  store_be32(&header[0x90 + 4 * 17], 0x20);  // data 10
  store_be32(&header[4 * 3], 0x100);         // text 3: offset and address, no length
  store_be32(&header[0x48 + 4 * 3], 0x80003100);
  machine.write_memory(work_area, header.data(), header.size());
  // Bit i stands for the length word at 0x90 + 4 * i, with data segments following the seven text
  // segments, so data 10 is bit 17. The expected mask is 0x20041; bit 3 stays clear because its
  // length is 0.
  EXPECT_EQ(call("present_segments", {work_area}), (1u << 0) | (1u << 6) | (1u << 17));
}

TEST_F(ApploaderRoutines, LoaderMainWhileStepIsZeroRunsStepOne) {
  const std::uint32_t outs = work_area + 0x200;
  call("loader_entry", {outs, outs + 4, outs + 8});
  EXPECT_EQ(machine.read_word(outs), apploader_symbols().address_of("loader_init"));
  EXPECT_EQ(machine.read_word(outs + 4), apploader_symbols().address_of("loader_main"));
  EXPECT_EQ(machine.read_word(outs + 8), apploader_symbols().address_of("loader_close"));
  // The first word of loader_state is the step. It must still be 0 after loader_entry, and the
  // loader_main call below moves it to 2.
  EXPECT_EQ(machine.read_word(apploader_symbols().address_of("loader_state")), 0u);

  // No loader_init: the report routine stays as the body carries it (none).
  EXPECT_EQ(call("loader_main", {outs + 12, outs + 16, outs + 20}), 1u);
  EXPECT_EQ(machine.read_word(outs + 12), apploader_symbols().address_of("sector_buffer"));
  EXPECT_EQ(machine.read_word(outs + 16), 0x60u);
  EXPECT_EQ(machine.read_word(outs + 20), 0x8800u);
  EXPECT_EQ(machine.read_word(apploader_symbols().address_of("loader_state")), 2u);
  EXPECT_TRUE(machine.reports().empty());
}

}  // namespace
}  // namespace vorlin::test
