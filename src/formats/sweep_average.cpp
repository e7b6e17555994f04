// The sweeps a stimulus names and their exact average.
//
// An average is the sum of the kept sweeps' values at one offset from their
// stimulus, added in onset order in double, divided by the number of sweeps
// and rounded once to binary32.  A double quotient rounded again to binary32
// would miss the nearest binary32 now and then (the double may land exactly
// on a halfway point between two binary32 values), so the quotient is
// worked out in integers: the sum's 53-bit significand, shifted, divided by
// the count, with the remainder kept as a sticky bit for the one rounding.
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "formats/formats.h"

namespace vexlan {
namespace {

__extension__ typedef unsigned __int128 WideUnsigned;

// The largest row a console program takes: a 32-bit signed row number.
constexpr std::int64_t kMaxRow = std::numeric_limits<std::int32_t>::max();
// A double's significand: 53 bits; a binary32's: 24 bits, its smallest
// step 2^-149.
constexpr int kDoubleDigits = 53;
constexpr int kSingleDigits = 24;
constexpr int kSmallestSingleExponent = -149;
// The sum's significand is shifted this far before the division: 53 + 74
// bits stay below 2^127, and the quotient keeps at least 64 bits for any
// count below 2^63.
constexpr int kQuotientShift = 74;

bool allDigits(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// Digits to a number from 1 to kMaxRow; false otherwise.
bool positiveValue(std::string_view digits, std::int64_t& value) {
  value = 0;
  for (const char c : digits) {
    if (value > (kMaxRow - (c - '0')) / 10) return false;  // beyond a 32-bit row?
    value = value * 10 + (c - '0');
  }
  return value >= 1;
}

[[noreturn]] void badSweeps(std::string_view stimulus, const std::string& why) {
  throw FormatError("stimulus \"" + std::string(stimulus) + "\": " + why);
}

int bitLength(WideUnsigned value) {
  int bits = 0;
  while (value != 0) {
    value >>= 1;
    ++bits;
  }
  return bits;
}

}  // namespace

SweepChoice parseSweepChoice(std::string_view stimulus) {
  SweepChoice choice;
  // "301,655": a list when every part is a row.
  if (stimulus.find(',') != std::string_view::npos) {
    bool rows = true;
    for (std::size_t start = 0; start <= stimulus.size();) {
      const std::size_t comma = std::min(stimulus.find(',', start), stimulus.size());
      const std::string_view part = stimulus.substr(start, comma - start);
      if (!part.empty() && !allDigits(part)) rows = false;
      start = comma + 1;
    }
    if (rows) {
      choice.kind = SweepChoice::Kind::Rows;
      for (std::size_t start = 0; start <= stimulus.size();) {
        const std::size_t comma = std::min(stimulus.find(',', start), stimulus.size());
        std::int64_t row = 0;
        if (!positiveValue(stimulus.substr(start, comma - start), row))
          badSweeps(stimulus, "a list of rows is ROW,ROW,... with every row from 1 to 2147483647");
        choice.rows.push_back(row);
        start = comma + 1;
      }
      return choice;
    }
  }
  const std::size_t hash = stimulus.rfind('#');
  if (hash == std::string_view::npos || hash == 0) return choice;
  const std::string_view which = stimulus.substr(hash + 1);
  if (which == "all") {
    choice.kind = SweepChoice::Kind::Occurrences;
    choice.text = std::string(stimulus.substr(0, hash));
    return choice;
  }
  const std::size_t dash = which.find('-');
  if (dash == std::string_view::npos || !allDigits(which.substr(0, dash)) || !allDigits(which.substr(dash + 1)))
    return choice;  // "face#2" and texts that merely hold a "#"
  choice.kind = SweepChoice::Kind::Occurrences;
  choice.text = std::string(stimulus.substr(0, hash));
  if (!positiveValue(which.substr(0, dash), choice.first) || !positiveValue(which.substr(dash + 1), choice.last))
    badSweeps(stimulus, "the occurrences K-L must lie from 1 to 2147483647");
  if (choice.last < choice.first) badSweeps(stimulus, "the occurrences K-L need K at most L");
  return choice;
}

float averageOfSum(double sum, std::int64_t count) {
  if (sum == 0.0 || count < 1) return 0.0f;
  if (count == 1) return static_cast<float>(sum);  // a binary32 value, exactly
  const bool negative = sum < 0.0;
  // |sum| = significand * 2^exponent, the significand a 53-bit integer.
  int exponent = 0;
  const double fraction = std::frexp(std::fabs(sum), &exponent);
  const auto significand = static_cast<std::uint64_t>(std::ldexp(fraction, kDoubleDigits));
  exponent -= kDoubleDigits;
  // quotient * 2^(exponent - shift), with `sticky` for a remainder left over.
  const WideUnsigned dividend = static_cast<WideUnsigned>(significand) << kQuotientShift;
  WideUnsigned quotient = dividend / static_cast<WideUnsigned>(count);
  const bool sticky = dividend % static_cast<WideUnsigned>(count) != 0;
  const int scale = exponent - kQuotientShift;
  // The binary32 keeps 24 bits from the leading one, or fewer below 2^-126.
  const int leading = bitLength(quotient) - 1 + scale;
  int lowest = leading - (kSingleDigits - 1);
  if (lowest < kSmallestSingleExponent) lowest = kSmallestSingleExponent;
  const int dropped = lowest - scale;  // at least 10: the quotient has 64 bits or more
  const WideUnsigned half = WideUnsigned{1} << (dropped - 1);
  const WideUnsigned rest = quotient & ((WideUnsigned{1} << dropped) - 1);
  quotient >>= dropped;
  if (rest > half || (rest == half && (sticky || (quotient & 1) != 0))) ++quotient;  // to nearest, ties to even
  const float magnitude = std::ldexp(static_cast<float>(quotient), lowest);
  return negative ? -magnitude : magnitude;
}

bool peakToPeakExceeds(std::span<const float> values, float amplitude) {
  if (values.empty()) return false;
  float smallest = values.front(), largest = values.front();
  for (const float value : values) {
    if (value < smallest) smallest = value;
    if (value > largest) largest = value;
  }
  // The difference rounded to a double and its exact error (Knuth's two-sum):
  // since the amplitude is a double too, the rounded difference lies above it
  // only when the exact one does, and equals it only when the error decides.
  const double high = largest, low = -static_cast<double>(smallest);
  const double difference = high + low;
  const double highPart = difference - low;
  const double error = (high - highPart) + (low - (difference - highPart));
  return difference > amplitude || (difference == amplitude && error > 0.0);
}

}  // namespace vexlan
