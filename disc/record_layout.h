#pragma once
// Typed descriptions of fixed-layout binary records. A record is a list of
// fields, each naming its byte offset, its size and what it holds. The list
// must cover the record exactly: every byte belongs to one field, so zero
// stretches are written out as fields of their own and nothing is left
// implicit. `record_is_well_formed` proves this at compile time; the build
// programs then write the bytes with `write_record`.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vorlin::layout {

enum class field_kind {
  byte,        // one byte
  be24,        // 24-bit big-endian number
  be32,        // 32-bit big-endian number
  fixed_text,  // ASCII text that fills its field exactly, no zero byte
  ended_text,  // ASCII text, then a zero byte, then zeros to the field's end
  zero,        // zero bytes
  input,       // bytes of exactly the field's size, supplied by a build input
  record,      // a nested record, described by `parts`
};

struct field {
  std::string_view name;
  std::size_t offset = 0;
  std::size_t size = 0;
  field_kind kind = field_kind::zero;
  std::uint32_t number = 0;            // byte, be24, be32
  std::string_view text = {};          // fixed_text, ended_text
  std::span<const field> parts = {};   // record

  constexpr std::size_t end() const { return offset + size; }
};

constexpr field byte_field(std::string_view name, std::size_t offset, std::uint32_t value) {
  return {name, offset, 1, field_kind::byte, value};
}
constexpr field be24_field(std::string_view name, std::size_t offset, std::uint32_t value) {
  return {name, offset, 3, field_kind::be24, value};
}
constexpr field be32_field(std::string_view name, std::size_t offset, std::uint32_t value) {
  return {name, offset, 4, field_kind::be32, value};
}
constexpr field fixed_text_field(std::string_view name, std::size_t offset, std::string_view text) {
  return {name, offset, text.size(), field_kind::fixed_text, 0, text};
}
constexpr field ended_text_field(std::string_view name, std::size_t offset, std::size_t size,
                                 std::string_view text) {
  return {name, offset, size, field_kind::ended_text, 0, text};
}
constexpr field zero_field(std::string_view name, std::size_t offset, std::size_t size) {
  return {name, offset, size, field_kind::zero};
}
constexpr field input_field(std::string_view name, std::size_t offset, std::size_t size) {
  return {name, offset, size, field_kind::input};
}
constexpr field record_field(std::string_view name, std::size_t offset, std::size_t size,
                             std::span<const field> parts) {
  return {name, offset, size, field_kind::record, 0, {}, parts};
}

// Printable ASCII and line feeds only: the texts of these records are shown
// by the console's menu or compared as plain names.
constexpr bool text_is_plain_ascii(std::string_view text) {
  for (char c : text) {
    const bool printable = c >= 0x20 && c <= 0x7E;
    if (!printable && c != '\n') return false;
  }
  return true;
}

constexpr bool field_value_fits(const field& f);

// Fields in offset order, each starting where the one before ended, the last
// ending at `size`; every value fits its field; nested records likewise.
constexpr bool record_is_well_formed(std::span<const field> fields, std::size_t size) {
  std::size_t next = 0;
  for (const field& f : fields) {
    if (f.offset != next || f.size == 0) return false;
    if (!field_value_fits(f)) return false;
    next = f.end();
  }
  return next == size;
}

constexpr bool field_value_fits(const field& f) {
  switch (f.kind) {
    case field_kind::byte: return f.size == 1 && f.number <= 0xFF;
    case field_kind::be24: return f.size == 3 && f.number <= 0xFFFFFF;
    case field_kind::be32: return f.size == 4;
    case field_kind::fixed_text:
      return f.text.size() == f.size && text_is_plain_ascii(f.text);
    case field_kind::ended_text:
      return f.text.size() < f.size && text_is_plain_ascii(f.text);
    case field_kind::zero:
    case field_kind::input: return true;
    case field_kind::record: return record_is_well_formed(f.parts, f.size);
  }
  return false;
}

// Finds a field by its path of names ("disc_header", "fst_offset"); empty
// when there is none. Offsets in the result are from the start of `fields`.
constexpr std::optional<field> find_field(std::span<const field> fields,
                                          std::initializer_list<std::string_view> path) {
  std::size_t base = 0;
  std::span<const field> level = fields;
  std::optional<field> found;
  for (std::string_view name : path) {
    found.reset();
    for (const field& f : level) {
      if (f.name == name) {
        found = f;
        break;
      }
    }
    if (!found) return std::nullopt;
    found->offset += base;
    base = found->offset;
    level = found->parts;
  }
  return found;
}

// Supplies the bytes of an input field by its name; empty when the build has
// none for it. The writer decides what an absent input means.
using input_source = std::function<std::optional<std::span<const std::uint8_t>>(std::string_view)>;

// Writes the record into `out`, which is exactly the record's size. Returns
// an empty text on success, otherwise what went wrong (an input of the wrong
// size, or a required input that is missing).
std::string write_record(std::span<const field> fields, std::span<std::uint8_t> out,
                         const input_source& inputs, bool absent_inputs_are_zero);

}  // namespace vorlin::layout
