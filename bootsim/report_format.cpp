#include "bootsim/report_format.h"

#include <cstddef>

namespace vorlin {

namespace {

// Precision needs -1 for "absent" because an explicit 0 has its own meaning: it empties a zero
// integer or a whole text.
struct conversion_spec {
  bool left = false;
  bool zero = false;
  bool plus = false;
  bool space = false;
  bool alternate = false;
  int width = 0;
  int precision = -1;  // none
};

// Remainders come out lowest digit first, hence the insertion at the front: 26 in base 16 gives
// "a", then "1a". The loop body runs before its test so that 0 yields "0", which pad_number and
// the octal case compare against.
std::string digits_of(std::uint32_t value, unsigned base, bool upper) {
  const char* alphabet = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  std::string digits;
  do {
    digits.insert(digits.begin(), alphabet[value % base]);
    value /= base;
  } while (value != 0);
  return digits;
}

// Pads `body` (sign and prefix already split off) to the field width.
std::string pad_number(const std::string& prefix, std::string body, const conversion_spec& spec,
                       bool zero_means_empty) {
  // Precision is a minimum digit count and is applied before the width, so its zeros count toward
  // the field length.
  if (spec.precision >= 0) {
    if (spec.precision == 0 && zero_means_empty && body == "0") body.clear();
    while (body.size() < static_cast<std::size_t>(spec.precision)) body.insert(body.begin(), '0');
  }
  const std::size_t width = static_cast<std::size_t>(spec.width);
  std::size_t length = prefix.size() + body.size();
  if (length >= width) return prefix + body;
  const std::size_t fill = width - length;
  if (spec.left) return prefix + body + std::string(fill, ' ');
  // Zeros go between prefix and digits: 255 under "%#06x" becomes "0x00ff". A given precision
  // turns zero filling off, so 5 under "%08.3d" is five spaces and "005".
  if (spec.zero && spec.precision < 0) return prefix + std::string(fill, '0') + body;
  return std::string(fill, ' ') + prefix + body;
}

// Width only ever lengthens the text, and the zero flag has no effect here.
std::string pad_text(std::string text, const conversion_spec& spec) {
  const std::size_t width = static_cast<std::size_t>(spec.width);
  if (text.size() >= width) return text;
  const std::string fill(width - text.size(), ' ');
  return spec.left ? text + fill : fill + text;
}

std::string convert(char letter, const conversion_spec& spec, const report_arguments& arguments) {
  switch (letter) {
    case 'd':
    case 'i': {
      const auto value = static_cast<std::int32_t>(arguments.next_word());
      // Negating as unsigned keeps the lowest value defined: 0x80000000 gives 2147483648, which a
      // signed 32-bit integer cannot hold.
      const std::uint32_t magnitude =
          value < 0 ? 0u - static_cast<std::uint32_t>(value) : static_cast<std::uint32_t>(value);
      const std::string sign = value < 0 ? "-" : spec.plus ? "+" : spec.space ? " " : "";
      return pad_number(sign, digits_of(magnitude, 10, false), spec, true);
    }
    case 'u':
      return pad_number("", digits_of(arguments.next_word(), 10, false), spec, true);
    case 'o': {
      const std::string digits = digits_of(arguments.next_word(), 8, false);
      return pad_number(spec.alternate && digits != "0" ? "0" : "", digits, spec, true);
    }
    case 'x':
    case 'X': {
      const std::uint32_t value = arguments.next_word();
      const bool upper = letter == 'X';
      const std::string prefix = spec.alternate && value != 0 ? (upper ? "0X" : "0x") : "";
      return pad_number(prefix, digits_of(value, 16, upper), spec, true);
    }
    case 'p':
      return pad_number("0x", digits_of(arguments.next_word(), 16, false), spec, false);
    case 'c':
      return pad_text(std::string(1, static_cast<char>(arguments.next_word() & 0xFF)), spec);
    case 's': {
      std::string text = arguments.text_at(arguments.next_word());
      // Precision cuts before the width pads: "hello" under "%5.3s" becomes two spaces and "hel".
      if (spec.precision >= 0 && text.size() > static_cast<std::size_t>(spec.precision))
        text.resize(static_cast<std::size_t>(spec.precision));
      return pad_text(text, spec);
    }
    default:
      return {};
  }
}

// Keep these letters in step with the cases in convert; one listed only here would print nothing
// and leave its argument unread.
bool is_conversion_letter(char c) {
  const std::string letters = "diuoxXpcs";
  return letters.find(c) != std::string::npos;
}

// Each step reads its part of one conversion from format[i] on and leaves
// `i` behind it; a `*` takes its number from the arguments, in the order
// printf takes them.

void read_flags(const std::string& format, std::size_t& i, conversion_spec& spec) {
  for (; i < format.size(); ++i) {
    const char c = format[i];
    if (c == '-') spec.left = true;
    else if (c == '0') spec.zero = true;
    else if (c == '+') spec.plus = true;
    else if (c == ' ') spec.space = true;
    else if (c == '#') spec.alternate = true;
    else break;
  }
}

int read_digits(const std::string& format, std::size_t& i) {
  int number = 0;
  while (i < format.size() && format[i] >= '0' && format[i] <= '9') number = number * 10 + (format[i++] - '0');
  return number;
}

void read_width(const std::string& format, std::size_t& i, conversion_spec& spec,
                const report_arguments& arguments) {
  if (i < format.size() && format[i] == '*') {
    const auto width = static_cast<std::int32_t>(arguments.next_word());
    if (width < 0) spec.left = true;
    spec.width = width < 0 ? -width : width;
    ++i;
  } else {
    spec.width = read_digits(format, i);
  }
}

void read_precision(const std::string& format, std::size_t& i, conversion_spec& spec,
                    const report_arguments& arguments) {
  if (i >= format.size() || format[i] != '.') return;
  ++i;
  if (i < format.size() && format[i] == '*') {
    const auto precision = static_cast<std::int32_t>(arguments.next_word());
    spec.precision = precision < 0 ? -1 : precision;
    ++i;
  } else {
    spec.precision = read_digits(format, i);
  }
}

// Every integer is 32 bits on this processor, whatever the length letter.
void skip_length_letters(const std::string& format, std::size_t& i) {
  while (i < format.size() && std::string("hlzjt").find(format[i]) != std::string::npos) {
    if (format[i] == 'l' && i + 1 < format.size() && format[i + 1] == 'l') break;
    ++i;
  }
}

// One conversion, from the '%' at format[i]: its text, with `i` behind it.
std::string render_conversion(const std::string& format, std::size_t& i, const report_arguments& arguments) {
  const std::size_t start = i++;
  if (i < format.size() && format[i] == '%') {
    ++i;
    return "%";
  }
  conversion_spec spec;
  read_flags(format, i, spec);
  read_width(format, i, spec, arguments);
  read_precision(format, i, spec, arguments);
  skip_length_letters(format, i);
  if (i < format.size() && is_conversion_letter(format[i])) return convert(format[i++], spec, arguments);
  // Not something this renderer knows: keep it visible, unchanged.
  if (i < format.size()) ++i;
  return format.substr(start, i - start);
}

}  // namespace

std::string render_report(const std::string& format, const report_arguments& arguments) {
  std::string out;
  std::size_t i = 0;
  while (i < format.size()) {
    if (format[i] == '%') out += render_conversion(format, i, arguments);
    else out += format[i++];
  }
  return out;
}

}  // namespace vorlin
