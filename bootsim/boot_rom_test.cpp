// The emulated boot ROM, driven by a tiny test loader whose behaviour the
// disc chooses: a control block at disc offset 0x8000 holds mode, length,
// disc offset, address and the entry point that loader_close returns.

#include "bootsim/boot_rom.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/endian.h"
#include "bootsim/elf_symbols.h"
#include "tests/support/temp_dir.h"

namespace vorlin {
namespace {

// Disc offsets of the two areas the tests fill. The payload area takes 0x1000 bytes, 0x9000 to
// 0x9FFF, so both areas stay inside the 0x10000-byte disc and do not overlap.
constexpr std::uint32_t control_offset = 0x8000;
constexpr std::uint32_t payload_offset = 0x9000;
constexpr std::uint32_t disc_size = 0x10000;

enum test_mode : std::uint32_t { load = 0, stop = 1, hang = 2, bad_access = 3, half_request = 4, bare_load = 5, time_base = 6,
                              many_reads = 7 };

// Fields stand in the order in which test_disc writes them, and tests initialise them by position:
// {stop} changes the mode alone and keeps the default 0x40-byte payload for 0x80004000. Some modes
// read the fields differently, as many_reads does with length and offset.
struct control_block {
  std::uint32_t mode = load;
  std::uint32_t length = 0x40;
  std::uint32_t offset = payload_offset;
  std::uint32_t address = 0x80004000;
  std::uint32_t entry_point = 0x80004000;
};

// The ELF file is read once, on the first call, and kept for the later ones. Addresses taken from
// it match the emulated memory only while it describes the same build as the raw loader binary
// that test_disc puts on the disc.
const elf_symbols& loader_symbols() {
  static const elf_symbols symbols = *elf_symbols::read(BOOTSIM_TEST_LOADER_ELF);
  return symbols;
}

// Builds the whole image: apploader header at 0x2440, loader body at 0x2460, then control block
// and payload. The body must stay under 0x5BA0 bytes (0x8000 - 0x2460), because the control words
// are written after it and would overwrite its tail.
std::vector<std::uint8_t> test_disc(const control_block& control) {
  const std::vector<std::uint8_t> body = test::read_file(BOOTSIM_TEST_LOADER_BIN);
  std::vector<std::uint8_t> disc(disc_size, 0);
  std::memcpy(&disc[0x2440], "2006/01/06", 10);
  store_be32(&disc[0x2450], rom_apploader_load_address);
  // Rounded up to whole 32-byte units, so a body of 0x3E1 bytes is declared as 0x400. The bytes
  // added are zeros already on the disc.
  store_be32(&disc[0x2454], static_cast<std::uint32_t>((body.size() + 31) & ~std::size_t{31}));
  // This trailer size is larger than the whole 0x10000-byte disc and the run still starts, so the
  // tests rely on the value being recorded without the trailer having to be present.
  store_be32(&disc[0x2458], 0x00020000);
  std::copy(body.begin(), body.end(), disc.begin() + 0x2460);
  const std::uint32_t words[] = {control.mode, control.length, control.offset, control.address,
                                 control.entry_point};
  for (std::size_t i = 0; i < 5; ++i) store_be32(&disc[control_offset + 4 * i], words[i]);
  // The pattern runs 3, 10, 17 and so on, and repeats only after 256 bytes, so a payload shifted
  // by a few bytes or left unread shows up in the comparison.
  for (std::uint32_t i = 0; i < 0x1000; ++i)
    disc[payload_offset + i] = static_cast<std::uint8_t>(i * 7 + 3);
  return disc;
}

boot_run run_test_disc(const control_block& control, const boot_options& options = {}) {
  memory_disc_reader disc(test_disc(control));
  return run_boot_rom(disc, options);
}

std::vector<std::string> texts_of(const boot_run& run) {
  std::vector<std::string> texts;
  for (const auto& report : run.reports) texts.push_back(report.text);
  return texts;
}

// Flattens the recorded operations to one line each, routine, call, operation, address and count,
// so that a whole sequence compares as one string and a mismatch prints readably.
std::string describe_ops(const boot_run& run) {
  std::string text;
  for (const auto& op : run.cache_ops) {
    char line[80];
    std::snprintf(line, sizeof line, "%s %d %s %08X x%u\n", loader_routine_name(op.moment.routine),
                  op.moment.main_call, cache_op_name(op.kind), op.address, op.count);
    text += line;
  }
  return text;
}

// The reference run with the default control block: loader_main call 0 asks for the control block,
// call 1 for the payload, and call 2 returns 0 to finish. Later tests change one condition of this
// run.
TEST(BootRom, RecordsAWholeLoad) {
  const boot_run run = run_test_disc({});
  ASSERT_EQ(run.outcome, boot_outcome::started) << run.failure;
  EXPECT_EQ(run.apploader_date, "2006/01/06");
  EXPECT_EQ(run.apploader_entry, 0x81200000u);
  EXPECT_EQ(run.trailer_size, 0x00020000u);

  EXPECT_EQ(texts_of(run), (std::vector<std::string>{
                               "test loader ok -5 beef 00001234 Z    ab|7  |%\n",
                               "step 1\n", "step 2\n", "step 3\n"}));
  // Moments outside loader_main carry call number -1; loader_main calls count from 0, so the third
  // one is 2.
  EXPECT_EQ(run.reports[0].moment, (run_moment{loader_routine::init, -1}));
  EXPECT_EQ(run.reports[3].moment, (run_moment{loader_routine::main, 2}));
  EXPECT_EQ(run.reports[1].format, "step %d\n");

  const std::uint32_t control = loader_symbols().address_of("control");
  EXPECT_EQ(run.requests, (std::vector<read_request>{{0, control, 32, control_offset},
                                                     {1, 0x80004000, 0x40, payload_offset}}));
  ASSERT_EQ(run.main_calls.size(), 3u);
  EXPECT_EQ(run.main_calls[2].result, 0u);
  // A value of 0 alone can't tell a stored zero from an untouched output, hence the separate
  // written flags: the last call stores a length of 0 and leaves address and offset alone.
  EXPECT_TRUE(run.main_calls[2].length_written);
  EXPECT_EQ(run.main_calls[2].length, 0u);
  EXPECT_FALSE(run.main_calls[2].address_written);
  EXPECT_FALSE(run.main_calls[2].offset_written);

  char expected_ops[512];
  std::snprintf(expected_ops, sizeof expected_ops,
                "loader_main 0 dcbi %08X x1\n"
                "loader_main 0 sync 00000000 x1\n"
                "loader_main 1 dcbi 80004000 x2\n"
                "loader_main 1 sync 00000000 x1\n"
                "loader_main 1 icbi 80004000 x2\n"
                "loader_main 1 sync 00000000 x1\n"
                "loader_main 1 isync 00000000 x1\n"
                "loader_main 2 dcbf 80000020 x1\n"
                "loader_main 2 sync 00000000 x1\n",
                control);
  // Operations on neighbouring blocks are merged into one record: the 0x40-byte payload covers two
  // 32-byte blocks, hence x2. Barriers have no address and show 0.
  EXPECT_EQ(describe_ops(run), expected_ops);

  // The read went straight to memory; the loader's own store too.
  const std::vector<std::uint8_t> payload = run.bytes_at(0x80004000, 0x40);
  for (std::uint32_t i = 0; i < 0x40; ++i)
    ASSERT_EQ(payload[i], static_cast<std::uint8_t>(i * 7 + 3)) << i;
  // The byte right behind the 0x40-byte payload must still be zero, which catches a read that runs
  // too long.
  EXPECT_EQ(run.bytes_at(0x80004040, 1)[0], 0);
  EXPECT_EQ(run.word_at(0x80000020), 0x0D15EA5Eu);
  // Index 7 is the dcbf in the list above, counting from 0. Its 32 saved bytes begin at the block
  // address 0x80000020, so the word stored there comes first.
  const boot_cache_op& flush = run.cache_ops[7];
  ASSERT_EQ(flush.written_back.size(), 32u);
  EXPECT_EQ(load_be32(&flush.written_back[0]), 0x0D15EA5Eu);
  EXPECT_EQ(run.entry_point, 0x80004000u);
  EXPECT_TRUE(run.register_writes.empty());
  ASSERT_TRUE(run.memory);
  EXPECT_EQ(run.memory->size(), std::size_t{main_memory_size});
}

// Starts the loader with and without a report routine and expects the same requests and the same
// memory below the apploader's load address.
TEST(BootRom, NullReportRoutineReportsNothingAndLoadsTheSame) {
  boot_options options;
  options.with_report_routine = false;
  const boot_run with = run_test_disc({});
  const boot_run without = run_test_disc({}, options);
  ASSERT_EQ(without.outcome, boot_outcome::started) << without.failure;
  EXPECT_TRUE(without.reports.empty());
  EXPECT_EQ(without.requests, with.requests);
  // Only the loader's own record of the report routine differs.
  EXPECT_EQ(without.bytes_at(main_memory_start, rom_apploader_load_address - main_memory_start),
            with.bytes_at(main_memory_start, rom_apploader_load_address - main_memory_start));
}

// The normal load takes three loader_main calls, so two more make five. The last still returns 0,
// and the request count stays at 2.
TEST(BootRom, CallsAfterFinishAreRecorded) {
  boot_options options;
  options.calls_after_finish = 2;
  const boot_run run = run_test_disc({}, options);
  ASSERT_EQ(run.outcome, boot_outcome::started) << run.failure;
  ASSERT_EQ(run.main_calls.size(), 5u);
  EXPECT_EQ(run.main_calls[4].result, 0u);
  EXPECT_EQ(run.requests.size(), 2u);
}

// Mode stop halts in loader_main call 1, after the control block was read but before a payload
// request, which leaves one request and no entry point.
TEST(BootRom, EndlessLoopAfterRumbleIsAStopWithItsReportedText) {
  const boot_run run = run_test_disc({stop});
  ASSERT_EQ(run.outcome, boot_outcome::stopped) << run.failure;
  EXPECT_EQ(run.stop_text, "test loader stops\n");
  EXPECT_EQ(run.stopped_in, (run_moment{loader_routine::main, 1}));
  EXPECT_TRUE(is_rumble_on_sequence(run.register_writes));
  EXPECT_EQ(run.register_writes[0].moment, (run_moment{loader_routine::main, 1}));
  EXPECT_EQ(run.requests.size(), 1u);
  EXPECT_FALSE(run.entry_point);
}

TEST(BootRom, StopTextComesFromTheStopRoutineWithoutAReportRoutine) {
  boot_options options;
  options.with_report_routine = false;
  const boot_run unnamed = run_test_disc({stop}, options);
  ASSERT_EQ(unnamed.outcome, boot_outcome::stopped);
  EXPECT_EQ(unnamed.stop_text, "");

  // With the address of the loader's stop routine known, the run can give the stop text although
  // nothing was reported; without it, the text above stays empty.
  options.fatal_stop_address = loader_symbols().address_of("stop_here");
  const boot_run named = run_test_disc({stop}, options);
  ASSERT_EQ(named.outcome, boot_outcome::stopped);
  EXPECT_EQ(named.stop_text, "test loader stops\n");
  EXPECT_TRUE(is_rumble_on_sequence(named.register_writes));
}

// Both writes have to be there, in this order and with these values. The three refused lists swap
// the order, clear the lowest bit of the first value, and drop the second write.
TEST(BootRom, RumbleSequenceIsExact) {
  const run_moment m{loader_routine::main, 0};
  EXPECT_TRUE(is_rumble_on_sequence({{m, 0xCC006400, 0x00400001, 4}, {m, 0xCC006438, 0x80000000, 4}}));
  EXPECT_FALSE(is_rumble_on_sequence({{m, 0xCC006438, 0x80000000, 4}, {m, 0xCC006400, 0x00400001, 4}}));
  EXPECT_FALSE(is_rumble_on_sequence({{m, 0xCC006400, 0x00400000, 4}, {m, 0xCC006438, 0x80000000, 4}}));
  EXPECT_FALSE(is_rumble_on_sequence({{m, 0xCC006400, 0x00400001, 4}}));
}

TEST(BootRom, RunsTheTimeBaseAndTheDecrementer) {
  const boot_run run = run_test_disc({time_base});
  ASSERT_EQ(run.outcome, boot_outcome::started) << run.failure;
  ASSERT_EQ(run.reports.size(), 4u);
  unsigned before = 0, after = 0, upper = 0, left = 0;
  ASSERT_EQ(std::sscanf(run.reports[3].text.c_str(), "time base %u %u %u decrementer %u", &before, &after,
                        &upper, &left),
            4)
      << run.reports[3].text;
  // A thousand passes of a loop of a few instructions: some hundreds of
  // ticks, on both counters.
  EXPECT_GT(after - before, 300u);
  EXPECT_LT(after - before, 3000u);
  EXPECT_EQ(upper, 0u);
  EXPECT_LT(100000u - left, 3000u);
  EXPECT_GT(100000u - left, 300u);
}

TEST(BootRom, AnApploaderMayTakeAsManyCallsAsItsWorkAllows) {
  // 200 reads, one loader_main call each: no count of calls stops it.
  const boot_run run = run_test_disc({many_reads, 200, 0x20, 0x80004000});
  ASSERT_EQ(run.outcome, boot_outcome::started) << run.failure;
  EXPECT_EQ(run.requests.size(), 201u);
  EXPECT_EQ(run.bytes_read, 32u + 200u * 32u);

  // Each call counts 10,000 against the run's budget: the tenth call (loader_main
  // call 8) does not fit in 100,000.
  boot_options options;
  options.instruction_budget = 100'000;
  const boot_run hung = run_test_disc({many_reads, 10, 0x20, 0x80004000}, options);
  EXPECT_EQ(hung.outcome, boot_outcome::failed);
  const std::string hang_text = "loader_main call 8 did not return within the run's 100000 instructions (pc 0x";
  // Only the start of the message is compared, because the program counter that follows depends on
  // how the loader was built.
  EXPECT_EQ(hung.failure.substr(0, hang_text.size()), hang_text);

  // Resetting the options drops the small instruction budget, so that the read limit is what ends
  // this run. The control block takes 32 bytes and each read 64: request 4 brings the total to
  // 224, request 5 to 288, past 256.
  options = {};
  options.read_limit = 0x100;
  const boot_run reading = run_test_disc({many_reads, 10, 0x40, 0x80004000}, options);
  EXPECT_EQ(reading.outcome, boot_outcome::failed);
  EXPECT_EQ(reading.failure,
            "read request 5 (0x00000040 bytes from disc offset 0x00009000 to 0x80004000) brings the reads "
            "past 256 bytes in all: the console would still be reading");
}

TEST(BootRom, RunsThatCannotBeJudgedSayWhy) {
  struct failure_case {
    const char* name;
    control_block control;
    std::string failure;
  };
  // The range cases each cross a limit by 32 bytes. 0x817FFFE0 + 0x40 ends at 0x81800020, past the
  // 24 MiB of main memory; 0x7FFFFFE0 starts 32 bytes below it; disc offset 0xFFE0 + 0x40 ends at
  // 0x10020. Request 2 is the payload, since numbering starts at 1 with the control block.
  const failure_case cases[] = {
      {"hang", {hang}, "loader_main call 2 did not return within the run's 3000000 instructions (pc 0x"},
      {"bad access", {bad_access}, "loader_main call 2 stopped the processor at pc 0x"},
      {"half request", {half_request},
       "read request 2 (0x00000020 bytes from disc offset 0x5A5A0015 to 0x5A5A0013): loader_main "
       "returned 1 without storing the whole request"},
      {"above memory", {bare_load, 0x40, payload_offset, 0x817FFFE0},
       "read request 2 (0x00000040 bytes from disc offset 0x00009000 to 0x817FFFE0) reaches "
       "outside main memory"},
      {"below memory", {bare_load, 0x40, payload_offset, 0x7FFFFFE0},
       "read request 2 (0x00000040 bytes from disc offset 0x00009000 to 0x7FFFFFE0) reaches "
       "outside main memory"},
      {"past the disc", {bare_load, 0x40, disc_size - 0x20, 0x80004000},
       "read request 2 (0x00000040 bytes from disc offset 0x0000FFE0 to 0x80004000) reaches "
       "past the end of the disc"},
  };
  boot_options options;
  // A smaller budget lets the hang case end soon, and its expected message quotes this number.
  options.instruction_budget = 3'000'000;
  for (const auto& c : cases) {
    const boot_run run = run_test_disc(c.control, options);
    EXPECT_EQ(run.outcome, boot_outcome::failed) << c.name;
    EXPECT_EQ(run.failure.substr(0, c.failure.size()), c.failure) << c.name << ": " << run.failure;
  }
}

TEST(BootRom, BadApploaderHeadersAreRefused) {
  struct header_case {
    const char* name;
    std::uint32_t entry;
    std::uint32_t size;
    std::uint32_t disc_length;
    std::string failure;
  };
  // Values sit just beyond each limit. From 0x81200000 up to the end of memory there are 0x600000
  // bytes, so 0x00600020 is one 32-byte unit too many; entry 0x81200400 is the first address
  // behind a 0x400-byte body; that body would end at disc offset 0x2860, past 0x2800.
  const header_case cases[] = {
      {"short disc", 0x81200000, 0x400, 0x2450,
       "the disc is too short to hold an apploader header at 0x2440"},
      {"size 0", 0x81200000, 0, disc_size,
       "the apploader size 0x00000000 does not fit in memory at 0x81200000"},
      {"too big", 0x81200000, 0x00600020, disc_size,
       "the apploader size 0x00600020 does not fit in memory at 0x81200000"},
      {"entry before", 0x811FFFFC, 0x400, disc_size,
       "the apploader entry 0x811FFFFC lies outside the loaded apploader"},
      {"entry behind", 0x81200400, 0x400, disc_size,
       "the apploader entry 0x81200400 lies outside the loaded apploader"},
      {"body past the disc", 0x81200000, 0x400, 0x2800, "the disc ends inside the apploader"},
  };
  for (const auto& c : cases) {
    std::vector<std::uint8_t> disc = test_disc({});
    store_be32(&disc[0x2450], c.entry);
    store_be32(&disc[0x2454], c.size);
    // Cutting comes after the header is patched: the short disc ends at 0x2450, so the two words
    // written above would lie outside it.
    disc.resize(c.disc_length);
    memory_disc_reader reader(disc);
    const boot_run run = run_boot_rom(reader);
    EXPECT_EQ(run.outcome, boot_outcome::failed) << c.name;
    EXPECT_EQ(run.failure, c.failure) << c.name;
  }
}

// Runs the default disc through file_disc_reader and expects the same entry point and request
// count as from memory.
TEST(BootRom, ReadsTheDiscFromAFile) {
  test::temp_dir dir;
  const std::string path = dir.write_file("disc.iso", test_disc({}));
  auto disc = file_disc_reader::open(path);
  ASSERT_TRUE(disc);
  const boot_run run = run_boot_rom(*disc);
  ASSERT_EQ(run.outcome, boot_outcome::started) << run.failure;
  EXPECT_EQ(run.entry_point, 0x80004000u);
  EXPECT_EQ(run.requests.size(), 2u);
}

}  // namespace
}  // namespace vorlin
