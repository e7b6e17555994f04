// Rows of the benchmark's data files: two microvolt-scale values per row,
// 4 to 6 significant digits, some with exponents, blanks and now and then a
// tab between the columns.  Row r of seed s is the same on every machine.
//
//   formatBenchRow(1, 7, out)  -> e.g. "-12.345 7.8912\n"
//   formatBenchRow(2, 7, out)  -> e.g. "3.1416e+01\t-0.52317\n"
#pragma once

#include <cstdint>
#include <cstdio>

namespace vexlan::bench {

// Longest row formatBenchRow writes, line end included.
inline constexpr int kMaxBenchRowLength = 64;

// splitmix64: a counter-based generator, so any row can be made on its own.
inline std::uint64_t mixBits(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

namespace detail {

// One value: sign, magnitude from 0.025 to about 200 uV, 4 to 6 significant
// digits; one value in eight written with an exponent.
inline int formatBenchValue(std::uint64_t bits, char* out) {
  const int digits = 4 + static_cast<int>(bits % 3);
  const bool negative = (bits >> 2) & 1;
  const bool withExponent = ((bits >> 3) & 7) == 0;
  // 0.025 * 2^(0..12): mostly a few to a few tens of microvolts.
  const double scale = static_cast<double>((bits >> 8) & 0xFFFF) / 65536.0;
  const double fraction = static_cast<double>((bits >> 24) & 0xFFFFF) / 1048576.0;
  double magnitude = 0.5 + 0.5 * fraction;
  for (int octave = static_cast<int>(scale * 13.0); octave > 0; --octave) magnitude *= 2.0;
  magnitude *= 0.05;
  const double value = negative ? -magnitude : magnitude;
  if (withExponent) {
    const char exponentLetter = ((bits >> 6) & 1) ? 'E' : 'e';
    int length = std::snprintf(out, 32, "%.*e", digits - 1, value);
    for (int i = 0; i < length; ++i)
      if (out[i] == 'e') out[i] = exponentLetter;
    return length;
  }
  // Digits before the point, or minus the zeros right after it.
  int integerDigits = 0;
  for (double limit = 1.0; magnitude >= limit && integerDigits < 6; limit *= 10.0) ++integerDigits;
  for (double limit = 0.1; magnitude < limit && integerDigits > -3; limit /= 10.0) --integerDigits;
  const int decimals = digits > integerDigits ? digits - integerDigits : 0;
  return std::snprintf(out, 32, "%.*f", decimals, value);
}

}  // namespace detail

// Writes row `row` of the file made with `seed` into `out` (at least
// kMaxBenchRowLength bytes), LF-terminated; returns its length.
inline int formatBenchRow(std::uint64_t row, std::uint64_t seed, char* out) {
  const std::uint64_t a = mixBits(seed * 0x100000001B3ull ^ (row << 1));
  const std::uint64_t b = mixBits(seed * 0x100000001B3ull ^ (row << 1 | 1));
  int length = detail::formatBenchValue(a, out);
  // Mostly one blank; sometimes two or three, and one row in 32 a tab.
  const unsigned separator = static_cast<unsigned>(b >> 58);
  if (separator < 2) {
    out[length++] = '\t';
  } else if (separator < 6) {
    out[length++] = ' ';
    out[length++] = ' ';
    if (separator < 3) out[length++] = ' ';
  } else {
    out[length++] = ' ';
  }
  length += detail::formatBenchValue(b, out + length);
  out[length++] = '\n';
  return length;
}

}  // namespace vexlan::bench
