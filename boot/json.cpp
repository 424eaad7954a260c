#include "boot/json.h"

#include "base/hex_text.h"
#include "base/utf8.h"

namespace vorlin {

std::string json_quote(const std::string& text) {
  std::string out = "\"";
  for (std::size_t at = 0; at < text.size();) {
    const char c = text[at];
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80) {
      if (const std::size_t length = utf8_sequence_length(text, at)) {
        out.append(text, at, length);  // a character: as it is
        at += length;
        continue;
      }
    }
    ++at;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (byte < 0x20 || byte >= 0x7F) {
          out += "\\u";
          out += hex_digits(byte, 4);
        } else {
          out += c;
        }
    }
  }
  return out + "\"";
}

std::string json_value::write() const {
  std::string out;
  write(out, 0);
  return out + "\n";
}

void json_value::write(std::string& out, int depth) const {
  const std::string indent(static_cast<std::size_t>(2 * (depth + 1)), ' ');
  const std::string closing_indent(static_cast<std::size_t>(2 * depth), ' ');
  if (std::holds_alternative<std::monostate>(value_)) {
    out += "null";
  } else if (const bool* b = std::get_if<bool>(&value_)) {
    out += *b ? "true" : "false";
  } else if (const std::int64_t* n = std::get_if<std::int64_t>(&value_)) {
    out += std::to_string(*n);
  } else if (const std::string* s = std::get_if<std::string>(&value_)) {
    out += json_quote(*s);
  } else if (const array* a = std::get_if<array>(&value_)) {
    if (a->empty()) {
      out += "[]";
      return;
    }
    out += "[\n";
    for (std::size_t i = 0; i < a->size(); ++i) {
      out += indent;
      (*a)[i].write(out, depth + 1);
      out += i + 1 < a->size() ? ",\n" : "\n";
    }
    out += closing_indent + "]";
  } else if (const object* o = std::get_if<object>(&value_)) {
    if (o->empty()) {
      out += "{}";
      return;
    }
    out += "{\n";
    for (std::size_t i = 0; i < o->size(); ++i) {
      out += indent + json_quote((*o)[i].first) + ": ";
      (*o)[i].second.write(out, depth + 1);
      out += i + 1 < o->size() ? ",\n" : "\n";
    }
    out += closing_indent + "}";
  }
}

}  // namespace vorlin
