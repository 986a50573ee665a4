// Decoding and writing of dates; the rules are in the header.
#include "base/calendar.h"

#include <cstdio>

#include "base/packed_digits.h"

namespace torvane {
namespace {

constexpr int kYearDigits = 4;
constexpr int kMonthDigits = 2;
constexpr int kDayDigits = 2;

constexpr long long kDaysPerEra = 146097;  // 400 Gregorian years
// Days from 0000-03-01, the first day of the first era, to 1970-01-01.
constexpr long long kEraStartToEpochDays = 719468;

// The number in `count` digits of the digit text from `offset`; the digits
// that are missing count as 0 on the left (a lone "20" of a year is 20).
int NumberAt(const std::string& digits, int offset, int count) {
  int number = 0;
  for (size_t i = static_cast<size_t>(offset);
       i < static_cast<size_t>(offset + count) && i < digits.size(); ++i) {
    number = number * 10 + (digits[i] - '0');
  }
  return number;
}

// Writes the last `count` digits of |number| at `out`, zeros in front, as
// ZeroPad does.
void PutDigits(char* out, int number, int count) {
  unsigned magnitude =
      number < 0 ? 0u - static_cast<unsigned>(number) : static_cast<unsigned>(number);
  for (int i = count - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + magnitude % 10);
    magnitude /= 10;
  }
}

}  // namespace

CalendarDate DecodePackedDate(std::string_view packed_date) {
  const std::string digits = UnpackDigits(packed_date);
  return CalendarDate{NumberAt(digits, 0, kYearDigits), NumberAt(digits, kYearDigits, kMonthDigits),
                      NumberAt(digits, kYearDigits + kMonthDigits, kDayDigits)};
}

bool IsRealDate(const CalendarDate& date) {
  if (date.year < 1 || date.year > 9999 || date.month < 1 || date.month > 12 || date.day < 1) {
    return false;
  }
  return DateOfDaysSinceEpoch(DaysSinceEpoch(date.year, date.month, date.day)) == date;
}

std::string IsoDateText(const CalendarDate& date) {
  char text[] = "YYYY-MM-DD";
  PutDigits(text, date.year, kYearDigits);
  PutDigits(text + kYearDigits + 1, date.month, kMonthDigits);
  PutDigits(text + kYearDigits + 1 + kMonthDigits + 1, date.day, kDayDigits);
  return std::string(text, sizeof text - 1);
}

std::string DateDigits(const CalendarDate& date) {
  return ZeroPad(date.year, kYearDigits) + ZeroPad(date.month, kMonthDigits) +
         ZeroPad(date.day, kDayDigits);
}

// Both conversions count in eras of 400 years (146,097 days) of years that
// start on 1 March, so that a leap day is the last day of its year.
long long DaysSinceEpoch(long long year, int month, int day) {
  year -= month <= 2 ? 1 : 0;
  const long long era = (year >= 0 ? year : year - 399) / 400;
  const long long year_of_era = year - era * 400;
  const int shifted_month = month > 2 ? month - 3 : month + 9;
  const long long day_of_year = (153 * shifted_month + 2) / 5 + day - 1;
  const long long day_of_era =
      year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * kDaysPerEra + day_of_era - kEraStartToEpochDays;
}

CalendarDate DateOfDaysSinceEpoch(long long days) {
  days += kEraStartToEpochDays;
  const long long era = (days >= 0 ? days : days - (kDaysPerEra - 1)) / kDaysPerEra;
  const long long day_of_era = days - era * kDaysPerEra;
  const long long year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const long long day_of_year =
      day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const long long shifted_month = (5 * day_of_year + 2) / 153;
  const int day = static_cast<int>(day_of_year - (153 * shifted_month + 2) / 5 + 1);
  const int month = static_cast<int>(shifted_month < 10 ? shifted_month + 3 : shifted_month - 9);
  const long long year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
  return CalendarDate{static_cast<int>(year), month, day};
}

std::string UtcTimestampText(long long utc_seconds) {
  long long days = utc_seconds / kSecondsPerDay;
  long long second_of_day = utc_seconds % kSecondsPerDay;
  if (second_of_day < 0) {
    second_of_day += kSecondsPerDay;
    --days;
  }
  const CalendarDate date = DateOfDaysSinceEpoch(days);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02dZ", date.year, date.month,
                date.day, static_cast<int>(second_of_day / 3600),
                static_cast<int>(second_of_day / 60 % 60), static_cast<int>(second_of_day % 60));
  return text;
}

}  // namespace torvane
