/*
 * Reads SOURCE_DATE_EPOCH's text into a bounded count of seconds, and writes such a count as the
 * digits of a volume's time.
 */
#include "mkdisc/disc_times.h"

#include <cstdio>
#include <ctime>

namespace vorlin {

std::string parse_source_date_epoch(std::string_view text, std::int64_t& seconds) {
  const std::string refusal = "SOURCE_DATE_EPOCH: \"" + std::string(text) +
                              "\" is not a time: a count of seconds since 1970-01-01 00:00:00 UTC, "
                              "from 0 to " + std::to_string(latest_disc_time) + " (2155-12-31 23:59:59)";
  // Without this an empty text would skip the loop and be taken as the time 0.
  if (text.empty()) return refusal;
  std::int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return refusal;
    value = value * 10 + (c - '0');
    if (value > latest_disc_time) return refusal;  // checked at each digit, so it never overflows
  }
  seconds = value;
  return {};
}

std::string volume_time_digits(std::int64_t seconds) {
  const auto time = static_cast<std::time_t>(seconds);
  std::tm utc{};
  ::gmtime_r(&time, &utc);
  char digits[64];
  // The closing 00 is the hundredths of a second, which whole seconds never have: 0 gives
  // 1970010100000000.
  std::snprintf(digits, sizeof digits, "%04d%02d%02d%02d%02d%02d00", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec);
  return digits;
}

}  // namespace vorlin
