// The clock on Windows: local date and time of day from the system's local
// time, UTC seconds from the system time, waiting through Sleep.
#ifndef NOMINMAX
#define NOMINMAX  // std::min and std::max, not the macros
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>

#include "platform/clock.h"

namespace torvane {
namespace {

// 100-nanosecond ticks since 1601.
unsigned long long Ticks(const FILETIME& time) {
  return (static_cast<unsigned long long>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

class Win32Clock : public Clock {
 public:
  LocalDate Today() override {
    SYSTEMTIME now;
    ::GetLocalTime(&now);
    return LocalDate{now.wYear, now.wMonth, now.wDay};
  }

  int32_t HundredthsOfDay() override {
    SYSTEMTIME now;
    ::GetLocalTime(&now);
    return static_cast<int32_t>((now.wHour * 3600 + now.wMinute * 60 + now.wSecond) * 100 +
                                now.wMilliseconds / 10);
  }

  // The offset is the one the system applies now (daylight saving included).
  LocalTimestamp Now() override {
    FILETIME utc, local;
    ::GetSystemTimeAsFileTime(&utc);
    ::FileTimeToLocalFileTime(&utc, &local);
    SYSTEMTIME fields;
    ::FileTimeToSystemTime(&local, &fields);
    const long long difference =
        static_cast<long long>(Ticks(local)) - static_cast<long long>(Ticks(utc));
    constexpr long long kTicksPerMinute = 60LL * 10000000LL;
    const long long rounded =
        difference >= 0 ? difference + kTicksPerMinute / 2 : difference - kTicksPerMinute / 2;
    return LocalTimestamp{LocalDate{fields.wYear, fields.wMonth, fields.wDay}, fields.wHour,
                          fields.wMinute, fields.wSecond,
                          static_cast<int>(rounded / kTicksPerMinute)};
  }

  long long UtcSeconds() override {
    FILETIME utc;
    ::GetSystemTimeAsFileTime(&utc);
    constexpr unsigned long long kTicksPerSecond = 10000000ULL;
    // Seconds from 1601-01-01 to 1970-01-01.
    constexpr long long kEpochDistanceSeconds = 11644473600LL;
    return static_cast<long long>(Ticks(utc) / kTicksPerSecond) - kEpochDistanceSeconds;
  }

  void SleepMilliseconds(int milliseconds) override {
    ::Sleep(milliseconds > 0 ? static_cast<DWORD>(milliseconds) : 0);
  }
};

}  // namespace

Clock& Clock::Default() {
  static Win32Clock clock;
  return clock;
}

}  // namespace torvane
