#include "tests/support/check_dol_cases.h"

#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <utility>

#include "base/hex_text.h"
#include "tests/support/dol_builder.h"

namespace vorlin::test {

namespace {

// ---- fixtures ---------------------------------------------------------------

constexpr std::uint32_t window_low = 0x80003100;

// Text segment 0 of 32 bytes right behind the header: the smallest DOL that
// has code in it. Most rows add one segment to it or change one word.
dol_spec one_text() { return laid_out_dol({text_segment(0, 0, window_low, 0x20)}); }

dol_spec plus(dol_spec spec, segment_spec segment) {
  spec.segments.push_back(segment);
  return spec;
}

dol_spec with_entry(dol_spec spec, std::uint32_t entry_point) {
  spec.entry_point = entry_point;
  return spec;
}

dol_spec with_bss(dol_spec spec, std::uint32_t address, std::uint32_t length) {
  spec.bss_address = address;
  spec.bss_length = length;
  return spec;
}

dol_spec with_size(dol_spec spec, std::uint64_t size) {
  spec.file_size = size;
  return spec;
}

std::vector<std::uint8_t> file_of(const dol_spec& spec) { return build_dol(spec); }

// For rows that stop before the size is measured and whose segments would
// make an unwieldy file.
std::vector<std::uint8_t> header_only(const dol_spec& spec) { return build_dol_header(spec); }

// The header of `spec` followed by zero bytes up to `size`: for a header whose
// lengths would make build_dol walk billions of bytes that lie outside the file.
std::vector<std::uint8_t> header_in_file_of(const dol_spec& spec, std::size_t size) {
  std::vector<std::uint8_t> bytes = build_dol_header(spec);
  bytes.resize(size, 0);
  return bytes;
}

std::vector<std::uint8_t> first_bytes(std::vector<std::uint8_t> bytes, std::size_t count) {
  bytes.resize(count);
  return bytes;
}

// ---- expected output ------------------------------------------------------

std::string header(std::uint32_t entry_point = window_low, std::uint32_t bss_address = 0,
                   std::uint32_t bss_length = 0) {
  return "DOL : <dol>\n" + std::string(61, '-') + "\n" + "BSS Address : " + hex_digits(bss_address) +
         "\n" + "BSS Length  : " + hex_digits(bss_length) + "\n" + "Entry Point : " + hex_digits(entry_point) +
         "\n";
}

// Plain text constants, so that the table can be built while other files'
// statics are still being initialised.
constexpr const char* ts00 = "TS 00       : 00000100  80003100  00000020\n";
constexpr const char* boots_ok = "\nThis DOL should boot OK!\n";
constexpr const char* not_valid = "<dol> is not a valid DOL file\n";
constexpr const char* entry_out = "Entry point is out of bounds. This DOL will not boot!\n";
constexpr const char* offset_unaligned = "Offset is NOT 32 byte aligned!. This DOL will not boot!\n";
constexpr const char* address_unaligned = "Address is NOT 32 byte aligned!. This DOL will not boot!\n";
constexpr const char* length_unaligned = "Length is NOT 32 byte aligned!. This DOL will not boot!\n";
constexpr const char* outside = "DOL is outside of memory limitations! This DOL will not boot!\n";
constexpr const char* offset_unavailable = "File offset is unavailable! This DOL is corrupt!\n";
constexpr const char* corrupt = "DOL File is corrupt!\n";

// Opening and recognising the file.
std::vector<check_case> opening_cases() {
  const std::optional<std::vector<std::uint8_t>> no_file;
  return {
      {"missing_file", no_file, "Unable to open <dol>\n", 0},
      {"empty_file", std::vector<std::uint8_t>{}, not_valid, 0},
      // A header cut short anywhere is no DOL file: inside the text offsets,
      // or right before the addresses, the lengths or the entry point.
      {"header_cut_inside_the_offsets", first_bytes(file_of(one_text()), 4), not_valid, 0},
      {"header_cut_before_the_addresses", first_bytes(file_of(one_text()), 0x48), not_valid, 0},
      {"header_cut_before_the_lengths", first_bytes(file_of(one_text()), 0x90), not_valid, 0},
      {"header_cut_before_the_entry_point", first_bytes(file_of(one_text()), 0xE0), not_valid, 0},
      {"file_of_255_bytes", first_bytes(file_of(one_text()), 255), not_valid, 0},
      {"all_zero_header", std::vector<std::uint8_t>(256, 0), not_valid, 0},
      {"text_0_at_offset_0", file_of(dol_of({text_segment(0, 0, window_low, 0x20)})), not_valid, 0},
      {"text_0_at_offset_0x120", file_of(dol_of({text_segment(0, 0x120, window_low, 0x20)})), not_valid, 0},
  };
}

// Valid DOLs.
std::vector<check_case> valid_cases() {
  return {
      {"header_alone_with_text_0_of_no_bytes", file_of(dol_of({text_segment(0, 256, window_low, 0)})),
       header() + "TS 00       : 00000100  80003100  00000000\n" + boots_ok, 1},
      {"one_text_segment", file_of(one_text()), header() + ts00 + boots_ok, 1},
      {"bss_words_are_printed_not_tested", file_of(with_bss(one_text(), 0xFFFFFFFF, 0x12345678)),
       header(window_low, 0xFFFFFFFF, 0x12345678) + ts00 + boots_ok, 1},
      {"segments_in_use_need_not_be_consecutive",
       file_of(laid_out_dol({text_segment(0, 0, window_low, 0x20), text_segment(3, 0, 0x80004000, 0x40),
                             data_segment(1, 0, 0x80005000, 0x20)})),
       header() + ts00 + "TS 03       : 00000120  80004000  00000040\n" +
           "DS 01       : 00000160  80005000  00000020\n" + boots_ok, 1},
      {"data_segments_judged_on_their_own_words",
       file_of(laid_out_dol({text_segment(0, 0, window_low, 0x20), text_segment(1, 0, 0x80003200, 0x20),
                             data_segment(0, 0, 0x80010000, 0x20), data_segment(1, 0, 0x80010100, 0x40),
                             data_segment(2, 0, 0x80010200, 0x20), data_segment(3, 0, 0x80010300, 0x60),
                             data_segment(4, 0, 0x80010400, 0x20)})),
       header() + ts00 + "TS 01       : 00000120  80003200  00000020\n" +
           "DS 00       : 00000140  80010000  00000020\n" + "DS 01       : 00000160  80010100  00000040\n" +
           "DS 02       : 000001A0  80010200  00000020\n" + "DS 03       : 000001C0  80010300  00000060\n" +
           "DS 04       : 00000220  80010400  00000020\n" + boots_ok, 1},
      // Its words add up to 2^32: no line and no test, but its bytes are
      // still part of the file.
      {"segment_empty_by_wrapping_sum_is_skipped_but_its_bytes_count",
       file_of(plus(one_text(), text_segment(1, 0x120, 0xFFFFFEC0, 0x20))), header() + ts00 + boots_ok, 1},
      {"segment_empty_by_wrapping_sum_lies_past_the_end",
       header_in_file_of(plus(one_text(), text_segment(1, 0x20, 0x80000000, 0x7FFFFFE0)), 0x120),
       header() + ts00 + corrupt, 1},
  };
}

// Entry point against the load window.
std::vector<check_case> entry_point_cases() {
  return {
      {"entry_at_window_top", file_of(with_entry(one_text(), 0x80400000)), header(0x80400000) + ts00 + boots_ok, 1},
      {"entry_below_window", file_of(with_entry(one_text(), 0x800030FF)), header(0x800030FF) + entry_out, 1},
      {"entry_above_window", file_of(with_entry(one_text(), 0x80400001)), header(0x80400001) + entry_out, 1},
  };
}

// Alignment, one field at a time, and the order of the tests.
std::vector<check_case> alignment_cases() {
  return {
      {"offset_unaligned", file_of(plus(one_text(), text_segment(1, 0x130, 0x80004000, 0x20))),
       header() + ts00 + "TS 01       : 00000130  80004000  00000020\n" + offset_unaligned, 1},
      {"address_unaligned", file_of(laid_out_dol({text_segment(0, 0, 0x80003104, 0x20)})),
       header(0x80003104) + "TS 00       : 00000100  80003104  00000020\n" + address_unaligned, 1},
      {"length_unaligned", file_of(laid_out_dol({text_segment(0, 0, window_low, 0x24)})),
       header() + "TS 00       : 00000100  80003100  00000024\n" + length_unaligned, 1},
      {"offset_tested_before_address", file_of(plus(one_text(), text_segment(1, 0x130, 0x80004010, 0x20))),
       header() + ts00 + "TS 01       : 00000130  80004010  00000020\n" + offset_unaligned, 1},
      {"length_tested_before_window", file_of(plus(one_text(), text_segment(1, 0x120, 0x80000000, 0x24))),
       header() + ts00 + "TS 01       : 00000120  80000000  00000024\n" + length_unaligned, 1},
      {"data_length_unaligned_under_aligned_text_of_same_index",
       file_of(laid_out_dol({text_segment(0, 0, window_low, 0x20), text_segment(1, 0, 0x80003200, 0x20),
                             data_segment(1, 0, 0x80010000, 0x28)})),
       header() + ts00 + "TS 01       : 00000120  80003200  00000020\n" +
           "DS 01       : 00000140  80010000  00000028\n" + length_unaligned, 1},
      {"data_address_unaligned_under_aligned_text_of_same_index",
       file_of(laid_out_dol({text_segment(0, 0, window_low, 0x20), text_segment(1, 0, 0x80003200, 0x20),
                             data_segment(1, 0, 0x80010010, 0x20)})),
       header() + ts00 + "TS 01       : 00000120  80003200  00000020\n" +
           "DS 01       : 00000140  80010010  00000020\n" + address_unaligned, 1},
  };
}

// Segments against the load window.
std::vector<check_case> window_cases() {
  return {
      {"segment_just_below_window", file_of(plus(one_text(), text_segment(1, 0x120, 0x800030E0, 0x20))),
       header() + ts00 + "TS 01       : 00000120  800030E0  00000020\n" + outside, 1},
      {"segment_ending_at_window_top", file_of(plus(one_text(), data_segment(0, 0x120, 0x803FFFE0, 0x20))),
       header() + ts00 + "DS 00       : 00000120  803FFFE0  00000020\n" + boots_ok, 1},
      {"segment_running_past_window_top", file_of(plus(one_text(), data_segment(0, 0x120, 0x803FFFE0, 0x40))),
       header() + ts00 + "DS 00       : 00000120  803FFFE0  00000040\n" + outside, 1},
      {"segment_of_no_bytes_at_window_top", file_of(plus(one_text(), data_segment(0, 0x120, 0x80400000, 0))),
       header() + ts00 + "DS 00       : 00000120  80400000  00000000\n" + boots_ok, 1},
      {"segment_of_32_bytes_at_window_top", file_of(plus(one_text(), data_segment(0, 0x120, 0x80400000, 0x20))),
       header() + ts00 + "DS 00       : 00000120  80400000  00000020\n" + outside, 1},
      {"segment_starting_above_window", file_of(plus(one_text(), data_segment(0, 0x120, 0x80400020, 0x20))),
       header() + ts00 + "DS 00       : 00000120  80400020  00000020\n" + outside, 1},
      {"segment_end_that_wraps_in_32_bits",
       header_only(plus(one_text(), data_segment(0, 0x120, window_low, 0xFFFFFFE0))),
       header() + ts00 + "DS 00       : 00000120  80003100  FFFFFFE0\n" + outside, 1},
      // Its end, past 2^32, would wrap to 0x3100, below the window.
      {"segment_running_past_4_gib", header_only(dol_of({text_segment(0, 0x100, window_low, 0x80000000)})),
       header() + "TS 00       : 00000100  80003100  80000000\n" + outside, 1},
  };
}

// The file offset as a signed 32-bit file position.
std::vector<check_case> file_offset_cases() {
  return {
      // 256 plus the lengths is the file's size, but the segment lies far
      // past its end.
      {"offset_beyond_end_of_file_below_2_31",
       file_of(with_size(plus(one_text(), data_segment(0, 0x7FFFFFE0, 0x80010000, 0x20)), 0x140)),
       header() + ts00 + "DS 00       : 7FFFFFE0  80010000  00000020\n" + corrupt, 1},
      {"offset_0x80000000", header_only(plus(one_text(), data_segment(0, 0x80000000, 0x80010000, 0x20))),
       header() + ts00 + "DS 00       : 80000000  80010000  00000020\n" + offset_unavailable, 1},
      {"offset_0xFFFFFFE0", header_only(plus(one_text(), data_segment(0, 0xFFFFFFE0, 0x80010000, 0x20))),
       header() + ts00 + "DS 00       : FFFFFFE0  80010000  00000020\n" + offset_unavailable, 1},
      {"window_tested_before_offset", header_only(plus(one_text(), data_segment(0, 0x80000000, 0x80000000, 0x20))),
       header() + ts00 + "DS 00       : 80000000  80000000  00000020\n" + outside, 1},
      {"offset_tested_before_segment_end",
       header_only(plus(one_text(), data_segment(0, 0x80000000, 0x803FFFE0, 0x40))),
       header() + ts00 + "DS 00       : 80000000  803FFFE0  00000040\n" + offset_unavailable, 1},
  };
}

// The file's size against where its furthest segment ends.
std::vector<check_case> file_size_cases() {
  return {
      {"bytes_after_the_last_segment", file_of(with_size(one_text(), 0x121)), header() + ts00 + corrupt, 1},
      {"file_shorter_than_its_segments", file_of(with_size(one_text(), 0x11F)), header() + ts00 + corrupt, 1},
      // The file ends where its furthest segment ends: linkers pad segments
      // to 32 bytes and leave gaps between text and data.
      {"gap_of_32_bytes_between_text_and_data",
       file_of(plus(one_text(), data_segment(0, 0x140, 0x80010000, 0x20))),
       header() + ts00 + "DS 00       : 00000140  80010000  00000020\n" + boots_ok, 1},
      {"gap_with_bytes_after_the_last_segment",
       file_of(with_size(plus(one_text(), data_segment(0, 0x140, 0x80010000, 0x20)), 0x180)),
       header() + ts00 + "DS 00       : 00000140  80010000  00000020\n" + corrupt, 1},
      {"gap_made_up_by_trailing_bytes_is_not_the_size",
       file_of(with_size(plus(one_text(), data_segment(0, 0x160, 0x80010000, 0x20)), 0x140)),
       header() + ts00 + "DS 00       : 00000160  80010000  00000020\n" + corrupt, 1},
      {"data_stored_before_text",
       file_of(dol_of({text_segment(0, 0x100, window_low, 0x20), text_segment(1, 0x160, 0x80004000, 0x20),
                       data_segment(0, 0x120, 0x80010000, 0x40)})),
       header() + ts00 + "TS 01       : 00000160  80004000  00000020\n" +
           "DS 00       : 00000120  80010000  00000040\n" + boots_ok, 1},
      {"overlapping_segments",
       file_of(plus(one_text(), text_segment(1, 0x100, 0x80004000, 0x20))),
       header() + ts00 + "TS 01       : 00000100  80004000  00000020\n" + boots_ok, 1},
      {"overlapping_segments_with_the_old_total",
       file_of(with_size(plus(one_text(), text_segment(1, 0x100, 0x80004000, 0x20)), 0x140)),
       header() + ts00 + "TS 01       : 00000100  80004000  00000020\n" + corrupt, 1},
  };
}

// The first fault ends the job: the third of five segments fails.
std::vector<check_case> first_fault_cases() {
  return {
      {"third_of_five_segments_fails",
       file_of(laid_out_dol({text_segment(0, 0, window_low, 0x20), text_segment(1, 0, 0x80003200, 0x20),
                             data_segment(0, 0, 0x80500000, 0x20), data_segment(1, 0, 0x80010100, 0x20),
                             data_segment(2, 0, 0x80010200, 0x24)})),
       header() + ts00 + "TS 01       : 00000120  80003200  00000020\n" +
           "DS 00       : 00000140  80500000  00000020\n" + outside, 1},
  };
}

std::vector<check_case> make_cases() {
  std::vector<check_case> cases;
  for (auto group : {opening_cases, valid_cases, entry_point_cases, alignment_cases, window_cases,
                     file_offset_cases, file_size_cases, first_fault_cases}) {
    std::vector<check_case> rows = group();
    cases.insert(cases.end(), std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
  }
  return cases;
}

}  // namespace

const std::vector<check_case>& check_dol_cases() {
  static const std::vector<check_case> cases = make_cases();
  return cases;
}

const check_case& check_dol_case(const std::string& name) {
  for (const auto& row : check_dol_cases())
    if (row.name == name) return row;
  throw std::invalid_argument("no check case named " + name);
}

std::string with_path(std::string expected, const std::string& path) {
  const std::string placeholder = "<dol>";
  for (std::size_t at = expected.find(placeholder); at != std::string::npos;
       at = expected.find(placeholder, at + path.size()))
    expected.replace(at, placeholder.size(), path);
  return expected;
}

}  // namespace vorlin::test
