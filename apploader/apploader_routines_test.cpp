// The apploader's support routines, called one by one in the emulator at the
// addresses that the linked program's symbols give.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/endian.h"
#include "base/project_identity.h"
#include "bootsim/ppc_machine.h"
#include "tests/support/apploader_fixture.h"

namespace vorlin::test {
namespace {

// Runs the routines of a PowerPC boot loader image in an emulated machine and compares what they
// return and store, and which cache instructions and register writes they issue, with worked-out
// values. The fixture loads the image into emulated memory before a test body starts, and its call
// helper looks up a routine by symbol name, runs it and hands back the result. Memory and the
// recorded lists persist between calls of one test, so a later call sees what an earlier one left.
// A derived fixture sets the load sequence to a chosen step and collects the read it asks for. The
// last test runs nothing and inspects the image's bytes.
constexpr std::uint64_t budget = 4'000'000;
// One MiB into main memory and well below the image at 0x81200000, so test data written here
// cannot overwrite the code under test. It is a multiple of 32, so small offsets added to it give
// known misalignments.
constexpr std::uint32_t work_area = 0x80100000;

// GoogleTest builds a new fixture for each test, so the machine, its records and the seen index
// start afresh, while calls within one test share them.
class ApploaderRoutines : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::vector<std::uint8_t> body = apploader_body();
    // A failed assertion in SetUp makes GoogleTest skip the test body, so no routine runs from an
    // image whose size disagrees with the range watched below.
    ASSERT_EQ(body.size(), 0x20E0u);
    // Symbol addresses are used unchanged as call targets, so the image has to lie exactly where
    // it was linked.
    machine.write_memory(0x81200000, body.data(), body.size());
    // The range names where the cache instructions are executed, not the blocks they act on: the
    // tests expect records for blocks such as 0x80000040, far outside it.
    machine.watch_cache_instructions(0x81200000, 0x81200000 + 0x20E0);
  }

  // Requires a normal return. A test that expects a fault or an endless loop has to use
  // machine.call directly, because here either would count as a failure.
  std::uint32_t call(const std::string& routine, const std::vector<std::uint32_t>& arguments) {
    const call_result result =
        machine.call(apploader_symbols().address_of(routine), arguments, budget);
    // EXPECT rather than ASSERT, since GoogleTest's fatal assertions cannot be used in a function
    // that returns a value. After a failure the test goes on with whatever value the call result
    // holds.
    EXPECT_EQ(result.outcome, call_outcome::returned) << routine << " " << result.fault;
    return result.value;
  }

  void put_text(std::uint32_t address, const char* text) {
    // The added 1 copies the terminating zero too, so a shorter text placed over a longer one
    // still ends where it should.
    machine.write_memory(address, reinterpret_cast<const std::uint8_t*>(text), std::strlen(text) + 1);
  }

  // The cache instructions recorded since the last call of this function.
  std::string new_cache_ops() {
    std::string text;
    // The index is a member and stays at the end of the records, so a second call with nothing new
    // gives an empty string.
    for (; seen < machine.cache_ops().size(); ++seen) {
      const cache_op& op = machine.cache_ops()[seen];
      char line[40];
      // The two barriers act on no address, so they print as a bare name and match the "sync\n"
      // and "isync\n" strings of the expected text. A block record reads like "dcbf 80000040 x2".
      if (op.kind == cache_op_kind::sync || op.kind == cache_op_kind::isync)
        std::snprintf(line, sizeof line, "%s\n", cache_op_name(op.kind));
      else
        std::snprintf(line, sizeof line, "%s %08X x%u\n", cache_op_name(op.kind), op.address, op.count);
      text += line;
    }
    return text;
  }

  ppc_machine machine;
  std::size_t seen = 0;
};

// A loop over consecutive blocks is one record.
std::string blocks(const char* op, std::uint32_t start, int count) {
  // The format must stay the same as in new_cache_ops, because the two strings are compared whole.
  char line[40];
  std::snprintf(line, sizeof line, "%s %08X x%d\n", op, start, count);
  return line;
}

TEST_F(ApploaderRoutines, CacheRangesCoverEveryTouchedBlock) {
  struct range_case {
    std::uint32_t start;
    std::uint32_t end;
    std::uint32_t first_block;
    int blocks;
  };
  // The end is exclusive. The first block is start rounded down to 32, and the count runs to end
  // rounded up: for 0x8000005E to 0x80000062 that is 0x80000040 to 0x80000080, two blocks. An end
  // of 0x80000101 rounds up to 0x80000120 and adds a ninth block to the eight.
  const range_case cases[] = {
      {0x80000040, 0x80000040, 0, 0},           // empty: not even the barrier
      {0x80000044, 0x80000044, 0, 0},           // empty inside a block
      {0x80000060, 0x80000040, 0, 0},           // reversed: nothing, not 2^27 blocks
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
  // The code variant needs isync after sync: sync waits for the icbi to take effect, and isync
  // discards instructions the processor had already fetched from the old contents.
  const routine_case routines[] = {{"flush_data_range", "dcbf", "sync\n"},
                                   {"invalidate_data_range", "dcbi", "sync\n"},
                                   {"invalidate_code_range", "icbi", "sync\nisync\n"}};
  for (const auto& r : routines) {
    for (const auto& c : cases) {
      call(r.routine, {c.start, c.end});
      const std::string expected =
          c.blocks == 0 ? "" : blocks(r.op, c.first_block, c.blocks) + r.barrier;
      // Reading the records here also uses them up, so the next case starts with none pending.
      EXPECT_EQ(new_cache_ops(), expected) << r.routine << " " << std::hex << c.start << "-" << c.end;
    }
  }
}

TEST_F(ApploaderRoutines, SwappedStoresReverseTheBytesAtAnyAddress) {
  // The 0xEE bytes around the target show a store that is too wide or starts at the wrong address.
  const std::vector<std::uint8_t> fill(8, 0xEE);
  machine.write_memory(work_area, fill.data(), fill.size());
  // Offset 3 makes the word straddle an aligned word boundary, covering bytes 3 to 6.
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
  // Read as big-endian, the bytes 13 00 00 00 give 0x13000000. The reversed store leaves 00 00 00
  // 13, which the processor reads as 0x13.
  call("store_swapped32", {work_area + 0x47, load_be32(little)});
  EXPECT_EQ(machine.read_word(work_area + 0x47), 0x13u);
}

TEST_F(ApploaderRoutines, FillBytesWritesTheLowByteCountTimes) {
  const std::vector<std::uint8_t> fill(8, 0xEE);
  machine.write_memory(work_area, fill.data(), fill.size());
  // As with memset, the fill value is cut to its low byte, 0x1AB to 0xAB, and the destination
  // comes back as the result. Bytes 1 to 5 change; bytes 0, 6 and 7 must not.
  EXPECT_EQ(call("fill_bytes", {work_area + 1, 0x1AB, 5}), work_area + 1);
  EXPECT_EQ(machine.read_memory(work_area, 8),
            (std::vector<std::uint8_t>{0xEE, 0xAB, 0xAB, 0xAB, 0xAB, 0xAB, 0xEE, 0xEE}));

  machine.write_memory(work_area, fill.data(), fill.size());
  EXPECT_EQ(call("fill_bytes", {work_area, 0, 0}), work_area);
  EXPECT_EQ(machine.read_memory(work_area, 8), fill);
}

TEST_F(ApploaderRoutines, FillBytesTakesTheCountAsUnsigned) {
  // A count of 0x80000000, negative as an int, is a count of 2^31 bytes: the
  // fill runs from 16 bytes below the end of main memory until it faults
  // there, rather than writing nothing.
  const std::uint32_t near_end = main_memory_end - 16;
  const std::vector<std::uint8_t> fill(16, 0xEE);
  machine.write_memory(near_end, fill.data(), fill.size());
  // Bypasses the call helper, which would report the expected fault as a failure.
  const call_result result =
      machine.call(apploader_symbols().address_of("fill_bytes"), {near_end, 0x5A, 0x80000000}, budget);
  EXPECT_EQ(result.outcome, call_outcome::fault);
  EXPECT_EQ(machine.read_memory(near_end, 16), std::vector<std::uint8_t>(16, 0x5A));
}

TEST_F(ApploaderRoutines, CompareBytesGivesTheFirstDifferenceAsUnsignedBytes) {
  const std::uint32_t first = work_area;
  // The gap of 0x100 bytes is wider than the longest text used, so the second text cannot
  // overwrite the first.
  const std::uint32_t second = work_area + 0x100;
  const auto compare = [&](const char* a, const char* b, std::uint32_t count) {
    put_text(first, a);
    put_text(second, b);
    // The result register arrives as unsigned; the cast restores negative differences, such as
    // 0xFFFFFFE0 to -32.
    return static_cast<std::int32_t>(call("compare_bytes", {first, second, count}));
  };
  EXPECT_EQ(compare("EL TORITO SPECIFICATION", "EL TORITO SPECIFICATION", 23), 0);
  EXPECT_EQ(compare("EL TORITO SPECIFICATION", "EL TORITO SPECIFICATIOn", 23), 0x4E - 0x6E);
  EXPECT_EQ(compare("EL TORITO SPECIFICATIOn", "EL TORITO SPECIFICATION", 23), 0x6E - 0x4E);
  // The value tells the byte types apart: as signed chars the difference would be -1 - 1 = -2, not
  // 254.
  EXPECT_EQ(compare("\xFF", "\x01", 1), 254);
  EXPECT_EQ(compare("\x01", "\xFF", 1), -254);
  EXPECT_EQ(compare("abcX", "abcY", 3), 0);  // only count bytes are compared
  // Unlike fill_bytes, this routine takes its count as signed, so 0xFFFFFFFF is -1 here.
  EXPECT_EQ(compare("a", "b", 0xFFFFFFFF), 0);  // a negative count compares nothing

  // A count of 0 reads neither area: unmapped addresses do not fault.
  EXPECT_EQ(call("compare_bytes", {0x00001000, 0x00002000, 0}), 0u);
}

TEST_F(ApploaderRoutines, RegisterWritesAndRumble) {
  // The routine takes the value first and the address second, while the expected pairs below hold
  // the address first.
  call("write_register", {0x12345678, 0xCC006400});
  call("set_rumble", {0});
  // An argument of 7 must give 0x00400001, not 0x00400007: its higher bits must not reach the
  // command word.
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
  // Word 5 of loader_state is report_routine; zero there means that no routine is installed.
  const std::uint32_t report_slot = apploader_symbols().address_of("loader_state") + 5 * 4;
  for (const bool with_report : {false, true}) {
    machine.write_word(report_slot, with_report ? machine.report_routine_address() : 0);
    // The machine keeps its records across both passes of the loop, so the checks count from here
    // instead of from zero.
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
  // A length of 1 is the smallest that must count as present.
  store_be32(&header[0x90 + 4 * 6], 1);      // text 6
  // Data segments follow the seven text segments, so data 10 is segment 7 + 10 = 17, with its
  // length word at 0x90 + 68 = 0xD4.
  store_be32(&header[0x90 + 4 * 17], 0x20);  // data 10
  store_be32(&header[4 * 3], 0x100);         // text 3: offset and address, no length
  store_be32(&header[0x48 + 4 * 3], 0x80003100);
  machine.write_memory(work_area, header.data(), header.size());
  EXPECT_EQ(call("present_segments", {work_area}), (1u << 0) | (1u << 6) | (1u << 17));
}

TEST_F(ApploaderRoutines, LoaderMainWhileStepIsZeroRunsStepOne) {
  const std::uint32_t outs = work_area + 0x200;
  call("loader_entry", {outs, outs + 4, outs + 8});
  EXPECT_EQ(machine.read_word(outs), apploader_symbols().address_of("loader_init"));
  EXPECT_EQ(machine.read_word(outs + 4), apploader_symbols().address_of("loader_main"));
  EXPECT_EQ(machine.read_word(outs + 8), apploader_symbols().address_of("loader_close"));
  EXPECT_EQ(machine.read_word(apploader_symbols().address_of("loader_state")), 0u);

  // No loader_init: the report routine stays as the body carries it (none).
  EXPECT_EQ(call("loader_main", {outs + 12, outs + 16, outs + 20}), 1u);
  EXPECT_EQ(machine.read_word(outs + 12), apploader_symbols().address_of("sector_buffer"));
  EXPECT_EQ(machine.read_word(outs + 16), 0x60u);
  EXPECT_EQ(machine.read_word(outs + 20), 0x8800u);
  // Step 0 is handled as step 1: the step is set to 1 and then incremented, so it ends at 2.
  EXPECT_EQ(machine.read_word(apploader_symbols().address_of("loader_state")), 2u);
  EXPECT_TRUE(machine.reports().empty());
}

// One loader_main call at the given step, with the three request variables
// in the work area; the call's result and the request it stored.
struct step_result {
  // 1 asks for the read that the other fields describe. On 0 the routine stores just the length,
  // so address and offset keep what the variables held before.
  std::uint32_t result = 0;
  std::uint32_t address = 0;
  std::uint32_t length = 0;
  std::uint32_t offset = 0;
};

// Takes the boot ROM's part: a test writes into sector_buffer what the previous read would have
// brought, then runs a step. No read is actually carried out, so the buffer still shows what the
// step did to it.
class ApploaderSteps : public ApploaderRoutines {
 protected:
  std::uint32_t buffer() const { return apploader_symbols().address_of("sector_buffer"); }
  std::uint32_t loader_state_word(int field) const {
    return machine.read_word(apploader_symbols().address_of("loader_state") + 4u * static_cast<std::uint32_t>(field));
  }
  std::uint32_t dol_state_word(int field) const {
    return machine.read_word(apploader_symbols().address_of("dol_state") + 4u * static_cast<std::uint32_t>(field));
  }
  // Seeds values that an earlier step would have left, so that a step can run without those before
  // it.
  void set_dol_state_word(int field, std::uint32_t value) {
    machine.write_word(apploader_symbols().address_of("dol_state") + 4u * static_cast<std::uint32_t>(field), value);
  }

  step_result run_step(std::uint32_t step) {
    // Replaces the step number alone. The other words carry over between calls, as step 7 needs
    // when it places bi2 below the fst_address that step 6 stored.
    machine.write_word(apploader_symbols().address_of("loader_state"), step);
    const std::uint32_t outs = work_area + 0x200;
    step_result r;
    r.result = call("loader_main", {outs, outs + 4, outs + 8});
    r.address = machine.read_word(outs);
    r.length = machine.read_word(outs + 4);
    r.offset = machine.read_word(outs + 8);
    return r;
  }
};

TEST_F(ApploaderSteps, ElToritoFieldsAreTurnedAroundInPlace) {
  // Boot record: the catalog pointer at byte 0x47, unaligned, 0x00300001
  // little-endian; times 2048 in 32 bits it is 0x80000800.
  std::vector<std::uint8_t> record(0x60, 0);
  std::memcpy(&record[7], "EL TORITO SPECIFICATION", 23);
  const std::uint8_t pointer[4] = {0x01, 0x00, 0x30, 0x00};
  std::memcpy(&record[0x47], pointer, 4);
  machine.write_memory(buffer(), record.data(), record.size());
  step_result r = run_step(2);
  EXPECT_EQ(r.result, 1u);
  EXPECT_EQ(r.address, buffer());
  EXPECT_EQ(r.length, 0x800u);
  EXPECT_EQ(r.offset, 0x80000800u);
  EXPECT_EQ(machine.read_memory(buffer() + 0x47, 4), (std::vector<std::uint8_t>{0x00, 0x30, 0x00, 0x01}));
  EXPECT_EQ(loader_state_word(0), 3u);

  // Catalog: sector count 0x1234 at 0x26 (a DOL size of 0x246800), load RBA
  // 0x02345678 at 0x28 (0xA2B3C000 once shifted in 32 bits).
  std::vector<std::uint8_t> catalog(0x800, 0);
  // These four bytes satisfy the validation and default entry checks; a wrong one would send step
  // 3 into fatal_stop, which does not return.
  catalog[0x00] = 1;
  catalog[0x1E] = 0x55;
  catalog[0x1F] = 0xAA;
  catalog[0x20] = 0x88;
  const std::uint8_t count_and_rba[6] = {0x34, 0x12, 0x78, 0x56, 0x34, 0x02};
  // The 16-bit count and the 32-bit RBA are adjacent, so one copy fills both. 0x1234 units of 512
  // bytes make 0x246800.
  std::memcpy(&catalog[0x26], count_and_rba, 6);
  machine.write_memory(buffer(), catalog.data(), catalog.size());
  r = run_step(3);
  EXPECT_EQ(r.result, 1u);
  EXPECT_EQ(r.address, buffer());
  EXPECT_EQ(r.length, 0x100u);
  EXPECT_EQ(r.offset, 0xA2B3C000u);
  EXPECT_EQ(machine.read_memory(buffer() + 0x26, 6),
            (std::vector<std::uint8_t>{0x12, 0x34, 0x02, 0x34, 0x56, 0x78}));
  // dol_state: entry_point, dol_disc_offset, dol_size, loaded_mask, present_mask.
  EXPECT_EQ(dol_state_word(0), 0u);
  EXPECT_EQ(dol_state_word(1), 0xA2B3C000u);
  EXPECT_EQ(dol_state_word(2), 0x246800u);
  // Marks the DOL header as not yet examined, which makes the next step test it before requesting
  // a segment.
  EXPECT_EQ(dol_state_word(3), 0xDEADBEEFu);
  EXPECT_EQ(loader_state_word(0), 4u);
}

TEST_F(ApploaderSteps, RecordsHoldTheirFieldsInOrder) {
  // Step 4's first visit: a header with one text segment, DOL at 0x5000.
  std::vector<std::uint8_t> header(0x100, 0);
  // The header must pass both DOL checks: the offset is past the header and a multiple of 32,
  // 0x100 + 0x1E0 stays within the size of 0x800, and the entry point lies 4 bytes into the text
  // segment.
  store_be32(&header[0x00], 0x100);
  store_be32(&header[0x48], 0x80003100);
  store_be32(&header[0x90], 0x1E0);
  store_be32(&header[0xE0], 0x80003104);
  machine.write_memory(buffer(), header.data(), header.size());
  set_dol_state_word(1, 0x5000);
  set_dol_state_word(2, 0x800);
  set_dol_state_word(3, 0xDEADBEEF);
  step_result r = run_step(4);
  EXPECT_EQ(r.result, 1u);
  EXPECT_EQ(r.address, 0x80003100u);
  EXPECT_EQ(r.length, 0x1E0u);
  // The disc offset is the DOL's own 0x5000 plus the segment's 0x100.
  EXPECT_EQ(r.offset, 0x5100u);
  EXPECT_EQ(dol_state_word(0), 0x80003104u);  // entry_point
  EXPECT_EQ(dol_state_word(3), 1u);           // loaded_mask
  EXPECT_EQ(dol_state_word(4), 1u);           // present_mask
  EXPECT_EQ(loader_state_word(0), 5u);        // the only segment was the last

  // Steps 6 and 7: loader_state is step, fst_address, fst_offset, fst_size,
  // bi2_address, report_routine.
  std::vector<std::uint8_t> disc_header(0x460, 0);
  store_be32(&disc_header[0x424], 0x12340);
  // A size that is no multiple of 32 exercises the rounding: 0x81800000 - 0x41 = 0x817FFFBF goes
  // down to 0x817FFFA0, and the length goes up to 0x60, so the read ends exactly at the end of
  // memory.
  store_be32(&disc_header[0x428], 0x41);
  machine.write_memory(buffer(), disc_header.data(), disc_header.size());
  r = run_step(6);
  EXPECT_EQ(r.address, 0x817FFFA0u);
  EXPECT_EQ(r.length, 0x60u);
  EXPECT_EQ(r.offset, 0x12340u);
  r = run_step(7);
  // The bi2 block sits directly below the FST: 0x817FFFA0 - 0x2000.
  EXPECT_EQ(r.address, 0x817FDFA0u);
  EXPECT_EQ(r.length, 0x2000u);
  EXPECT_EQ(r.offset, 0x440u);
  EXPECT_EQ(loader_state_word(0), 8u);
  EXPECT_EQ(loader_state_word(1), 0x817FFFA0u);
  EXPECT_EQ(loader_state_word(2), 0x12340u);
  // The size is kept as the disc gives it; the rounding affects the read request alone.
  EXPECT_EQ(loader_state_word(3), 0x41u);
  EXPECT_EQ(loader_state_word(4), 0x817FDFA0u);
  EXPECT_EQ(loader_state_word(5), 0u);
}

TEST(ApploaderBody, CarriesItsRecordsAndTheBufferAsInitialisedDataEndingWithTheBuffer) {
  const std::vector<std::uint8_t> body = apploader_body();
  ASSERT_EQ(body.size(), 0x20E0u);
  const auto at = [&](const char* name) {
    const auto symbol = apploader_symbols().find(name);
    EXPECT_TRUE(symbol) << name;
    // A missing symbol yields an empty record, so the size checks below fail too instead of the
    // lambda dereferencing nothing.
    return symbol ? *symbol : elf_symbol{};
  };
  const elf_symbol buffer = at("sector_buffer");
  const elf_symbol loader_state = at("loader_state");
  const elf_symbol dol_state = at("dol_state");
  // Requests invalidate whole 32-byte blocks, so a buffer sharing a block with other data could
  // lose that data's unsaved changes.
  EXPECT_EQ(buffer.address % 32, 0u);
  // One disc sector, and the length of the largest read that the load steps direct here, the boot
  // catalog.
  EXPECT_EQ(buffer.size, 2048u);
  EXPECT_EQ(loader_state.size, 24u);
  EXPECT_EQ(dol_state.size, 20u);
  // Fatal, because the lambda below turns addresses into iterators without a bounds check, and the
  // padding length would wrap if the buffer ran past the image.
  ASSERT_LE(buffer.address + buffer.size, 0x81200000u + 0x20E0u);
  const auto bytes = [&](std::uint32_t address, std::uint32_t length) {
    const auto from = body.begin() + (address - 0x81200000);
    return std::vector<std::uint8_t>(from, from + length);
  };
  // The records start as zeros and lie before the buffer.
  for (const elf_symbol& record : {loader_state, dol_state}) {
    EXPECT_LT(record.address + record.size, buffer.address);
    // The load steps rely on these zeros: without loader_init, a report_routine other than zero
    // would be called as a function.
    EXPECT_EQ(bytes(record.address, record.size), std::vector<std::uint8_t>(record.size, 0));
  }
  // The web address, its zero byte and zeros to the buffer's end, then only
  // the padding.
  std::vector<std::uint8_t> expected(2048, 0);
  const std::string web_address = PROJECT_WEB_ADDRESS;
  std::copy(web_address.begin(), web_address.end(), expected.begin());
  EXPECT_EQ(bytes(buffer.address, 2048), expected);
  const std::uint32_t behind = buffer.address + buffer.size;
  // If the buffer ends exactly at the image's end, the length is zero and two empty vectors
  // compare equal.
  EXPECT_EQ(bytes(behind, 0x812020E0u - behind), std::vector<std::uint8_t>(0x812020E0u - behind, 0));
}

}  // namespace
}  // namespace vorlin::test
