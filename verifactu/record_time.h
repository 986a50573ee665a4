// The generation time of a billing record: local time with its offset from
// UTC, "2027-01-01T10:00:00+01:00" (the Canaries' records say +00:00 in
// winter, as their clocks do), and the moment such a text names.
#ifndef TORVANE_VERIFACTU_RECORD_TIME_H_
#define TORVANE_VERIFACTU_RECORD_TIME_H_

#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace torvane {

std::string GenerationTimeText(const LocalTimestamp& time);

// Whether the text of `time` names it: its year is 1 to 9999.
bool GenerationTimeFits(const LocalTimestamp& time);

// Seconds since 1970-01-01 UTC of a text of that form; nullopt when it is not.
std::optional<long long> UtcSecondsOf(std::string_view generation_time);

}  // namespace torvane

#endif  // TORVANE_VERIFACTU_RECORD_TIME_H_
