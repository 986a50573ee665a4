// Calendar dates as the tables and the run parameters hold them, packed
// YYYYMMDD in four bytes, decoded once into a value; the "YYYY-MM-DD" text
// of the invoices; and the one conversion between dates and days (and so
// seconds) since 1970-01-01 UTC, with the "YYYY-MM-DDThh:mm:ssZ" text of a
// moment.
#ifndef TORVANE_BASE_CALENDAR_H_
#define TORVANE_BASE_CALENDAR_H_

#include <string>
#include <string_view>

namespace torvane {

// The numbers as the bytes hold them, not checked against the calendar:
// month 13 stays 13. Digits that are missing count as 0.
struct CalendarDate {
  int year = 0;   // 0 to 9999
  int month = 0;  // 0 to 99
  int day = 0;    // 0 to 99
  bool operator==(const CalendarDate&) const = default;
};

// The date in a packed text: the first four digits are the year, the next
// two the month, the next two the day; bytes beyond the fourth are ignored.
CalendarDate DecodePackedDate(std::string_view packed_date);

// Whether the date is one of the calendar: year 1 to 9999, month 1 to 12,
// a day the month has.
bool IsRealDate(const CalendarDate& date);

// "YYYY-MM-DD", ten characters.
std::string IsoDateText(const CalendarDate& date);

// "YYYYMMDD", the date's eight digits.
std::string DateDigits(const CalendarDate& date);

inline constexpr long long kSecondsPerDay = 86400;

// Days from 1970-01-01 to the date in the proleptic Gregorian calendar
// (negative before it), and the date of such a day number. The date's
// numbers are taken as they are: 2027-02-30 is 2027-03-02.
long long DaysSinceEpoch(long long year, int month, int day);
CalendarDate DateOfDaysSinceEpoch(long long days);

// "YYYY-MM-DDThh:mm:ssZ", the UTC text (xs:dateTime) of a moment given in
// seconds since 1970-01-01 00:00:00 UTC, for years 0 to 9999.
std::string UtcTimestampText(long long utc_seconds);

}  // namespace torvane

#endif  // TORVANE_BASE_CALENDAR_H_
