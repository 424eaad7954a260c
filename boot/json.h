#pragma once
// A JSON value tree and its writer: just what vorlin-boot's report needs.
// Objects keep their keys in the order given.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace vorlin {

class json_value {
 public:
  using array = std::vector<json_value>;
  using object = std::vector<std::pair<std::string, json_value>>;

  json_value() = default;  // null
  json_value(bool value) : value_(value) {}
  json_value(std::int64_t value) : value_(value) {}
  json_value(std::uint32_t value) : value_(std::int64_t{value}) {}
  json_value(int value) : value_(std::int64_t{value}) {}
  json_value(std::string value) : value_(std::move(value)) {}
  json_value(const char* value) : value_(std::string(value)) {}
  json_value(array value) : value_(std::move(value)) {}
  json_value(object value) : value_(std::move(value)) {}

  template <typename T>
  static json_value or_null(const std::optional<T>& value) {
    return value ? json_value(*value) : json_value();
  }

  // Two spaces of indentation per level, ended by a line break.
  std::string write() const;

 private:
  void write(std::string& out, int depth) const;
  std::variant<std::monostate, bool, std::int64_t, std::string, array, object> value_;
};

// The text as a JSON string literal, quotes included: quote, backslash and
// control characters escaped; well-formed UTF-8 characters kept as they are,
// so that a file name reads as the user wrote it; every other byte of 0x7F
// and above as \u00XX, so that the document is valid UTF-8 whatever the
// apploader printed.
std::string json_quote(const std::string& text);

}  // namespace vorlin
