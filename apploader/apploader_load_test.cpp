// Full loads of discs patched by the real patcher, run by the emulated boot
// ROM and checked end to end from the recorded run.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "base/endian.h"
#include "tests/support/apploader_fixture.h"

namespace vorlin::test {
namespace {

constexpr std::uint32_t fill_byte = 0xA5;

std::uint32_t sector_buffer() { return apploader_symbols().address_of("sector_buffer"); }

std::uint32_t round32(std::uint32_t n) { return (n + 31) & ~31u; }

std::string hex(std::uint32_t value) {
  char text[12];
  std::snprintf(text, sizeof text, "%08X", value);
  return text;
}

std::string requests_text(const std::vector<read_request>& requests) {
  std::string text;
  for (const auto& r : requests)
    text += "call " + std::to_string(r.main_call) + ": " + hex(r.length) + " bytes from " +
            hex(r.disc_offset) + " to " + hex(r.address) + "\n";
  return text;
}

std::string cache_ops_text(const std::vector<boot_cache_op>& ops) {
  std::string text;
  for (const auto& op : ops) {
    text += std::string(loader_routine_name(op.moment.routine)) + " " +
            std::to_string(op.moment.main_call) + " " + cache_op_name(op.kind);
    // Appended piece by piece: GCC 12 at -O3 takes `" " + hex(...)`, which
    // inserts at the front of a temporary, for an overlapping copy (-Wrestrict).
    if (op.kind != cache_op_kind::sync && op.kind != cache_op_kind::isync) {
      text += ' ';
      text += hex(op.address);
      text += " x";
      text += std::to_string(op.count);
    }
    text += "\n";
  }
  return text;
}

std::vector<std::string> report_texts(const boot_run& run) {
  std::vector<std::string> texts;
  for (const auto& report : run.reports) texts.push_back(report.text);
  return texts;
}

// A DOL whose segments are not in address order: data 0 lies below text 0,
// text 1 has a length that is not a multiple of 32, and the BSS follows
// data 1.
dol_spec mixed_dol() {
  dol_spec spec;
  spec.segments = {
      text_segment(0, 0x100, 0x80003100, 0x200),
      text_segment(1, 0x300, 0x80100000, 0x44),
      data_segment(0, 0x360, 0x80003000, 0x100),
      data_segment(1, 0x460, 0x80200000, 0x20),
  };
  spec.bss_address = 0x80200020;
  spec.bss_length = 0x1000;
  spec.entry_point = 0x80003100;
  return spec;
}

struct loaded_disc {
  iso_spec iso;
  dol_spec dol;
  std::vector<std::uint8_t> dol_bytes;
  std::vector<std::uint8_t> disc;
};

loaded_disc make_disc(const dol_spec& dol) {
  loaded_disc d;
  d.dol = dol;
  d.dol_bytes = build_dol(dol);
  d.iso.dol = d.dol_bytes;
  d.disc = patched_disc(d.iso);
  return d;
}

// The requests in the order the load sequence makes them, segments in the
// given order of segment numbers.
std::vector<read_request> expected_requests(const loaded_disc& d, const std::vector<int>& order) {
  const std::uint32_t dol_offset = d.iso.dol_sector * iso_sector;
  std::vector<read_request> requests = {
      {0, sector_buffer(), 0x60, 0x8800},
      {1, sector_buffer(), 0x800, d.iso.catalog_sector * iso_sector},
      {2, sector_buffer(), 0x100, dol_offset},
  };
  int call = 3;
  for (int k : order) {
    const auto segment = *std::find_if(d.dol.segments.begin(), d.dol.segments.end(),
                                       [&](const segment_spec& s) { return s.number == k; });
    requests.push_back({call++, segment.address, round32(segment.length), dol_offset + segment.offset});
  }
  requests.push_back({call++, sector_buffer(), 0x460, 0});
  requests.push_back({call++, 0x817FFFC0, 0x40, 0x4540});
  requests.push_back({call++, 0x817FDFC0, 0x2000, 0x440});
  return requests;
}

std::string expected_cache_ops(const loaded_disc& d, const std::vector<read_request>& requests) {
  std::string text;
  // One record for each range: the instruction ran on its blocks one by one.
  const auto blocks = [&](int call, const char* op, std::uint32_t start, std::uint32_t length) {
    text += "loader_main " + std::to_string(call) + " " + op + " " + hex(start) + " x" +
            std::to_string(round32(length) / 32) + "\n";
  };
  for (const auto& r : requests) {
    const std::string call = "loader_main " + std::to_string(r.main_call);
    blocks(r.main_call, "dcbi", r.address, r.length);
    text += call + " sync\n";
    const bool text_segment = std::any_of(d.dol.segments.begin(), d.dol.segments.end(), [&](const auto& s) {
      return s.number < 7 && s.length != 0 && s.address == r.address && r.main_call >= 3;
    });
    if (text_segment) {
      blocks(r.main_call, "icbi", r.address, r.length);
      text += call + " sync\n" + call + " isync\n";
    }
  }
  const int last = requests.back().main_call + 1;
  blocks(last, "dcbf", 0x80000000, 0x100);
  text += "loader_main " + std::to_string(last) + " sync\n";
  return text;
}

TEST(ApploaderLoad, LoadsAPatchedDiscEndToEnd) {
  const loaded_disc d = make_disc(mixed_dol());
  ASSERT_FALSE(d.disc.empty());
  const boot_run run = boot(d.disc, true, fill_byte);
  ASSERT_EQ(run.outcome, boot_outcome::started) << run.failure << run.stop_text;

  // The apploader as the boot ROM found it on the disc.
  EXPECT_EQ(run.apploader_date, "2006/01/06");
  EXPECT_EQ(run.apploader_entry, 0x81200000u);
  EXPECT_EQ(run.apploader_size, 0x20E0u);
  EXPECT_EQ(apploader_symbols().address_of("loader_entry"), 0x81200000u);
  // The symbols used below belong to the body that the disc carries.
  EXPECT_EQ(std::vector<std::uint8_t>(d.disc.begin() + 0x2460, d.disc.begin() + 0x4540),
            apploader_body());

  EXPECT_EQ(report_texts(run),
            (std::vector<std::string>{"\"El Torito\" apploader\n", "step 1\n", "step 2\n",
                                      "step 3\n", "step 4\n", "step 4\n", "step 4\n", "step 4\n",
                                      "step 5\n", "step 6\n", "step 7\n", "step 8\n"}));
  EXPECT_EQ(run.reports[0].moment, (run_moment{loader_routine::init, -1}));

  // Segments in ascending address order: data 0, text 0, text 1, data 1.
  const std::vector<read_request> expected = expected_requests(d, {7, 0, 1, 8});
  EXPECT_EQ(requests_text(run.requests), requests_text(expected));
  for (const auto& r : run.requests) {
    EXPECT_EQ(r.address % 32, 0u) << requests_text({r});
    EXPECT_EQ(r.length % 32, 0u) << requests_text({r});
  }

  // The last call stores only the length; loader_close gives the entry point.
  ASSERT_EQ(run.main_calls.size(), expected.size() + 1);
  const main_call& last = run.main_calls.back();
  EXPECT_EQ(last.result, 0u);
  EXPECT_TRUE(last.length_written);
  EXPECT_EQ(last.length, 0u);
  EXPECT_FALSE(last.address_written);
  EXPECT_FALSE(last.offset_written);
  EXPECT_EQ(run.entry_point, 0x80003100u);
  EXPECT_TRUE(run.register_writes.empty());

  // Every destination dropped from the data cache in the call that requests
  // it, text segments from the instruction cache too; the low-memory block
  // flushed at the end.
  EXPECT_EQ(cache_ops_text(run.cache_ops), expected_cache_ops(d, expected));

  // Each segment's bytes in memory are the DOL's bytes.
  for (const auto& s : d.dol.segments) {
    const auto from = d.dol_bytes.begin() + s.offset;
    EXPECT_EQ(run.bytes_at(s.address, s.length), std::vector<std::uint8_t>(from, from + s.length))
        << "segment " << s.number;
  }
  EXPECT_EQ(run.bytes_at(0x80200020, 0x1000), std::vector<std::uint8_t>(0x1000, 0)) << "BSS";
  const auto disc_bytes = [&](std::uint32_t offset, std::uint32_t length) {
    return std::vector<std::uint8_t>(d.disc.begin() + offset, d.disc.begin() + offset + length);
  };
  EXPECT_EQ(run.bytes_at(0x817FFFC0, 0x40), disc_bytes(0x4540, 0x40)) << "FST";
  EXPECT_EQ(run.bytes_at(0x817FDFC0, 0x2000), disc_bytes(0x440, 0x2000)) << "bi2";

  const std::vector<std::pair<std::uint32_t, std::uint32_t>> low_memory = {
      {0x80000020, 0x0D15EA5E}, {0x80000024, 1},          {0x80000034, 0x817FFFC0},
      {0x80000038, 0x817FFFC0}, {0x8000003C, 0x24},       {0x800000EC, 0x81800000},
      {0x800000F0, 0x01800000}, {0x800000F4, 0x817FDFC0}};
  for (const auto& [address, value] : low_memory)
    EXPECT_EQ(run.word_at(address), value) << std::hex << address;
  // The flush came after the words were written: each block went out to
  // memory holding its final words.
  for (const auto& op : run.cache_ops) {
    if (op.kind != cache_op_kind::dcbf) continue;
    ASSERT_EQ(op.written_back.size(), 32u * op.count);
    EXPECT_EQ(op.written_back, run.bytes_at(op.address & ~31u, 32 * op.count)) << std::hex << op.address;
  }

  // Nothing else in memory changed: outside what the requests brought in,
  // the BSS, the eight low-memory words and the apploader's own body, every
  // byte still holds the fill.
  std::vector<std::uint8_t> model(main_memory_size, fill_byte);
  const auto place = [&](std::uint32_t address, const std::vector<std::uint8_t>& bytes) {
    std::copy(bytes.begin(), bytes.end(), model.begin() + (address - main_memory_start));
  };
  for (const auto& r : expected) {
    if (r.address == sector_buffer()) continue;
    place(r.address, disc_bytes(r.disc_offset, r.length));
  }
  place(0x80200020, std::vector<std::uint8_t>(0x1000, 0));
  for (const auto& [address, value] : low_memory) {
    std::vector<std::uint8_t> word(4);
    store_be32(word.data(), value);
    place(address, word);
  }
  const std::uint32_t body_start = 0x81200000 - main_memory_start;
  ASSERT_TRUE(run.memory);
  std::copy_n(run.memory->begin() + body_start, 0x20E0, model.begin() + body_start);
  EXPECT_TRUE(std::equal(run.memory->begin(), run.memory->end(), model.begin(), model.end()))
      << "memory outside the loaded places changed";
}

TEST(ApploaderLoad, NullReportRoutineMakesTheSameRequestsAndReportsNothing) {
  const loaded_disc d = make_disc(mixed_dol());
  const boot_run with = boot(d.disc, true);
  const boot_run without = boot(d.disc, false);
  ASSERT_EQ(without.outcome, boot_outcome::started) << without.failure << without.stop_text;
  EXPECT_TRUE(without.reports.empty());
  EXPECT_EQ(requests_text(without.requests), requests_text(with.requests));
  EXPECT_EQ(cache_ops_text(without.cache_ops), cache_ops_text(with.cache_ops));
  EXPECT_EQ(without.entry_point, with.entry_point);
}

TEST(ApploaderLoad, BssIsZeroWhereTheLastSegmentsRoundedReadReachesIntoIt) {
  // Data 0 is read last, rounded up from 0x24 to 0x40 bytes, and the BSS
  // begins right behind its 0x24 bytes. The 0x1C bytes that the rounded read
  // brings in behind the segment are not zero on this disc, yet the BSS must
  // be all zeros when the program starts.
  dol_spec spec;
  spec.segments = {text_segment(0, 0x100, 0x80003100, 0x40), data_segment(0, 0x140, 0x80008000, 0x24)};
  spec.bss_address = 0x80008024;
  spec.bss_length = 0x100;
  loaded_disc d;
  d.dol = spec;
  d.dol_bytes = build_dol(spec);
  d.dol_bytes.resize(0x180);
  std::fill(d.dol_bytes.begin() + 0x164, d.dol_bytes.begin() + 0x180, 0xC3);
  d.iso.dol = d.dol_bytes;
  d.disc = patched_disc(d.iso);
  const boot_run run = boot(d.disc, true, fill_byte);
  ASSERT_EQ(run.outcome, boot_outcome::started) << run.failure << run.stop_text;
  EXPECT_EQ(requests_text(run.requests), requests_text(expected_requests(d, {0, 7})));
  const auto from = d.dol_bytes.begin() + 0x140;
  EXPECT_EQ(run.bytes_at(0x80008000, 0x24), std::vector<std::uint8_t>(from, from + 0x24));
  EXPECT_EQ(run.bytes_at(0x80008024, 0x100), std::vector<std::uint8_t>(0x100, 0));
  EXPECT_EQ(run.bytes_at(0x80008124, 1)[0], fill_byte);
}

TEST(ApploaderLoad, ALastSegmentInsideTheBssKeepsItsBytes) {
  // The BSS is cleared before the last segment is read, so a segment that
  // lies inside the BSS area and is read last arrives whole; the BSS around
  // it is zero, a segment read before it inside the BSS is cleared.
  dol_spec spec;
  spec.segments = {text_segment(0, 0x100, 0x80003100, 0x40), data_segment(0, 0x140, 0x80010000, 0x40),
                   data_segment(1, 0x180, 0x80010100, 0x40)};
  spec.bss_address = 0x80010000;
  spec.bss_length = 0x200;
  const loaded_disc d = make_disc(spec);
  const boot_run run = boot(d.disc, true, fill_byte);
  ASSERT_EQ(run.outcome, boot_outcome::started) << run.failure << run.stop_text;
  const auto last = d.dol_bytes.begin() + 0x180;
  EXPECT_EQ(run.bytes_at(0x80010100, 0x40), std::vector<std::uint8_t>(last, last + 0x40));
  EXPECT_EQ(run.bytes_at(0x80010000, 0x100), std::vector<std::uint8_t>(0x100, 0));
  EXPECT_EQ(run.bytes_at(0x80010140, 0xC0), std::vector<std::uint8_t>(0xC0, 0));
}

TEST(ApploaderLoad, SegmentsAreReadInAddressOrderThenNumberOrder) {
  struct order_case {
    const char* name;
    std::vector<segment_spec> segments;
    std::vector<int> order;  // segment numbers k in the order they are read
  };
  const order_case cases[] = {
      {"data below text", {text_segment(0, 0x100, 0x80003100, 0x20), data_segment(0, 0x120, 0x80003000, 0x20)}, {7, 0}},
      {"equal addresses", {data_segment(2, 0x120, 0x80004000, 0x20), text_segment(3, 0x140, 0x80004000, 0x20), text_segment(0, 0x100, 0x80003100, 0x20)}, {0, 3, 9}},
      {"descending numbers", {text_segment(0, 0x100, 0x80300000, 0x20), text_segment(1, 0x120, 0x80200000, 0x20), text_segment(2, 0x140, 0x80100000, 0x20)}, {2, 1, 0}},
      {"zero lengths skipped", {text_segment(0, 0x100, 0x80003100, 0x20), data_segment(0, 0x120, 0x80003000, 0), data_segment(1, 0x100, 0x80005000, 0)}, {0}},
  };
  for (const auto& c : cases) {
    dol_spec spec;
    spec.segments = c.segments;
    spec.entry_point = 0;
    for (const auto& s : c.segments)
      if (s.number < 7 && s.length != 0 && spec.entry_point == 0) spec.entry_point = s.address;
    const loaded_disc d = make_disc(spec);
    const boot_run run = boot(d.disc);
    ASSERT_EQ(run.outcome, boot_outcome::started) << c.name << ": " << run.failure << run.stop_text;
    EXPECT_EQ(requests_text(run.requests), requests_text(expected_requests(d, c.order))) << c.name;
  }
}

TEST(ApploaderLoad, LoaderMainAfterTheEndStoresLengthZeroAndReturnsZero) {
  const loaded_disc d = make_disc(mixed_dol());
  memory_disc_reader reader(d.disc);
  boot_options options;
  options.calls_after_finish = 2;
  const boot_run run = run_boot_rom(reader, options);
  ASSERT_EQ(run.outcome, boot_outcome::started) << run.failure << run.stop_text;
  ASSERT_GE(run.main_calls.size(), 3u);
  for (std::size_t i = run.main_calls.size() - 3; i < run.main_calls.size(); ++i) {
    const main_call& call = run.main_calls[i];
    EXPECT_EQ(call.result, 0u) << i;
    EXPECT_TRUE(call.length_written) << i;
    EXPECT_EQ(call.length, 0u) << i;
    EXPECT_FALSE(call.address_written) << i;
    EXPECT_FALSE(call.offset_written) << i;
  }
  EXPECT_EQ(run.requests.size(), 10u);
  EXPECT_EQ(run.entry_point, 0x80003100u);
  // Each of them still reports its step first: 9, loading finished.
  const std::vector<std::string> texts = report_texts(run);
  ASSERT_GE(texts.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(texts.end() - 3, texts.end()),
            (std::vector<std::string>{"step 8\n", "step 9\n", "step 9\n"}));
}

TEST(ApploaderLoad, TextSegmentsZeroToSixAreDroppedFromTheInstructionCache) {
  // Text 6 is the last segment number whose read also gets icbi; data 10
  // (k = 17) is the last segment number of all.
  dol_spec spec;
  spec.segments = {text_segment(0, 0x100, 0x80003100, 0x20), text_segment(6, 0x120, 0x80005000, 0x40),
                   data_segment(0, 0x160, 0x80005800, 0x20), data_segment(10, 0x180, 0x80006000, 0x24)};
  const loaded_disc d = make_disc(spec);
  ASSERT_FALSE(d.disc.empty());
  const boot_run run = boot(d.disc);
  ASSERT_EQ(run.outcome, boot_outcome::started) << run.failure << run.stop_text;
  const std::vector<read_request> expected = expected_requests(d, {0, 6, 7, 17});
  EXPECT_EQ(requests_text(run.requests), requests_text(expected));
  EXPECT_EQ(cache_ops_text(run.cache_ops), expected_cache_ops(d, expected));
}

}  // namespace
}  // namespace vorlin::test

namespace vorlin::test {
namespace {

TEST(ApploaderLoad, FollowsTheCatalogAndTheDolWhereverTheyLie) {
  loaded_disc d;
  d.dol = mixed_dol();
  d.dol_bytes = build_dol(d.dol);
  d.iso.dol = d.dol_bytes;
  d.iso.catalog_sector = 30;
  d.iso.dol_sector = 300;
  d.disc = patched_disc(d.iso);
  const boot_run run = boot(d.disc);
  ASSERT_EQ(run.outcome, boot_outcome::started) << run.failure << run.stop_text;
  EXPECT_EQ(requests_text(run.requests), requests_text(expected_requests(d, {7, 0, 1, 8})));
}

TEST(ApploaderLoad, FstPlaceFollowsTheDiscHeadersFstSize) {
  struct fst_case {
    std::uint32_t fst_size;
    std::uint32_t fst_address;
    std::uint32_t read_length;
  };
  const fst_case cases[] = {
      {0x24, 0x817FFFC0, 0x40},  // the boot header image's own FST
      {0x40, 0x817FFFC0, 0x40},  // already whole blocks
      {0x41, 0x817FFFA0, 0x60},
      {0x20, 0x817FFFE0, 0x20},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fst_size);
    loaded_disc d = make_disc(mixed_dol());
    store_be32(&d.disc[0x428], c.fst_size);
    const boot_run run = boot(d.disc);
    ASSERT_EQ(run.outcome, boot_outcome::started) << run.failure << run.stop_text;
    ASSERT_GE(run.requests.size(), 2u);
    const read_request& fst = run.requests[run.requests.size() - 2];
    const read_request& bi2 = run.requests.back();
    EXPECT_EQ(fst, (read_request{fst.main_call, c.fst_address, c.read_length, 0x4540}));
    EXPECT_EQ(bi2, (read_request{bi2.main_call, c.fst_address - 0x2000, 0x2000, 0x440}));
    EXPECT_EQ(run.word_at(0x80000034), c.fst_address);
    EXPECT_EQ(run.word_at(0x80000038), c.fst_address);
    EXPECT_EQ(run.word_at(0x8000003C), c.fst_size);
    EXPECT_EQ(run.word_at(0x800000F4), c.fst_address - 0x2000);
  }
}

}  // namespace
}  // namespace vorlin::test
