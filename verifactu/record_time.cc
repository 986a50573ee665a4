#include "verifactu/record_time.h"

#include <cstdio>
#include <cstdlib>

#include "base/calendar.h"

namespace torvane {
namespace {

// The number in `text` at [start, start + length), all digits; -1 otherwise.
int DigitsAt(std::string_view text, size_t start, size_t length) {
  int value = 0;
  for (size_t i = start; i < start + length; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

}  // namespace

std::string GenerationTimeText(const LocalTimestamp& time) {
  const int offset = std::abs(time.utc_offset_minutes);
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d",
                time.date.year % 10000, time.date.month % 100, time.date.day % 100, time.hour % 100,
                time.minute % 100, time.second % 100, time.utc_offset_minutes < 0 ? '-' : '+',
                (offset / 60) % 100, offset % 60);
  return text;
}

bool GenerationTimeFits(const LocalTimestamp& time) {
  return time.date.year >= 1 && time.date.year <= 9999;
}

std::optional<long long> UtcSecondsOf(std::string_view text) {
  // 2027-01-01T10:00:00+01:00
  constexpr size_t kLength = 25;
  if (text.size() != kLength || text[4] != '-' || text[7] != '-' || text[10] != 'T' ||
      text[13] != ':' || text[16] != ':' || (text[19] != '+' && text[19] != '-') ||
      text[22] != ':') {
    return std::nullopt;
  }
  const int year = DigitsAt(text, 0, 4), month = DigitsAt(text, 5, 2), day = DigitsAt(text, 8, 2);
  const int hour = DigitsAt(text, 11, 2), minute = DigitsAt(text, 14, 2);
  const int second = DigitsAt(text, 17, 2);
  const int offset_hours = DigitsAt(text, 20, 2), offset_minutes = DigitsAt(text, 23, 2);
  if (year < 0 || month < 1 || month > 12 || day < 1 || day > 31 || hour < 0 || hour > 23 ||
      minute < 0 || minute > 59 || second < 0 || second > 59 || offset_hours < 0 ||
      offset_minutes < 0) {
    return std::nullopt;
  }
  const long long offset = (offset_hours * 60LL + offset_minutes) * 60 * (text[19] == '-' ? -1 : 1);
  return DaysSinceEpoch(year, month, day) * kSecondsPerDay + hour * 3600LL + minute * 60LL +
         second - offset;
}

}  // namespace torvane
