/*
 * Turns a list of field descriptions into bytes: write_record checks the list against the buffer,
 * clears the buffer, then gives write_field one slice per field. A nested record goes back through
 * write_record on its slice. The first problem ends the whole write.
 */
#include "disc/record_layout.h"

#include <algorithm>

#include "base/endian.h"

namespace vorlin::layout {

namespace {

void write_text(std::string_view text, std::span<std::uint8_t> out) {
  std::transform(text.begin(), text.end(), out.begin(),
                 [](char c) { return static_cast<std::uint8_t>(c); });
}

std::string write_field(const field& f, std::span<std::uint8_t> out, const input_source& inputs,
                        bool absent_inputs_are_zero) {
  switch (f.kind) {
    case field_kind::byte: out[0] = static_cast<std::uint8_t>(f.number); return {};
    case field_kind::be24: store_be24(out.data(), f.number); return {};
    case field_kind::be32: store_be32(out.data(), f.number); return {};
    case field_kind::fixed_text:
    // An ended text is shorter than its field; its closing zero and padding are bytes that
    // write_record cleared beforehand.
    case field_kind::ended_text: write_text(f.text, out); return {};
    case field_kind::zero: return {};
    case field_kind::input: {
      const auto bytes = inputs(f.name);
      if (!bytes) {
        if (absent_inputs_are_zero) return {};
        return std::string(f.name) + " is missing";
      }
      if (bytes->size() != f.size) {
        return std::string(f.name) + " is " + std::to_string(bytes->size()) +
               " bytes; its place holds exactly " + std::to_string(f.size);
      }
      std::copy(bytes->begin(), bytes->end(), out.begin());
      return {};
    }
    case field_kind::record:
      // Offsets in the parts count from the nested record's start, since out is already that
      // slice.
      return write_record(f.parts, out, inputs, absent_inputs_are_zero);
  }
  return std::string(f.name) + " has an unknown kind";
}

}  // namespace

std::string write_record(std::span<const field> fields, std::span<std::uint8_t> out,
                         const input_source& inputs, bool absent_inputs_are_zero) {
  // Must precede the slicing below: a last be32 at offset 4 of a 6-byte buffer would end at 8, so
  // it is refused here.
  if (!record_is_well_formed(fields, out.size())) return "the record's fields do not cover it";
  std::fill(out.begin(), out.end(), std::uint8_t{0});
  for (const field& f : fields) {
    std::string problem =
        write_field(f, out.subspan(f.offset, f.size), inputs, absent_inputs_are_zero);
    // Fields before the failing one stay written in out.
    if (!problem.empty()) return problem;
  }
  return {};
}

}  // namespace vorlin::layout
