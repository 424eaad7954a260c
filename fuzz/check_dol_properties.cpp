/*
 * Works out, from a file's bytes alone, the report and result the DOL boot check should give, and
 * compares a recorded run with them. The report is built in printing order and stops at the first
 * fault, so the order of tests here is part of what is compared. The file's required end is worked
 * out before any segment is judged, because it decides the last verdict.
 */
#include "fuzz/check_dol_properties.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "base/endian.h"

namespace vorlin::fuzz {

namespace {

constexpr std::uint32_t window_low = 0x80003100;
constexpr std::uint32_t window_high = 0x80400000;

struct expectation {
  std::string out;
  int result = 0;
};

// Text past 127 characters would be cut, so the path, whose length is not bounded here, is joined
// on as a string instead.
std::string format(const char* pattern, auto... values) {
  char line[128];
  std::snprintf(line, sizeof line, pattern, values...);
  return line;
}

// Both ends count as inside: 0x80400000 passes here, and a segment there fails only if its length
// takes it past the end.
bool in_window(std::uint32_t address) { return address >= window_low && address <= window_high; }

// The first of the six segment tests that fails, by its message.
std::optional<std::string> segment_fault(std::uint32_t offset, std::uint32_t address,
                                         std::uint32_t length) {
  // The order decides which message is expected: an offset of 0x80000001 gives the alignment text,
  // not the one for an unavailable offset.
  if (offset % 32 != 0) return "Offset is NOT 32 byte aligned!. This DOL will not boot!\n";
  if (address % 32 != 0) return "Address is NOT 32 byte aligned!. This DOL will not boot!\n";
  if (length % 32 != 0) return "Length is NOT 32 byte aligned!. This DOL will not boot!\n";
  if (!in_window(address)) return "DOL is outside of memory limitations! This DOL will not boot!\n";
  // A signed 32-bit file position: negative with the top bit set.
  if (offset >= 0x80000000u) return "File offset is unavailable! This DOL is corrupt!\n";
  // The sum is taken in 64 bits. Address 0x80400000 with length 0xFFFFFFE0 would wrap to
  // 0x803FFFE0 in 32 bits and seem to fit.
  if (std::uint64_t{address} + length > window_high)
    return "DOL is outside of memory limitations! This DOL will not boot!\n";
  return std::nullopt;
}

expectation expected_report(std::span<const std::uint8_t> file, const std::string& path) {
  if (file.size() < 256 || load_be32(file.data()) != 256)
    return {path + " is not a valid DOL file\n", 0};

  // Offsets go up to 0xE0, which the size test above keeps inside the file.
  const auto word = [&](std::size_t at) { return load_be32(file.data() + at); };
  expectation expected{"DOL : " + path + "\n" + std::string(61, '-') + "\n", 1};
  expected.out += format("BSS Address : %08X\n", word(0xD8));
  expected.out += format("BSS Length  : %08X\n", word(0xDC));
  expected.out += format("Entry Point : %08X\n", word(0xE0));
  if (!in_window(word(0xE0))) {
    expected.out += "Entry point is out of bounds. This DOL will not boot!\n";
    return expected;
  }
  // The file must end exactly where the furthest file bytes of a segment
  // with a non-zero length end, empty by its words or not.
  std::uint64_t end = 256;
  // For example, offset 0x100 with length 0x20 moves the end to 288, while a length of zero leaves
  // it alone.
  for (int k = 0; k < 18; ++k) {
    const std::uint32_t length = word(std::size_t(0x90 + 4 * k));
    if (length != 0) end = std::max<std::uint64_t>(end, std::uint64_t{word(std::size_t(4 * k))} + length);
  }
  for (int k = 0; k < 18; ++k) {
    const std::uint32_t offset = word(std::size_t(4 * k));
    const std::uint32_t address = word(std::size_t(0x48 + 4 * k));
    const std::uint32_t length = word(std::size_t(0x90 + 4 * k));
    // The sum wraps at 32 bits, so an entry is also skipped when, say, offset 0x7FFFCF00 and
    // address 0x80003100 add up to zero with no length. A skipped entry with a non-zero length has
    // still counted towards the end above.
    if (static_cast<std::uint32_t>(offset + address + length) == 0) continue;
    expected.out += format(k < 7 ? "TS %02d       : %08X  %08X  %08X\n"
                                 : "DS %02d       : %08X  %08X  %08X\n",
                           k < 7 ? k : k - 7, offset, address, length);
    if (const auto fault = segment_fault(offset, address, length)) {
      expected.out += *fault;
      return expected;
    }
  }
  // Equality is required, so a file with extra bytes after its last segment is expected to be
  // called corrupt, just like a short one.
  expected.out += end == file.size() ? "\nThis DOL should boot OK!\n" : "DOL File is corrupt!\n";
  return expected;
}

}  // namespace

std::string check_dol_violation(std::span<const std::uint8_t> file, const job_run& run) {
  const expectation expected = expected_report(file, run.path);
  if (run.out != expected.out)
    return "printed:\n" + run.out + "\nexpected:\n" + expected.out;
  if (run.result != expected.result)
    return "result " + std::to_string(run.result) + ", expected " + std::to_string(expected.result);
  if (!std::equal(file.begin(), file.end(), run.file_after.begin(), run.file_after.end()))
    return "the file was changed";
  return {};
}

}  // namespace vorlin::fuzz
