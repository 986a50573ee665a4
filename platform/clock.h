// The computer's clock: local date, time of day, the moment with its UTC
// offset, the moment in UTC seconds, and waiting. The one source of the
// time for the whole program, so that tests can set it.
#ifndef TORVANE_PLATFORM_CLOCK_H_
#define TORVANE_PLATFORM_CLOCK_H_

#include <cstdint>

namespace torvane {

struct LocalDate {
  int year = 0;   // four digits
  int month = 0;  // 1 to 12
  int day = 0;    // 1 to 31
};

// A moment as the computer's local time shows it, with that time's distance
// from UTC, so that the moment is known wherever it is read.
struct LocalTimestamp {
  LocalDate date;
  int hour = 0;                // 0 to 23
  int minute = 0;              // 0 to 59
  int second = 0;              // 0 to 59
  int utc_offset_minutes = 0;  // local time minus UTC: +60 in Madrid in winter
};

class Clock {
 public:
  virtual ~Clock() = default;
  virtual LocalDate Today() = 0;
  // Time of day in hundredths of a second since midnight (0 to 8,639,999).
  virtual int32_t HundredthsOfDay() = 0;
  virtual void SleepMilliseconds(int milliseconds) = 0;
  // Now, to the second, in local time with its UTC offset.
  virtual LocalTimestamp Now() = 0;
  // Now, in whole seconds since 1970-01-01 00:00:00 UTC.
  virtual long long UtcSeconds() = 0;

  static Clock& Default();
};

}  // namespace torvane

#endif  // TORVANE_PLATFORM_CLOCK_H_
