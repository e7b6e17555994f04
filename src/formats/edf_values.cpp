// The exact numbers of an EDF/BDF file: physical values from the header's
// scaling texts and onsets from their annotation texts.  Both are short
// decimals that a double cannot hold (0.1 uV, 0.003906251 s), and a double
// product leaves residues (a digital 0 of the usual -3276.8..3276.7 scaling
// becomes -3.6e-13, not 0), so they are kept as integers and rounded once,
// at the end, to what the console program would store.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "formats/edf.h"
#include "support/exact_arithmetic.h"

namespace vexlan {
namespace {

using Wide = Int128;

// A physical extreme of at most 12 digits over at most 10^12: the 8
// characters of a header field hold 8 digits, an exponent a few more.  All
// products of the scaling formula then stay below 2^127 (digital values
// and ranges are below 2^25).
constexpr int kMaxScaleDigits = 12;
constexpr Wide kMaxScaledMagnitude = 1000000000000;  // 10^12

// "-3276.8" -> -32768 over 10^1; "1E3" -> 1000 over 10^0.  Blanks around
// the number are allowed, as a header field pads it.
bool parseScaled(std::string_view text, Wide& value, int& scale) {
  text = trimmed(text, " ");
  if (text.empty()) return false;
  std::size_t i = 0;
  const bool negative = text[i] == '-';
  if (text[i] == '-' || text[i] == '+') ++i;
  Wide digits = 0;
  int decimals = 0, count = 0;
  bool point = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '.' && !point) {
      point = true;
    } else if (c >= '0' && c <= '9') {
      if (digits >= kMaxScaledMagnitude) return false;  // too many digits?
      digits = digits * 10 + (c - '0');
      decimals += point ? 1 : 0;
      ++count;
    } else {
      break;
    }
  }
  if (count == 0) return false;
  int exponent = 0;
  if (i < text.size()) {
    if (text[i] != 'e' && text[i] != 'E') return false;
    ++i;
    const bool exponentNegative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
    if (i == text.size()) return false;
    for (; i < text.size(); ++i) {
      if (text[i] < '0' || text[i] > '9' || exponent > 99) return false;
      exponent = exponent * 10 + (text[i] - '0');
    }
    if (exponentNegative) exponent = -exponent;
  }
  int power = decimals - exponent;  // value = digits / 10^power
  for (; power > 0 && digits % 10 == 0 && digits != 0; --power) digits /= 10;
  for (; power < 0; ++power) {
    if (digits >= kMaxScaledMagnitude / 10) return false;
    digits *= 10;
  }
  if (digits == 0) power = 0;
  if (power > kMaxScaleDigits || digits >= kMaxScaledMagnitude) return false;
  value = negative ? -digits : digits;
  scale = power;
  return true;
}

Wide powerOfTen(int n) {
  Wide result = 1;
  while (n-- > 0) result *= 10;
  return result;
}

// The digits as a number, for the digits of two aligned ExactSeconds.
std::string withDecimals(const ExactSeconds& value, std::size_t decimals) {
  return value.digits.empty() ? std::string() : value.digits + std::string(decimals - value.decimals, '0');
}

// Both non-negative digit strings without leading zeros.
int compareDigits(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

// a - b for a >= b, digit strings without leading zeros.
std::string subtractDigits(const std::string& a, const std::string& b) {
  std::string result = a;
  int borrow = 0;
  for (std::size_t i = 0; i < result.size(); ++i) {
    const std::size_t at = result.size() - 1 - i;
    int digit = (result[at] - '0') - borrow - (i < b.size() ? b[b.size() - 1 - i] - '0' : 0);
    borrow = digit < 0 ? 1 : 0;
    result[at] = static_cast<char>('0' + (digit + 10 * borrow));
  }
  result.erase(0, std::min(result.find_first_not_of('0'), result.size()));
  return result;
}

std::string addDigits(const std::string& a, const std::string& b) {
  std::string result;
  int carry = 0;
  for (std::size_t i = 0; i < std::max(a.size(), b.size()) || carry != 0; ++i) {
    const int digit = carry + (i < a.size() ? a[a.size() - 1 - i] - '0' : 0) +
                      (i < b.size() ? b[b.size() - 1 - i] - '0' : 0);
    result.insert(result.begin(), static_cast<char>('0' + digit % 10));
    carry = digit / 10;
  }
  return result;
}

// Without trailing zeros after the point, so that equal values look alike.
ExactSeconds normalized(ExactSeconds value) {
  while (value.decimals > 0 && !value.digits.empty() && value.digits.back() == '0') {
    value.digits.pop_back();
    --value.decimals;
  }
  if (value.digits.empty()) value = ExactSeconds{};
  return value;
}

}  // namespace

bool ExactSeconds::parse(std::string_view text, ExactSeconds& seconds) {
  seconds = ExactSeconds{};
  std::size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) ++i;
  bool point = false;
  std::size_t count = 0;
  for (; i < text.size(); ++i) {
    if (text[i] == '.' && !point) {
      point = true;
    } else if (text[i] >= '0' && text[i] <= '9') {
      if (!(seconds.digits.empty() && text[i] == '0')) seconds.digits += text[i];
      seconds.decimals += point ? 1 : 0;
      ++count;
    } else {
      return false;
    }
  }
  if (count == 0) return false;
  seconds.negative = negative;
  seconds = normalized(seconds);
  return true;
}

bool timeUnitsOf(const ExactSeconds& seconds, std::int64_t& units) {
  constexpr std::size_t kMaxUnitDigits = 18;  // below 2^63
  std::string digits = seconds.digits;
  if (seconds.decimals > kTimeUnitDecimals) {
    const std::size_t cut = seconds.decimals - kTimeUnitDecimals;
    digits = digits.size() > cut ? digits.substr(0, digits.size() - cut) : std::string();
  } else {
    digits += std::string(kTimeUnitDecimals - seconds.decimals, '0');
  }
  if (digits.size() > kMaxUnitDigits) return false;
  units = digits.empty() ? 0 : std::stoll(digits);
  if (seconds.negative) units = -units;
  return true;
}

std::string ExactSeconds::text() const {
  std::string whole = digits.size() > decimals ? digits.substr(0, digits.size() - decimals) : "0";
  std::string fraction = digits.size() > decimals ? digits.substr(digits.size() - decimals)
                                                  : std::string(decimals - digits.size(), '0') + digits;
  return (negative ? "-" : "") + whole + (fraction.empty() ? "" : "." + fraction);
}

int compareSeconds(const ExactSeconds& a, const ExactSeconds& b) {
  if (a.negative != b.negative) return a.negative ? -1 : 1;
  const std::size_t decimals = std::max(a.decimals, b.decimals);
  const int magnitude = compareDigits(withDecimals(a, decimals), withDecimals(b, decimals));
  return a.negative ? -magnitude : magnitude;
}

ExactSeconds subtractSeconds(const ExactSeconds& a, const ExactSeconds& b) {
  const std::size_t decimals = std::max(a.decimals, b.decimals);
  const std::string x = withDecimals(a, decimals), y = withDecimals(b, decimals);
  ExactSeconds result;
  result.decimals = decimals;
  if (a.negative != b.negative) {  // a - (-b) or -a - b
    result.digits = addDigits(x, y);
    result.negative = a.negative;
  } else if (compareDigits(x, y) >= 0) {
    result.digits = subtractDigits(x, y);
    result.negative = a.negative;
  } else {
    result.digits = subtractDigits(y, x);
    result.negative = !a.negative;
  }
  return normalized(result);
}

bool PhysicalScaling::fromHeaderTexts(std::string_view physicalMinimum, std::string_view physicalMaximum,
                                      std::int64_t digitalMinimum, std::int64_t digitalMaximum,
                                      PhysicalScaling& scaling) {
  Wide minimum = 0, maximum = 0;
  int minimumScale = 0, maximumScale = 0;
  if (!parseScaled(physicalMinimum, minimum, minimumScale) ||
      !parseScaled(physicalMaximum, maximum, maximumScale) || digitalMinimum >= digitalMaximum) {
    return false;
  }
  scaling.scale = std::max(minimumScale, maximumScale);
  scaling.minimum = minimum * powerOfTen(scaling.scale - minimumScale);
  scaling.maximum = maximum * powerOfTen(scaling.scale - maximumScale);
  scaling.digitalMinimum = digitalMinimum;
  scaling.digitalMaximum = digitalMaximum;
  return true;
}

float PhysicalScaling::physical(std::int64_t digital) const {
  // (d - dmin) * (pmax - pmin) / (dmax - dmin) + pmin over one denominator.
  const Wide span = digitalMaximum - digitalMinimum;
  const Wide numerator = static_cast<Wide>(digital - digitalMinimum) * (maximum - minimum) + minimum * span;
  return nearestBinary32(numerator, span * powerOfTen(scale));
}

ExactValue PhysicalScaling::exact(std::int64_t digital) const {
  const Wide span = digitalMaximum - digitalMinimum;
  return {static_cast<Wide>(digital - digitalMinimum) * (maximum - minimum) + minimum * span, span, 0, -scale};
}

std::int64_t PhysicalScaling::nearestWhole(std::int64_t digital) const {
  const ExactValue value = exact(digital);
  const Wide denominator = value.denominator * powerOfTen(scale);
  const Wide magnitude = value.numerator < 0 ? -value.numerator : value.numerator;
  const Wide whole = (2 * magnitude + denominator) / (2 * denominator);
  return static_cast<std::int64_t>(value.numerator < 0 ? -whole : whole);
}

// The exact rate, samples per record over the record's duration, rounded
// once by the rule the physical values use: no second rounding, and so no
// argument about how wide long double is on this machine.
float SampleRate::binary32() const {
  if (recordDuration <= 0) return INFINITY;  // no time for the samples
  return nearestBinary32(static_cast<Wide>(samplesPerRecord) * kTimeUnitsPerSecond, recordDuration);
}

}  // namespace vexlan
