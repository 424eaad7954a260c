#pragma once
// The times a disc records, taken from its inputs and never from the clock,
// so that the same inputs make the same bytes whenever they are written:
// each file and folder its own modification time, the volume the time of its
// newest input. SOURCE_DATE_EPOCH, as reproducible builds set it, caps every
// time and is the volume's time itself.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vorlin {

// The last second that an ISO 9660 directory record can hold (its year is a
// byte counted from 1900): 2155-12-31 23:59:59 UTC.
inline constexpr std::int64_t latest_disc_time = 5869583999;

struct disc_times {
  std::int64_t volume = 0;               // seconds since 1970-01-01 00:00:00 UTC
  std::optional<std::int64_t> ceiling;   // SOURCE_DATE_EPOCH, when it is set

  // An input's own time as the disc records it.
  std::int64_t of(std::int64_t own) const { return ceiling && own > *ceiling ? *ceiling : own; }
};

// SOURCE_DATE_EPOCH's value: decimal digits that count at most
// latest_disc_time seconds. Empty text when it is one, with `seconds` set;
// otherwise the message that refuses it.
std::string parse_source_date_epoch(std::string_view text, std::int64_t& seconds);

// The volume's times as ISO 9660 writes them: "YYYYMMDDhhmmss00" in UTC.
std::string volume_time_digits(std::int64_t seconds);

}  // namespace vorlin
