// Rows of the benchmark's data files: two microvolt-scale values per row,
// 4 to 6 significant digits, some with exponents, blanks and now and then a
// tab between the columns.  Row r of seed s is the same on every machine.
//
//   formatBenchRow(1, 7, out)  -> e.g. "-12.345 7.8912\n"
//   formatBenchRow(2, 7, out)  -> e.g. "3.1416e+01\t-0.52317\n"
//   formatLayoutRow(1, 7, Layout::Csv, out) -> the same values, "-12.345,7.8912\n"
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

// How the rows of a layout file are laid out.  Every layout holds the same
// two values per row as the file of formatBenchRow, written the same way;
// only what stands around them differs.
enum class Layout : unsigned char {
  Plain,      // formatBenchRow's own rows
  Blanks,     // blanks before a row in three, one to three blanks or tabs between, some after
  Aligned12,  // right-aligned in columns of 12 characters
  Aligned16,  // right-aligned in columns of 16 characters
  Csv,        // "a,b"
  CsvBlank,   // "a, b"
  CrLf,       // "a b" and CR LF
};

struct LayoutName {
  Layout layout;
  const char* name;
};
inline constexpr LayoutName kLayoutNames[] = {
    {Layout::Plain, "plain"},     {Layout::Blanks, "blanks"}, {Layout::Aligned12, "aligned12"},
    {Layout::Aligned16, "aligned16"}, {Layout::Csv, "csv"},   {Layout::CsvBlank, "csv-blank"},
    {Layout::CrLf, "crlf"},
};

// Writes row `row` of the `layout` file made with `seed` into `out` (at least
// kMaxBenchRowLength bytes); returns its length.
//   Aligned12, row "-12.345 7.8912\n" -> "     -12.345      7.8912\n"
//   Csv                               -> "-12.345,7.8912\n"
//   CrLf                              -> "-12.345 7.8912\r\n"
inline int formatLayoutRow(std::uint64_t row, std::uint64_t seed, Layout layout, char* out) {
  if (layout == Layout::Plain) return formatBenchRow(row, seed, out);
  const std::uint64_t a = mixBits(seed * 0x100000001B3ull ^ (row << 1));
  const std::uint64_t b = mixBits(seed * 0x100000001B3ull ^ (row << 1 | 1));
  // The choices of the blanks layout, apart from the bits of the values.
  const std::uint64_t c = mixBits(seed * 0x100000001B3ull ^ (row << 1) ^ 0x5DEECE66Dull);
  char first[32];
  char second[32];
  const int firstLength = detail::formatBenchValue(a, first);
  const int secondLength = detail::formatBenchValue(b, second);
  int length = 0;
  const auto put = [&](const char* text, int count) {
    for (int i = 0; i < count; ++i) out[length++] = text[i];
  };
  // A right-aligned field; a value as wide as the field keeps one blank
  // before it, as a column must.
  const auto aligned = [&](const char* text, int count, int width) {
    const int padding = count < width ? width - count : 1;
    for (int i = 0; i < padding; ++i) out[length++] = ' ';
    put(text, count);
  };
  // One to three blanks, one in eight of them a tab.
  const auto blanks = [&](unsigned bits) {
    const int count = 1 + static_cast<int>(bits % 3);
    for (int i = 0; i < count; ++i) out[length++] = ((bits >> (2 + 3 * i)) & 7) == 0 ? '\t' : ' ';
  };
  switch (layout) {
    case Layout::Blanks:
      if (c % 3 == 0) blanks(static_cast<unsigned>(c >> 8));
      put(first, firstLength);
      blanks(static_cast<unsigned>(c >> 20));
      put(second, secondLength);
      if (((c >> 40) & 7) == 0) blanks(static_cast<unsigned>(c >> 44));
      break;
    case Layout::Aligned12:
    case Layout::Aligned16: {
      const int width = layout == Layout::Aligned12 ? 12 : 16;
      aligned(first, firstLength, width);
      aligned(second, secondLength, width);
      break;
    }
    case Layout::Csv:
    case Layout::CsvBlank:
      put(first, firstLength);
      put(layout == Layout::Csv ? "," : ", ", layout == Layout::Csv ? 1 : 2);
      put(second, secondLength);
      break;
    case Layout::CrLf:
      put(first, firstLength);
      out[length++] = ' ';
      put(second, secondLength);
      out[length++] = '\r';
      break;
    case Layout::Plain:
      break;
  }
  out[length++] = '\n';
  return length;
}

}  // namespace vexlan::bench
