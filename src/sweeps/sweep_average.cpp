// The sweeps a stimulus names and their exact average.
//
// An average is the sum of the kept sweeps' values at one offset from their
// stimulus, added in onset order in double, divided by the number of sweeps
// and rounded once to binary32: the nearest binary32 to the exact quotient
// of that double sum.
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "formats/formats.h"
#include "sweeps/sweeps.h"

namespace vexlan {
namespace {

// The largest row a console program takes: a 32-bit signed row number.
constexpr std::int64_t kMaxRow = std::numeric_limits<std::int32_t>::max();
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
  unreadable("stimulus \"" + std::string(stimulus) + "\": " + why);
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
  // One rounding, though it looks like two: the double quotient q lands on
  // a halfway point h between two binary32 values only when the sum is
  // exactly count * h.  Otherwise the sum differs from count * h by a
  // multiple of its own last place, at least 2^floor(log2 count) places of
  // h's, so the exact quotient lies farther from h than half of h's last
  // double place, and q cannot round onto h (counts below 2^53 are exact).
  return static_cast<float>(sum / static_cast<double>(count));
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
