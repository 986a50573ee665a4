// Packed dates decoded once, well-formed or not, and their "YYYY-MM-DD" and
// digit texts; days since 1970 and the UTC text of a moment.
#include "base/calendar.h"

#include <gtest/gtest.h>

#include <string>

namespace torvane {
namespace {

using namespace std::string_literals;

TEST(CalendarDateTest, DecodedFromPackedBytes) {
  struct Case {
    std::string packed;
    std::string expected;
  };
  const Case cases[] = {
      {"\x94\x98\x83\x85", "2024-03-05"},  // 20 24 03 05
      {"\x94\x89\x8C\x9F", "2009-12-31"},  // 20 09 12 31
      {"\x80\x80\x80\x80", "0000-00-00"},
      {"", "0000-00-00"},
      {"\x94\x98", "2024-00-00"},  // no month, no day
      {"\x94", "0020-00-00"},      // half a year, right-aligned
      {"\x94\x98\x83", "2024-03-00"},
      {"\x94\x98\x8D\x80", "2024-13-00"},  // month 13 is written as it is
      {"  \x83\x85", "3232-03-05"},        // bytes without the top bit: 32 32
      {"\x00\x09\x01\x02"s, "0009-01-02"},
      {"\xFF\xE3\x81\x81", "2799-01-01"},      // 127 keeps its last two digits
      {"\x94\x98\x83\x85\x99", "2024-03-05"},  // bytes beyond the day are ignored
  };
  for (const Case& c : cases) {
    const CalendarDate date = DecodePackedDate(c.packed);
    EXPECT_EQ(IsoDateText(date), c.expected) << ::testing::PrintToString(c.packed);
    std::string digits = c.expected;
    std::erase(digits, '-');
    EXPECT_EQ(DateDigits(date), digits) << ::testing::PrintToString(c.packed);
  }
}

TEST(UtcTimestampTextTest, NamesTheMomentInUtc) {
  struct Case {
    long long seconds;
    const char* expected;
  };
  const Case cases[] = {
      {0, "1970-01-01T00:00:00Z"},
      {1262256000, "2009-12-31T10:40:00Z"},
      {951782400, "2000-02-29T00:00:00Z"},  // a leap day of a year divisible by 400
      {951868799, "2000-02-29T23:59:59Z"},
      {4107542399, "2100-02-28T23:59:59Z"},  // 2100 has no leap day
      {4107542400, "2100-03-01T00:00:00Z"},
      {-1, "1969-12-31T23:59:59Z"},
      {253402300799, "9999-12-31T23:59:59Z"},
  };
  for (const Case& c : cases) EXPECT_EQ(UtcTimestampText(c.seconds), c.expected) << c.seconds;
}

// Every day from year 1 to 9999 comes back from its number, and the numbers
// follow one another.
TEST(DaysSinceEpochTest, DayNumbersAndDatesAgree) {
  EXPECT_EQ(DaysSinceEpoch(1970, 1, 1), 0);
  EXPECT_EQ(DaysSinceEpoch(2009, 12, 31), 14609);
  EXPECT_EQ(DaysSinceEpoch(1, 1, 1), -719162);
  for (long long day = DaysSinceEpoch(1, 1, 1); day <= DaysSinceEpoch(9999, 12, 31); ++day) {
    const CalendarDate date = DateOfDaysSinceEpoch(day);
    ASSERT_EQ(DaysSinceEpoch(date.year, date.month, date.day), day) << IsoDateText(date);
    ASSERT_TRUE(date.month >= 1 && date.month <= 12 && date.day >= 1 && date.day <= 31)
        << IsoDateText(date);
  }
}

}  // namespace
}  // namespace torvane
