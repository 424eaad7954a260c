// Discs that the apploader refuses: each failure text is reached, the
// console rumbles and stops, and no request follows the stop. Also the
// faults it must let pass, and the order in which faults are found.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/apploader_fixture.h"

namespace vorlin::test {
namespace {

// The DOL of every header case: text 0 at 0x80003100, 0x1E0 bytes, and a
// file of 0x800 bytes, so that the catalog gives a DOL size of 0x800.
dol_spec base_dol() {
  dol_spec spec;
  spec.segments = {text_segment(0, 0x100, 0x80003100, 0x1E0)};
  spec.entry_point = 0x80003100;
  return spec;
}

std::vector<std::uint8_t> disc_with_change(const std::function<void(std::vector<std::uint8_t>&)>& change) {
  iso_spec iso;
  iso.dol = header_only_dol(base_dol(), 0x800);
  std::vector<std::uint8_t> disc = patched_disc(iso);
  if (!disc.empty()) change(disc);
  return disc;
}

// The base DOL's disc with the changed header written over the DOL's first
// 256 bytes once the patcher is done: the patcher refuses a header that the
// apploader would refuse. The catalog still gives a DOL size of 0x800.
std::vector<std::uint8_t> disc_with_header(const std::function<void(dol_spec&)>& change) {
  dol_spec spec = base_dol();
  change(spec);
  return disc_with_change([&](std::vector<std::uint8_t>& disc) {
    const std::vector<std::uint8_t> header = build_dol_header(spec);
    std::copy(header.begin(), header.end(), disc.begin() + iso_spec{}.dol_sector * iso_sector);
  });
}

std::uint32_t catalog(std::uint32_t field) { return 19 * iso_sector + field; }

struct refusal_case {
  const char* name;
  std::vector<std::uint8_t> disc;
  std::string text;
  std::size_t requests;  // made before the stop
};

void expect_refusal(const refusal_case& c) {
  SCOPED_TRACE(c.name);
  ASSERT_FALSE(c.disc.empty());
  for (const bool with_report : {true, false}) {
    SCOPED_TRACE(with_report ? "with a report routine" : "without a report routine");
    const boot_run run = boot(c.disc, with_report);
    ASSERT_EQ(run.outcome, boot_outcome::stopped) << run.failure;
    EXPECT_EQ(run.stop_text, c.text);
    EXPECT_TRUE(is_rumble_on_sequence(run.register_writes));
    EXPECT_EQ(run.requests.size(), c.requests);
    // The stop came in the call after the last request: nothing was asked of
    // the boot ROM after it.
    ASSERT_TRUE(run.stopped_in);
    EXPECT_EQ(run.stopped_in->routine, loader_routine::main);
    EXPECT_EQ(run.stopped_in->main_call, static_cast<int>(c.requests));
    EXPECT_EQ(run.register_writes[0].moment, *run.stopped_in);
    if (with_report) {
      // The whole report: the banner, a step line for every call up to the
      // one that stopped, and the stop's text once, last.
      std::vector<std::string> expected = {"\"El Torito\" apploader\n"};
      for (std::size_t step = 1; step <= c.requests + 1; ++step)
        expected.push_back("step " + std::to_string(step) + "\n");
      expected.push_back(c.text);
      std::vector<std::string> reported;
      for (const auto& report : run.reports) reported.push_back(report.text);
      EXPECT_EQ(reported, expected) << "fatal_stop reports its text";
    }
  }
}

TEST(ApploaderRefusal, EveryFailureTextStopsTheConsole) {
  const refusal_case cases[] = {
      // The El Torito structures, tested while the catalog and DOL header are requested.
      {"system identifier with a small letter",
       disc_with_change([](auto& d) { d[0x8800 + 7 + 22] = 'n'; }), "Can't find EL TORITO boot record\n", 1},
      {"system identifier's first letter",
       disc_with_change([](auto& d) { d[0x8800 + 7] = 'F'; }), "Can't find EL TORITO boot record\n", 1},
      {"header ID 2", disc_with_change([](auto& d) { d[catalog(catalog_header_id)] = 2; }),
       "Invalid validation entry\n", 2},
      {"key byte 0x54", disc_with_change([](auto& d) { d[catalog(catalog_key_55)] = 0x54; }),
       "Invalid validation entry\n", 2},
      {"key byte 0xAB", disc_with_change([](auto& d) { d[catalog(catalog_key_aa)] = 0xAB; }),
       "Invalid validation entry\n", 2},
      {"not bootable", disc_with_change([](auto& d) { d[catalog(catalog_boot_indicator)] = 0; }),
       "Default entry not bootable\n", 2},
      // The boot-time DOL check, in the first step-4 call.
      {"offset inside the header", disc_with_header([](auto& s) { s.segments.push_back(text_segment(1, 0xFF, 0, 0)); }),
       "detected segment offset within DOL header\n", 3},
      {"unaligned offset", disc_with_header([](auto& s) { s.segments.push_back(data_segment(0, 0x110, 0, 0)); }),
       "detected unaligned section offset\n", 3},
      {"unaligned address", disc_with_header([](auto& s) { s.segments.push_back(text_segment(1, 0, 0x80003110, 0)); }),
       "unaligned section address\n", 3},
      {"past the DOL size", disc_with_header([](auto& s) { s.segments.push_back(data_segment(0, 0x7E0, 0x80004000, 0x40)); }),
       "segment past DOL file size\n", 3},
      {"below 2GB", disc_with_header([](auto& s) { s.segments.push_back(data_segment(3, 0, 0x7FFFFFE0, 0)); }),
       "segment below 2GB\n", 3},
      {"above 0x81200000", disc_with_header([](auto& s) { s.segments.push_back(data_segment(3, 0, 0x81200020, 0)); }),
       "segment above 0x81200000\n", 3},
      {"BSS below 2GB", disc_with_header([](auto& s) { s.bss_address = 0x7FFFFFE0; }),
       "BSS segment below 2GB\n", 3},
      {"entry point at the text's end", disc_with_header([](auto& s) { s.entry_point = 0x800032E0; }),
       "entry point out of text segment\n", 3},
      {"entry point in a data segment", disc_with_header([](auto& s) {
         s.segments.push_back(data_segment(0, 0x2E0, 0x80008000, 0x20));
         s.entry_point = 0x80008000;
       }),
       "entry point out of text segment\n", 3},
      {"entry point in an empty text segment", disc_with_header([](auto& s) {
         s.segments.push_back(text_segment(1, 0x2E0, 0x80008000, 0));
         s.entry_point = 0x80008000;
       }),
       "entry point out of text segment\n", 3},
      // The memory tests behind them: nothing may be written outside
      // 0x80000000 to 0x81200000.
      {"segment ends above 0x81200000", disc_with_header([](auto& s) { s.segments.push_back(data_segment(0, 0x2E0, 0x811FFFE0, 0x40)); }),
       "segment ends above 0x81200000\n", 3},
      {"segment starts at 0x81200000", disc_with_header([](auto& s) { s.segments.push_back(data_segment(0, 0x2E0, 0x81200000, 0x20)); }),
       "segment ends above 0x81200000\n", 3},
      {"present segment at address 0", disc_with_header([](auto& s) { s.segments.push_back(data_segment(0, 0x2E0, 0, 0x20)); }),
       "segment without load address\n", 3},
      {"offset and length wrap", disc_with_header([](auto& s) { s.segments.push_back(data_segment(0, 0xFFFFFFE0, 0x80004000, 0x40)); }),
       "segment past DOL file size\n", 3},
      {"BSS ends above 0x81200000", disc_with_header([](auto& s) { s.bss_address = 0x811FF000; s.bss_length = 0x1001; }),
       "BSS segment ends above 0x81200000\n", 3},
      {"BSS length wraps", disc_with_header([](auto& s) { s.bss_address = 0x80100000; s.bss_length = 0xFFF00001; }),
       "BSS segment ends above 0x81200000\n", 3},
      {"BSS length without address", disc_with_header([](auto& s) { s.bss_length = 0x20; }),
       "BSS without load address\n", 3},
  };
  for (const auto& c : cases) expect_refusal(c);
}

TEST(ApploaderRefusal, BootTimeCheckOrder) {
  const refusal_case cases[] = {
      {"lower segment first", disc_with_header([](auto& s) {
         s.segments.push_back(data_segment(0, 0xFF, 0, 0));         // test 1, k = 7
         s.segments.push_back(text_segment(1, 0, 0x80003110, 0));   // test 3, k = 1
       }),
       "unaligned section address\n", 3},
      {"lower test first within a segment", disc_with_header([](auto& s) {
         s.segments.push_back(text_segment(1, 0x110, 0x7FFFFFE0, 0));  // tests 2 and 5
       }),
       "detected unaligned section offset\n", 3},
      {"segments before the BSS", disc_with_header([](auto& s) {
         s.bss_address = 0x7FFFFFE0;                                // test 8
         s.segments.push_back(data_segment(10, 0, 0x81200020, 0));  // test 6, k = 17
       }),
       "segment above 0x81200000\n", 3},
      {"BSS before the entry point", disc_with_header([](auto& s) {
         s.bss_address = 0x7FFFFFE0;  // test 8
         s.entry_point = 0x80000000;  // test 9
       }),
       "BSS segment below 2GB\n", 3},
      {"every segment before the entry point", disc_with_header([](auto& s) {
         s.entry_point = 0x80000000;                                // test 9
         s.segments.push_back(data_segment(10, 0, 0x7FFFFFE0, 0));  // test 5, k = 17
       }),
       "segment below 2GB\n", 3},
      {"boot-time tests before the memory tests", disc_with_header([](auto& s) {
         s.segments.push_back(text_segment(1, 0x2E0, 0x811FFFE0, 0x40));  // ends above
         s.segments.push_back(data_segment(10, 0, 0x7FFFFFE0, 0));        // test 5, k = 17
       }),
       "segment below 2GB\n", 3},
      // Two faults in one segment, for each pair of neighbouring tests.
      {"test 1 before test 2", disc_with_header([](auto& s) { s.segments.push_back(data_segment(0, 0x10, 0, 0)); }),
       "detected segment offset within DOL header\n", 3},
      {"test 2 before test 3", disc_with_header([](auto& s) { s.segments.push_back(data_segment(0, 0x110, 0x80004010, 0)); }),
       "detected unaligned section offset\n", 3},
      {"test 3 before test 4", disc_with_header([](auto& s) { s.segments.push_back(data_segment(0, 0x7E0, 0x80004010, 0x40)); }),
       "unaligned section address\n", 3},
      {"test 4 before test 5", disc_with_header([](auto& s) { s.segments.push_back(data_segment(0, 0x7E0, 0x7FFFFFE0, 0x40)); }),
       "segment past DOL file size\n", 3},
      {"test 4 before test 6", disc_with_header([](auto& s) { s.segments.push_back(data_segment(0, 0x7E0, 0x81200020, 0x40)); }),
       "segment past DOL file size\n", 3},
      // Sums wrap to 32 bits: offset + length is 0x20 here, within the DOL
      // size, so test 5 decides.
      {"test 4 compares the wrapped sum", disc_with_header([](auto& s) {
         s.segments.push_back(data_segment(0, 0xFFFFFFE0, 0x7FFFFFE0, 0x40));
       }),
       "segment below 2GB\n", 3},
      // Text 1 ends at 0x7FFFFF00 once wrapped, so it does not hold the
      // entry point, and test 9 stops before the memory tests see it.
      {"test 7 compares the wrapped end", disc_with_header([](auto& s) {
         s.segments.push_back(text_segment(1, 0x100, 0x80000000, 0xFFFFFF00));
         s.entry_point = 0x80100000;
       }),
       "entry point out of text segment\n", 3},
      {"BSS test before the memory tests", disc_with_header([](auto& s) {
         s.bss_address = 0x7FFFFFE0;                                      // test 8
         s.segments.push_back(data_segment(0, 0x2E0, 0x811FFFE0, 0x40));  // ends above
       }),
       "BSS segment below 2GB\n", 3},
      {"entry point test before the memory tests", disc_with_header([](auto& s) {
         s.entry_point = 0x80000000;  // test 9
         s.bss_address = 0x811FFFE0;  // ends above
         s.bss_length = 0x40;
       }),
       "entry point out of text segment\n", 3},
  };
  for (const auto& c : cases) expect_refusal(c);
}

TEST(ApploaderRefusal, FaultsOutsideTheTestsLoad) {
  struct pass_case {
    const char* name;
    std::vector<std::uint8_t> disc;
  };
  const pass_case cases[] = {
      {"boot record's other bytes", disc_with_change([](auto& d) {
         d[0x8800] = 5;            // indicator
         d[0x8800 + 6] = 9;        // version
         d[0x8800 + 7 + 23] = 'X'; // behind the 23 letters
       })},
      {"wrong checksum", disc_with_change([](auto& d) { d[catalog(catalog_checksum)] ^= 0xFF; })},
      {"segment ends exactly at the DOL size", disc_with_header([](auto& s) { s.segments.push_back(data_segment(0, 0x7C0, 0x80004000, 0x40)); })},
      {"empty segment at 0x81200000", disc_with_header([](auto& s) { s.segments.push_back(data_segment(0, 0, 0x81200000, 0)); })},
      {"segment ends at 0x81200000", disc_with_header([](auto& s) { s.segments.push_back(data_segment(0, 0x2E0, 0x811FFFE0, 0x20)); })},
      {"BSS at address 0 without length", disc_with_header([](auto& s) { s.bss_address = 0; s.bss_length = 0; })},
      {"BSS ends at 0x81200000", disc_with_header([](auto& s) { s.bss_address = 0x811FF000; s.bss_length = 0x1000; })},
      {"entry point at the text's last word", disc_with_header([](auto& s) { s.entry_point = 0x800032DC; })},
      {"entry point in text segment 6", disc_with_header([](auto& s) {
         s.segments.push_back(text_segment(6, 0x2E0, 0x80008000, 0x20));
         s.entry_point = 0x80008000;
       })},
  };
  for (const auto& c : cases) {
    ASSERT_FALSE(c.disc.empty()) << c.name;
    const boot_run run = boot(c.disc);
    EXPECT_EQ(run.outcome, boot_outcome::started) << c.name << ": " << run.failure << run.stop_text;
    EXPECT_TRUE(run.register_writes.empty()) << c.name;
  }
}

}  // namespace
}  // namespace vorlin::test
