// Exact decimal formatting of doubles for the invoices. The rounding works on
// the scaled double itself, so it rounds what the caller computed, not a
// decimal approximation of it; the digits of the rounded value are then
// written exactly, however large it is.
#include "base/number_format.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <system_error>

namespace torvane {
namespace {

int MaskDecimals(std::string_view mask) {
  const size_t point = mask.find('.');
  if (point == std::string_view::npos) return 0;
  int decimals = 0;
  for (size_t i = point + 1; i < mask.size() && mask[i] >= '0' && mask[i] <= '9'; ++i) {
    decimals = decimals * 10 + (mask[i] - '0');
    if (decimals > kMaxMaskDecimals) return kMaxMaskDecimals;
  }
  return decimals;
}

// 10^0 to 10^kMaxMaskDecimals, each exact in a double.
constexpr std::array<double, kMaxMaskDecimals + 1> kPowersOfTen = [] {
  std::array<double, kMaxMaskDecimals + 1> powers{};
  double power = 1.0;
  for (double& entry : powers) {
    entry = power;
    power *= 10.0;
  }
  return powers;
}();

double PowerOfTen(int exponent) { return kPowersOfTen[static_cast<size_t>(exponent)]; }

constexpr double kTwoToThe64 = 18446744073709551616.0;

// Room for the digits of any double (DBL_MAX has 309) and its decimals.
constexpr size_t kDigitRoom = 400;

// Writes the exact decimal digits of a non-negative, integer-valued double
// at `out`, which has room for kDigitRoom; returns their end.
char* PutIntegerDigits(char* out, double whole) {
  if (whole < kTwoToThe64) {
    // Exactly representable as an unsigned integer, whose digits are quicker.
    return std::to_chars(out, out + kDigitRoom, static_cast<std::uint64_t>(whole)).ptr;
  }
  const auto result = std::to_chars(out, out + kDigitRoom, whole, std::chars_format::fixed, 0);
  if (result.ec != std::errc()) {
    *out = '0';
    return out + 1;
  }
  return result.ptr;
}

// Writes |value| × 10^decimals rounded half to even, as digits, at `out`,
// which has room for kDigitRoom + decimals; returns their end.
char* PutScaledDigits(char* out, double magnitude, int decimals) {
  const double scaled = magnitude * PowerOfTen(decimals);
  if (std::isinf(scaled)) {
    // Past the double range the magnitude is a whole number far above 2^53:
    // its exact digits followed by the decimal zeros are the scaled value.
    out = PutIntegerDigits(out, magnitude);
    return std::fill_n(out, decimals, '0');
  }
  double whole = std::floor(scaled);
  const double fraction = scaled - whole;  // exact for doubles
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0.0)) whole += 1.0;
  return PutIntegerDigits(out, whole);
}

// Scaled values below this (2^63) are rounded and split in 64-bit integers.
constexpr double kWholeLimit = 9223372036854775808.0;
// 10^0 to 10^kMostWholeDecimals as integers.
constexpr int kMostWholeDecimals = 19;
constexpr std::array<std::uint64_t, kMostWholeDecimals + 1> kWholePowersOfTen = [] {
  std::array<std::uint64_t, kMostWholeDecimals + 1> powers{};
  std::uint64_t power = 1;
  for (std::uint64_t& entry : powers) {
    entry = power;
    power *= 10;
  }
  return powers;
}();

// FormatNumber of a magnitude whose scaled value is below kWholeLimit, with
// at most kMostWholeDecimals decimals: the same rules in integers.
std::string FormatWholeScaled(double scaled, int decimals, bool leading_zero, bool negative) {
  auto whole = static_cast<std::uint64_t>(scaled);              // the floor: scaled >= 0
  const double fraction = scaled - static_cast<double>(whole);  // exact
  if (fraction > 0.5 || (fraction == 0.5 && whole % 2 != 0)) ++whole;
  const std::uint64_t unit = kWholePowersOfTen[static_cast<size_t>(decimals)];
  const std::uint64_t integer = whole / unit;
  std::uint64_t decimal_digits = whole % unit;

  char text[1 + 20 + 1 + kMostWholeDecimals];  // sign, integer part, ".", decimals
  char* out = text;
  if (negative) *out++ = '-';
  // Without decimals the integer part is at least "0"; with them an integer
  // part of 0 is written only when the mask asks for a leading zero.
  if (integer != 0 || decimals == 0) {
    out = std::to_chars(out, text + sizeof text, integer).ptr;
  } else if (leading_zero) {
    *out++ = '0';
  }
  if (decimals > 0) {
    *out++ = '.';
    for (int i = decimals - 1; i >= 0; --i) {
      out[i] = static_cast<char>('0' + decimal_digits % 10);
      decimal_digits /= 10;
    }
    out += decimals;
  }
  return std::string(text, out);
}

}  // namespace

std::string FormatNumber(double value, std::string_view mask) {
  const int decimals = MaskDecimals(mask);
  const bool leading_zero = !mask.empty() && (mask[0] == 'z' || mask[0] == 'Z');
  const bool negative = std::isfinite(value) && value < 0;  // false for -0.0
  const double magnitude = std::isfinite(value) ? std::fabs(value) : 0.0;
  if (decimals <= kMostWholeDecimals && magnitude * PowerOfTen(decimals) < kWholeLimit) {
    return FormatWholeScaled(magnitude * PowerOfTen(decimals), decimals, leading_zero, negative);
  }

  // The digits go behind room for a sign, a leading zero and zeros that
  // make up the decimals, which are then put in front of them.
  constexpr size_t kFrontRoom = 2 + kMaxMaskDecimals;
  char text[kFrontRoom + kDigitRoom + kMaxMaskDecimals + 1];
  char* const digits = text + kFrontRoom;
  char* end = PutScaledDigits(digits, magnitude, decimals);
  const auto decimal_count = static_cast<size_t>(decimals);
  char* first = digits;
  while (static_cast<size_t>(end - first) < decimal_count) *--first = '0';
  const size_t integer_length = static_cast<size_t>(end - first) - decimal_count;
  if (decimal_count > 0) {
    // The decimals move one place on, behind the "."
    std::copy_backward(end - decimal_count, end, end + 1);
    end[-static_cast<std::ptrdiff_t>(decimal_count)] = '.';
    ++end;
  }
  if (integer_length == 0 && leading_zero) *--first = '0';
  if (negative) *--first = '-';
  return std::string(first, end);
}

std::string EuroText(double cents) {
  // Amounts are whole cents: below 2^50 a whole number of cents divided by
  // 100 and scaled back lies within a quarter of a cent of it, so the general
  // rounding gives back exactly its digits, which are written directly.
  constexpr double kDirectLimit = 1125899906842624.0;  // 2^50
  if (std::fabs(cents) < kDirectLimit && cents == std::trunc(cents)) {
    const auto whole = static_cast<std::int64_t>(cents);
    const std::uint64_t magnitude =
        whole < 0 ? static_cast<std::uint64_t>(-whole) : static_cast<std::uint64_t>(whole);
    // "-", the euros, ".", the cents: at least "0.05".
    char text[24] = {'-', '0', '0'};
    char* const digits = text + 3;
    char* end = std::to_chars(digits, text + sizeof text - 1, magnitude).ptr;
    char* first = std::min(end - 3, digits);
    end[0] = end[-1];
    end[-1] = end[-2];
    end[-2] = '.';
    ++end;
    if (whole < 0) *--first = '-';
    return std::string(first, end);
  }
  return FormatNumber(cents / kCentsPerEuro, "z.2");
}

double RoundHalfToEven(double value) {
  const double whole = std::trunc(value);
  if (std::fabs(value - whole) == 0.5) return 2.0 * std::round(value / 2.0);
  return std::round(value);
}

double TaxCents(double base_cents, float rate, TaxRounding rounding) {
  constexpr double kPercent = 100.0;
  if (rounding == TaxRounding::kHalfToEven) {
    return RoundHalfToEven(static_cast<double>(rate) * base_cents / kPercent);
  }
  // Rate in hundredths of a percent: base × rate / 10000 in whole numbers.
  constexpr double kLargestBaseCents = 1e12;
  constexpr double kLargestRateHundredths = 1e6;  // 10,000 %: the product stays below 2^63
  constexpr long long kHundredthsPerWhole = 10000;
  const double hundredths = std::round(static_cast<double>(rate) * kPercent);
  const double base = std::round(base_cents);
  double tax = 0;
  if (std::fabs(base) <= kLargestBaseCents && std::fabs(hundredths) <= kLargestRateHundredths) {
    const long long product = static_cast<long long>(base) * static_cast<long long>(hundredths);
    const long long magnitude =
        (std::llabs(product) + kHundredthsPerWhole / 2) / kHundredthsPerWhole;
    tax = static_cast<double>(product < 0 ? -magnitude : magnitude);
  } else {
    tax = std::round(base * hundredths / (kPercent * kPercent));
  }
  return tax == 0 ? 0.0 : tax;
}

}  // namespace torvane
