#include "mkdisc/fst_name.h"

#include <optional>

#include "base/hex_text.h"
#include "base/utf8.h"
#include "disc/shift_jis.h"

namespace vorlin {

namespace {

// Latin-1's signs and capital letters, ¡ to ß, whose bytes Shift-JIS reads
// as half-width katakana, one character for one.
constexpr char32_t first_katakana_in_latin1 = 0xA1;
constexpr char32_t last_katakana_in_latin1 = 0xDF;

bool is_ascii(std::string_view text) {
  for (const char c : text)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

// The name's characters, or nothing when its bytes are not all UTF-8.
std::optional<std::u32string> characters_of(std::string_view name) {
  std::u32string characters;
  for (std::size_t at = 0; at < name.size();) {
    const auto byte = static_cast<unsigned char>(name[at]);
    if (byte < 0x80) {
      characters.push_back(byte);
      ++at;
      continue;
    }
    const std::size_t length = utf8_sequence_length(name, at);
    if (length == 0) return std::nullopt;
    characters.push_back(utf8_character_at(name, at, length));
    at += length;
  }
  return characters;
}

std::optional<std::string> in_shift_jis(const std::u32string& characters) {
  std::string bytes;
  for (const char32_t c : characters)
    if (!append_shift_jis(c, bytes)) return std::nullopt;
  return bytes;
}

// Other Latin-1 bytes would begin a two-byte character of Shift-JIS (à to
// ï, which dolphin-tool would show with the next character as one kanji)
// or be skipped (the rest).
std::optional<std::string> in_latin1(const std::u32string& characters) {
  std::string bytes;
  for (const char32_t c : characters) {
    if (c >= 0x80 && (c < first_katakana_in_latin1 || c > last_katakana_in_latin1)) return std::nullopt;
    bytes.push_back(static_cast<char>(c));
  }
  return bytes;
}

void append_escaped_byte(char byte, std::string& out) {
  out += '%';
  out += hex_digits(static_cast<unsigned char>(byte), 2);
}

// Character by character where the name is UTF-8, byte by byte where not.
std::string escaped(std::string_view name) {
  std::string bytes;
  for (std::size_t at = 0; at < name.size();) {
    const auto byte = static_cast<unsigned char>(name[at]);
    const std::size_t length = byte < 0x80 ? 1 : utf8_sequence_length(name, at);
    if (length == 0) {
      append_escaped_byte(name[at++], bytes);
      continue;
    }
    const char32_t c = length == 1 ? byte : utf8_character_at(name, at, length);
    if (c == U'%' || !append_shift_jis(c, bytes))
      for (std::size_t i = 0; i < length; ++i) append_escaped_byte(name[at + i], bytes);
    at += length;
  }
  return bytes;
}

// U+0080 to U+009F, which UTF-8 writes as 0xC2 0x80 to 0xC2 0x9F, as
// \u0080 to \u009F.
std::string without_c1_controls(const std::string& text) {
  std::string out;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const auto next = at + 1 < text.size() ? static_cast<unsigned char>(text[at + 1]) : 0u;
    if (static_cast<unsigned char>(text[at]) == 0xC2 && next >= 0x80 && next <= 0x9F) {
      out += "\\u00" + hex_digits(next, 2);
      ++at;
    } else {
      out += text[at];
    }
  }
  return out;
}

const char* form_text(const fst_name& name) {
  switch (name.form) {
    case fst_name_form::ascii: return "in ASCII";
    case fst_name_form::shift_jis: return "in Shift-JIS";
    case fst_name_form::latin1: return "in Latin-1";
    case fst_name_form::escaped: return is_ascii(name.bytes) ? "with %-escapes" : "in Shift-JIS with %-escapes";
  }
  return "";
}

}  // namespace

fst_name fst_name_for(std::string_view rock_ridge_name) {
  if (is_ascii(rock_ridge_name)) return {std::string(rock_ridge_name), fst_name_form::ascii};
  if (const auto characters = characters_of(rock_ridge_name)) {
    if (auto bytes = in_shift_jis(*characters)) return {std::move(*bytes), fst_name_form::shift_jis};
    if (auto bytes = in_latin1(*characters)) return {std::move(*bytes), fst_name_form::latin1};
  }
  return {escaped(rock_ridge_name), fst_name_form::escaped};
}

std::string as_dolphin_tool_shows(std::string_view fst_bytes) {
  std::string shown;
  for (const char32_t c : shift_jis_as_read(fst_bytes)) append_utf8(c, shown);
  return shown;
}

std::string as_wit_shows(std::string_view fst_bytes) {
  std::string shown;
  for (const char byte : fst_bytes) append_utf8(static_cast<unsigned char>(byte), shown);
  return shown;
}

std::string what_the_tools_show(std::string_view fst_bytes) {
  const std::string dolphin = as_dolphin_tool_shows(fst_bytes);
  const std::string wit = without_c1_controls(as_wit_shows(fst_bytes));
  return dolphin == wit ? "dolphin-tool and wit show " + wit : "dolphin-tool shows " + dolphin + ", wit " + wit;
}

std::string fst_name_warning(const std::string& path, const fst_name& name) {
  return path + " has its FST name " + form_text(name) + ": " + what_the_tools_show(name.bytes);
}

}  // namespace vorlin
