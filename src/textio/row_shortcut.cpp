// The data-row shortcut: the common row read straight out of the data file's
// buffer, eight bytes at a time, instead of character by character through
// the general scanner of free-format values.
//
//   "-12.345 7.8912\n"         -> -12.345f, 7.8912f
//   "     -12.345      7.8912\r\n" -> the same: aligned columns, CR LF
//   "3.1416e+01\t-0.52317\n"   -> 31.416f, -0.52317f
//   "1.5-3 , 2.5D2\n"          -> 0.0015f, 250.0f     (bare-sign exponent, blank-comma)
//   "-0.0 1.2345678901234567e-5\n" -> +0.0f, and the 17-digit value by the same
//                                 two roundings (to double, then binary32) as always
//   "1.5 2.5 notes\n"          -> 1.5f, 2.5f; the rest of the line is skipped
//   "1e39 2\n"                 -> stops with F6104, as the general scanner would
//   "1.5,,\n" "2*0.5 1\n" "/\n" "1.5\n" "'a' 1\n" "\n"
//                              -> false: the general scanner reads these rows
//
// A row whose LF lies within 64 bytes of its start (every layout exports
// commonly write: runs of blanks and tabs, aligned columns, csv, CR LF) has
// that LF found in one look and its runs of blanks passed 16 bytes at a
// time; a longer row is read byte by byte.  A row cut by the end of the
// block ("...\n-12.3" | "45 7.8912\n...") is not given up: its bytes move to
// the front of the buffer and the next block is read right behind them
// (refillKeepingTail), so that the row stands whole, as one block would hold
// it.  Nothing is stored before a row is known to be plain, except what a
// stop ends anyway; a row given up is read again, from its first byte, by
// the general scanner, with the same result.
//
// The rows before a window are read in runs (readDroppedRows), in a loop of
// their own that keeps its cursor in registers; a run ends before any row
// that needs the general scanner or the general conversion, which then is
// read on its own, so every stop comes from the row-by-row reading.  Each
// row's line end is found from the row's start, not from the end of its
// second value, so that the next row is under way before this one is done.
#include <algorithm>
#include <array>
#include <initializer_list>
#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "textio/dropped_row_scan.h"
#include "textio/textio_internal.h"

namespace vexlan {
namespace {

// Digit characters a value may have here: 19 always fit in 64 bits.
constexpr int kMaxDigitCharacters = 19;
// The general conversion keeps the first 18 significant digits; a value
// below 10^18 has no more, so both work from the same integer.
constexpr std::uint64_t kSignificantLimit = 1'000'000'000'000'000'000;
// Exponent digits read here; a longer exponent goes the general way.
constexpr int kMaxExponentDigits = 3;

// The steps of a value are folded into the row scanner: a call per step or
// per value costs more than the step itself.
#define VEXLAN_ROW_STEP [[gnu::always_inline]] inline

constexpr float kSigns[] = {1.0f, -1.0f};

constexpr std::uint64_t kPowersOfTenInteger[] = {1,      10,      100,      1000,     10000,
                                                 100000, 1000000, 10000000, 100000000};

VEXLAN_ROW_STEP bool startsValue(unsigned char c) { return kCharacterClasses[c] == kValueCharacter; }
// Characters the general scanner appends to a value once it has begun.
constexpr auto kContinuesValue = [] {
  std::array<bool, 256> continues{};
  for (int c = 0; c < 256; ++c) {
    const CharacterClass k = kCharacterClasses[c];
    continues[c] = k == kValueCharacter || k == kApostrophe || k == kLeftParenthesis;
  }
  return continues;
}();
VEXLAN_ROW_STEP bool continuesValue(unsigned char c) { return kContinuesValue[c]; }
// The characters of the classes `wanted` as bits; all of them lie below 64,
// so that one shift tests a character without a load from a table, which
// would lengthen the chain of loads a row's reading waits on.
constexpr std::uint64_t classesBelow64(std::initializer_list<CharacterClass> wanted) {
  std::uint64_t bits = 0;
  for (int c = 0; c < 256; ++c) {
    for (CharacterClass k : wanted) {
      if (kCharacterClasses[c] != k) continue;
      if (c >= 64) throw "a character of the class lies above 63";
      bits |= std::uint64_t{1} << c;
    }
  }
  return bits;
}
// Characters that end a value and may follow it in a plain row: blanks,
// the comma, the slash and the line ends (not the asterisk of a repeat).
constexpr std::uint64_t kEndsPlainValue = classesBelow64({kBlank, kComma, kSlash, kLineEnd});
constexpr std::uint64_t kBlanks = classesBelow64({kBlank});
VEXLAN_ROW_STEP bool endsPlainValue(unsigned char c) { return c < 64 && ((kEndsPlainValue >> c) & 1) != 0; }
VEXLAN_ROW_STEP bool isBlank(unsigned char c) { return c < 64 && ((kBlanks >> c) & 1) != 0; }

// The index of the lowest set bit of `x`, which must not be 0: without the
// test for 0 that std::countr_zero makes on processors that lack tzcnt.
VEXLAN_ROW_STEP int lowestSetBit(std::uint64_t x) { return __builtin_ctzll(x); }

// A run of decimal digits and its value.
struct DigitRun {
  int length;
  std::uint64_t value;
};

// The length of the run of digits at the start of `bytes` (the first
// character in the lowest byte), at most 8.  Bytes after a non-digit do not
// count, whatever they hold.
//   "12.5...." -> 2     "x......." -> 0     "12345678" -> 8
VEXLAN_ROW_STEP int digitRunLength(std::uint64_t bytes) {
  const std::uint64_t values = bytes - 0x3030303030303030u;
  // A byte's high bit is set when it is below '0' (borrows only run towards
  // later bytes) or above '9' (adding 0x76 overflows past 0x7F).
  const std::uint64_t nonDigits = (values | (values + 0x7676767676767676u)) & 0x8080808080808080u;
  return std::countr_zero(nonDigits) / 8;  // 8 when there is none
}

// The value of the first `length` digits of `bytes`: leading zeros in place
// of the bytes after them (all eight bytes for length 0: two shifts, since
// one of 64 is undefined), then the digits combined pairwise: 2, 4, then 8
// at a time.   ("12.5....", 2) -> 12
VEXLAN_ROW_STEP std::uint64_t digitRunValue(std::uint64_t bytes, int length) {
  const int halfShift = 4 * (8 - length);
  std::uint64_t v = ((bytes - 0x3030303030303030u) << halfShift) << halfShift;
  v = (v * 10 + (v >> 8)) & 0x00FF00FF00FF00FFu;
  v = (v * 100 + (v >> 16)) & 0x0000FFFF0000FFFFu;
  v = (v * 10000 + (v >> 32)) & 0xFFFFFFFFu;
  return v;
}

// The run of at most eight digits at the start of `bytes`; length 8 means
// the run may go on.   "12.5...." -> {2, 12}
VEXLAN_ROW_STEP DigitRun digitRunOf(std::uint64_t bytes) {
  const int length = digitRunLength(bytes);
  return {length, digitRunValue(bytes, length)};
}

VEXLAN_ROW_STEP std::uint64_t wordAt(const unsigned char* p) {
  std::uint64_t bytes;
  std::memcpy(&bytes, p, sizeof bytes);
  return bytes;
}

VEXLAN_ROW_STEP DigitRun digitRunAt(const unsigned char* p) { return digitRunOf(wordAt(p)); }

// The decimal a value's text stands for: mantissa * 10^power.
struct Decimal {
  std::uint64_t mantissa = 0;
  int power = 0;
  int digitCharacters = 0;  // leading zeros included
  // One to kMaxDigitCharacters digits, below kSignificantLimit: a decimal
  // the conversion step takes.
  bool fits = false;
  // At most eight digits with the point among them and no exponent yet:
  // the mantissa is below 10^8 and the power from -8 to 0.
  bool brief = false;
};

// Step 1, the sign: "-" or "+" is passed; "-" makes the value negative.
VEXLAN_ROW_STEP const unsigned char* readSign(const unsigned char* p, bool& negative) {
  negative = *p == '-';
  return p + (*p == '-' || *p == '+');
}

// Appends the digit runs from `p` on to `decimal` (the mantissa overflows
// only when there are more than kMaxDigitCharacters digits, which refuses
// the value anyway); `powerStep` is 0 before the point and -1 after it.
// Stops at the first non-digit, or just past `end`.
VEXLAN_ROW_STEP const unsigned char* readDigitRuns(const unsigned char* p, const unsigned char* end,
                                   Decimal& decimal, int powerStep) {
  for (;;) {
    const DigitRun run = digitRunAt(p);
    decimal.mantissa = decimal.mantissa * kPowersOfTenInteger[run.length] + run.value;
    decimal.digitCharacters += run.length;
    decimal.power += powerStep * run.length;
    p += run.length;
    if (run.length < 8 || p > end) return p;
  }
}

// Step 2, the digits with at most one point: "12.345" -> {12345, -3}.
// The first eight digits at p with a point among them cut out: the digits
// before the point and then those after it, as one run.
//   "12.5 3" -> integerLength 2, point, digits "125" (length 3)
//   "301 7"  -> integerLength 3, no point, digits "301"
struct JoinedDigits {
  int integerLength;  // digits before the point (or before whatever ends them)
  bool point;         // a point follows those digits
  DigitRun digits;
};
VEXLAN_ROW_STEP JoinedDigits joinedDigitsAt(const unsigned char* p) {
  const std::uint64_t word = wordAt(p);
  const int integerLength = digitRunLength(word);
  const bool point = p[integerLength] == '.';
  // With a point, the bytes before it and then those after it, read one
  // byte on; without one, the word as it stands.  (Two shifts: one of 64
  // is undefined.)
  const std::uint64_t below = ~((~std::uint64_t{0} << (4 * integerLength)) << (4 * integerLength));
  const std::uint64_t joined = point ? (word & below) | (wordAt(p + 1) & ~below) : word;
  return {integerLength, point, digitRunOf(joined)};
}

// The common value, at most eight digits with the point among its first
// nine characters, is converted in one go: the point is cut out of its
// first nine bytes.  Longer runs go eight digits at a time.
VEXLAN_ROW_STEP const unsigned char* readDigits(const unsigned char* p, const unsigned char* end,
                                                Decimal& decimal) {
  const JoinedDigits joined = joinedDigitsAt(p);
  const int integerLength = joined.integerLength;
  const bool point = joined.point;
  const DigitRun digits = joined.digits;
  const unsigned char* const after = p + digits.length + point;
  // Eight digits that may go on ("123456789", "0.02903471") go the long way.
  if (digits.length < 8 || static_cast<unsigned>(*after - '0') > 9) {
    decimal.mantissa = digits.value;
    decimal.digitCharacters = digits.length;
    // Without a point the run is the integer part: no power.
    decimal.power = integerLength - digits.length;
    decimal.fits = decimal.brief = digits.length != 0;
    return after;
  }
  p = readDigitRuns(p, end, decimal, 0);
  if (p < end && *p == '.') p = readDigitRuns(p + 1, end, decimal, -1);
  // One to kMaxDigitCharacters digits, in one unsigned comparison.
  decimal.fits = static_cast<unsigned>(decimal.digitCharacters - 1) < kMaxDigitCharacters &&
                 decimal.mantissa < kSignificantLimit;
  return p;
}

// Step 3, the exponent: "E" or "D" in either case with an optional sign, or
// a bare sign, then one to three digits; no exponent at all counts as 0.
// The sign is applied without a branch.  False when a letter or sign has
// no digit after it, or the exponent is longer than this step reads.
//   "e+01 " -> power + 1     "-3," -> power - 3     " " -> power unchanged
VEXLAN_ROW_STEP bool readExponent(const unsigned char*& position, Decimal& decimal) {
  const unsigned char* p = position;
  const unsigned lower = *p | 0x20u;
  const bool letter = lower == 'e' || lower == 'd';
  p += letter;
  const bool sign = *p == '+' || *p == '-';
  if (!letter && !sign) return true;
  const bool negative = *p == '-';
  p += sign;
  const DigitRun run = digitRunAt(p);
  const int magnitude = static_cast<int>(run.value);
  decimal.power += (magnitude ^ -static_cast<int>(negative)) + static_cast<int>(negative);
  position = p + run.length;
  return run.length >= 1 && run.length <= kMaxExponentDigits;
}

// Step 4, the conversion, only where it gives the general conversion's bits:
// the nearest double to the decimal, and that double's nearest binary32.  A
// zero is positive zero; the sign is put on the stored bits.  False for a
// value left to the general conversion (beyond what the integer method
// covers, or beyond the binary32 range, which the general way reports).
VEXLAN_ROW_STEP bool convertDecimal(const Decimal& decimal, bool negative, float& target) {
  double magnitude;
  if (decimal.mantissa <= kMaxExactMantissa &&
      static_cast<unsigned>(decimal.power + kMaxExactPower) <= 2 * kMaxExactPower) {
    magnitude = exactDecimal(decimal.mantissa, decimal.power);
  } else if (decimal.mantissa == 0) {
    magnitude = 0.0;
  } else if (!nearestDoubleByIntegers(decimal.mantissa, decimal.power, magnitude) ||
             magnitude > kLargestSingle) {
    return false;
  }
  // The sign by a multiplication (exact), without a branch; adding zero
  // then turns -0 into +0 and leaves every other value as it is.
  target = static_cast<float>(magnitude) * kSigns[negative] + 0.0f;
  return true;
}

enum class Outcome : unsigned char {
  Read,       // the value (or the row) is read
  General,    // one for the general scanner
  PastBytes,  // runs past the bytes read so far
  Deferred,   // one for the general conversion, left to the row-by-row reading
};

// How a row is read: on its own, or as one of a run of rows whose values
// are dropped (readDroppedRows), which leaves every row that needs the
// general conversion, and so every stop, to the row-by-row reading.  In a
// run a value is only checked: one of at most eight digits, or one whose
// decimal lies within what exactDecimal takes, can neither stop the read
// nor fail to convert, and only the last row of a run has its values
// worked out (by reading it again as a row on its own).
enum class Mode : unsigned char { OneRow, DroppedRows };

// One value of a plain row, from `position` on, up to the character that
// ends it.  General for a value that is no number's beginning, ends in a
// repeat factor or is longer than the general scanner's value buffer.  Every
// other value is converted: here when it fits the steps above, else by the
// general conversion, whose stop ends the program as it would there.
template <Mode mode>
VEXLAN_ROW_STEP Outcome readPlainValue(InputSource& source, const unsigned char*& position,
                                       const unsigned char* end, float& target) {
  const unsigned char* const start = position;
  if (start >= end) return Outcome::PastBytes;
  if (!startsValue(*start)) return Outcome::General;
  bool negative;
  const unsigned char* p = readSign(start, negative);
  Decimal decimal;
  p = readDigits(p, end, decimal);
  // The value ends at the earliest at the end of its digits, which must lie
  // within the bytes read.
  if (p >= end) return Outcome::PastBytes;
  bool convertible = decimal.fits;
  // Most values end right after their digits; the others may have an
  // exponent, or run on into what the general conversion refuses.
  if (!endsPlainValue(*p)) {
    decimal.brief = false;  // the exponent moves the power
    convertible = readExponent(p, decimal) && convertible;
    while (p < end && continuesValue(*p)) {
      convertible = false;  // "1.2.3", "500Hz": the general conversion's to refuse
      ++p;
    }
    if (p >= end) return Outcome::PastBytes;
    if (*p == '*') return Outcome::General;
  }
  // A value the steps took whole is far shorter than the value buffer.
  if (!convertible && p - start > kMaxValueLength) return Outcome::General;
  if constexpr (mode == Mode::DroppedRows) {
    // Below 2^53 * 10^22, far inside the binary32 range: no stop to meet.
    if (convertible && decimal.mantissa <= kMaxExactMantissa &&
        static_cast<unsigned>(decimal.power + kMaxExactPower) <= 2 * kMaxExactPower) {
      position = p;
      return Outcome::Read;
    }
  }
  if (decimal.brief && convertible) {
    // The exact quotient of two doubles, rounded once: what exactDecimal
    // gives for these, without its range checks.
    position = p;
    // The sign goes on the integer, which is exact and keeps a zero
    // positive; the quotient and its rounding are symmetric in the sign.
    const std::int64_t sign = -static_cast<std::int64_t>(negative);
    const std::int64_t signedMantissa = (static_cast<std::int64_t>(decimal.mantissa) ^ sign) - sign;
    target = static_cast<float>(static_cast<double>(signedMantissa) / kExactPowersOfTen[-decimal.power]);
    return Outcome::Read;
  }
  if (convertible && convertDecimal(decimal, negative, target)) {
    position = p;
    return Outcome::Read;
  }
  if constexpr (mode == Mode::DroppedRows) return Outcome::Deferred;
  position = p;
  const RealConversion converted =
      convertRealValue({reinterpret_cast<const char*>(start), static_cast<std::size_t>(p - start)});
  if (converted.error != kNoError) stopReading(source, converted.error);
  target = converted.value;
  return Outcome::Read;
}

// readPlainValue out of line, for the values the straight path leaves: the
// rare way keeps its registers to itself.
template <Mode mode>
[[gnu::noinline]] Outcome readValueTheLongerWay(InputSource& source, const unsigned char*& position,
                                                const unsigned char* end, float& target) {
  return readPlainValue<mode>(source, position, end, target);
}

// One value of a row whose LF lies within the bytes read, from `position`
// on: the common form, a sign, at most eight digits with or without a point
// among them, an exponent or none, and a separator or line end after them,
// read straight away when its decimal lies within what exactDecimal takes;
// every other form (more digits, a longer exponent, what is no number) by
// readPlainValue from the value's start.  `afterLine` is just past the LF.
//   "-12.345 " -> -12.345f     "500," -> 500.0f     "3.1e+01 " -> 31.0f
template <Mode mode>
VEXLAN_ROW_STEP Outcome readRowValue(InputSource& source, const unsigned char*& position,
                                     const unsigned char* afterLine, float& target) {
  const unsigned char* const start = position;
  const bool negative = *start == '-';
  const unsigned char* const p = start + (negative || *start == '+');
  const JoinedDigits joined = joinedDigitsAt(p);
  const int integerLength = joined.integerLength;
  const bool point = joined.point;
  const DigitRun digits = joined.digits;
  const unsigned char* end = p + digits.length + point;
  int power = integerLength - digits.length;
  // Most values end right after their digits.  Otherwise an exponent must
  // follow: "E" or "D" in either case with a sign or none, or a bare sign,
  // then one to three digits.  A digit after eight of them goes the longer
  // way, as does anything else.
  if (!endsPlainValue(*end)) {
    const unsigned lower = *end | 0x20u;
    const bool letter = lower == 'e' || lower == 'd';
    end += letter;
    const bool sign = *end == '+' || *end == '-';
    const bool exponentNegative = *end == '-';
    end += sign;
    const DigitRun exponent = digitRunAt(end);
    end += exponent.length;
    const int magnitude = static_cast<int>(exponent.value);
    power += exponentNegative ? -magnitude : magnitude;
    if (!(letter || sign) || exponent.length == 0 || exponent.length > kMaxExponentDigits ||
        !endsPlainValue(*end) || static_cast<unsigned>(power + kMaxExactPower) > 2 * kMaxExactPower) {
      return readValueTheLongerWay<mode>(source, position, afterLine, target);
    }
  }
  if (digits.length == 0) return readValueTheLongerWay<mode>(source, position, afterLine, target);
  position = end;
  // Below 10^8 * 10^22, far inside the binary32 range: no stop to meet.
  if constexpr (mode == Mode::DroppedRows) return Outcome::Read;
  // The exact product or quotient of two doubles, rounded once, as
  // exactDecimal gives it; the sign on the integer keeps a zero positive,
  // and the rounding is symmetric in the sign.
  const std::int64_t sign = -static_cast<std::int64_t>(negative);
  const auto signedMantissa =
      static_cast<double>((static_cast<std::int64_t>(digits.value) ^ sign) - sign);
  target = static_cast<float>(power >= 0 ? signedMantissa * kExactPowersOfTen[power]
                                         : signedMantissa / kExactPowersOfTen[-power]);
  return Outcome::Read;
}

// Bytes from a row's start in which its line end is looked for in one go:
// every common layout fits (aligned columns of 16 characters take 33).
constexpr int kLineEndReach = 64;
static_assert(kScanSlack >= kLineEndReach, "the line-end search reads that far past the bytes read");

#if !defined(__SSE2__)
// Bit i of the result is set when byte i of `bytes` equals `c`: the exact
// zero-byte test, its eight flags gathered into eight bits.
VEXLAN_ROW_STEP std::uint64_t bytesEqual(std::uint64_t bytes, unsigned char c) {
  const std::uint64_t x = bytes ^ (0x0101010101010101u * c);
  const std::uint64_t zeros = ~(((x & 0x7F7F7F7F7F7F7F7Fu) + 0x7F7F7F7F7F7F7F7Fu) | x | 0x7F7F7F7F7F7F7F7Fu);
  return ((zeros >> 7) * 0x0102040810204080u) >> 56;
}
#endif

// Bit i is set when byte i of the 32 at `p` is an LF.
VEXLAN_ROW_STEP std::uint64_t lineFeedsOf32(const unsigned char* p) {
#if defined(__SSE2__)
  const __m128i lineFeed = _mm_set1_epi8('\n');
  const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16));
  return static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(low, lineFeed))) |
         static_cast<std::uint64_t>(
             static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(high, lineFeed))))
             << 16;
#else
  std::uint64_t found = 0;
  for (int i = 0; i < 4; ++i) found |= bytesEqual(wordAt(p + 8 * i), '\n') << (8 * i);
  return found;
#endif
}

// The offset of the first LF in the `available` bytes at `p`, looked for in
// the first kLineEndReach of them only (the second 32 only when the first
// hold none); -1 when there is none.  It depends on the row's start alone,
// not on its values, so the next row's start is known while this row's
// values are still being worked out.
//   ("1.5 2.5\n3 4\n", 12) -> 7     ("1.5 2.5", 7) -> -1
VEXLAN_ROW_STEP int lineEndWithinReach(const unsigned char* p, std::ptrdiff_t available) {
  std::uint64_t found = lineFeedsOf32(p);
  if (found == 0) found = lineFeedsOf32(p + 32) << 32;
  if (available < kLineEndReach) found &= (std::uint64_t{1} << available) - 1;
  return found != 0 ? lowestSetBit(found) : -1;
}

// The first byte from `p` on that is no blank or tab, 16 bytes at a look;
// the caller knows that one comes (the row's LF at the latest).
//   "    -1.5 ..." -> the "-"
VEXLAN_ROW_STEP const unsigned char* pastBlanks(const unsigned char* p) {
#if defined(__SSE2__)
  for (;; p += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const auto blanks = static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_or_si128(
        _mm_cmpeq_epi8(bytes, _mm_set1_epi8(' ')), _mm_cmpeq_epi8(bytes, _mm_set1_epi8('\t')))));
    if (blanks != 0xFFFF) return p + lowestSetBit(~blanks);
  }
#else
  for (;; p += 8) {
    const std::uint64_t bytes = wordAt(p);
    const std::uint64_t blanks = bytesEqual(bytes, ' ') | bytesEqual(bytes, '\t');
    if (blanks != 0xFF) return p + lowestSetBit(~blanks);
  }
#endif
}

// The row from `position` on, when its LF lies at `lineEnd` within the
// bytes read: blanks, a value, the separator (blanks, a comma, or blanks
// with one comma among them), a value, and the rest of the line through its
// LF, which `position` is moved past.  Every search stops at the LF.
template <Mode mode>
VEXLAN_ROW_STEP Outcome readRowWithinReach(InputSource& source, const unsigned char*& position,
                                           int lineEnd, float& first, float& second) {
  const unsigned char* const afterLine = position + lineEnd + 1;
  // Most rows start with their value, or always with blanks (aligned
  // columns): a test both ways predict.
  const unsigned char* p = isBlank(*position) ? pastBlanks(position) : position;
  float firstValue = 0.0f;
  Outcome outcome = readRowValue<mode>(source, p, afterLine, firstValue);
  if (outcome != Outcome::Read) return outcome;
  const bool comma = *p == ',';
  if (!comma && !isBlank(*p)) return Outcome::General;
  // Past a comma, then past the blanks; a comma after blanks joins them,
  // and the blanks after it are passed too.
  p = pastBlanks(p + 1);
  if (!comma && *p == ',') p = pastBlanks(p + 1);
  // Should the second value not be plain, the general scanner converts the
  // first again, from the same text to the same value.
  float secondValue = 0.0f;
  outcome = readRowValue<mode>(source, p, afterLine, secondValue);
  if (outcome != Outcome::Read) return outcome;
  first = firstValue;
  second = secondValue;
  position = afterLine;
  return Outcome::Read;
}

// The same for a row whose LF is not within kLineEndReach bytes of its
// start, byte by byte: a long row, or one cut by the end of the bytes read.
template <Mode mode>
[[gnu::noinline]] Outcome readRowByBytes(InputSource& source, const unsigned char*& position,
                                         const unsigned char* end, float& first, float& second) {
  const unsigned char* p = position;
  while (p < end && isBlank(*p)) ++p;
  float firstValue = 0.0f;
  Outcome outcome = readPlainValue<mode>(source, p, end, firstValue);
  if (outcome != Outcome::Read) return outcome;
  if (isBlank(*p)) {
    do ++p;
    while (p < end && isBlank(*p));
    if (p < end && *p == ',') {
      do ++p;
      while (p < end && isBlank(*p));
    }
  } else if (*p == ',') {
    do ++p;
    while (p < end && isBlank(*p));
  } else {
    return Outcome::General;
  }
  float secondValue = 0.0f;
  outcome = readPlainValue<mode>(source, p, end, secondValue);
  if (outcome != Outcome::Read) return outcome;
  // No LF comes before the end of the second value: the first LF after it
  // ends the row.
  p = static_cast<const unsigned char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
  if (p == nullptr) return Outcome::PastBytes;
  first = firstValue;
  second = secondValue;
  position = p + 1;
  return Outcome::Read;
}

template <Mode mode>
VEXLAN_ROW_STEP Outcome readRowInBuffer(InputSource& source, const unsigned char*& position,
                                        const unsigned char* end, float& first, float& second) {
  if (position >= end) return Outcome::PastBytes;
  const int lineEnd = lineEndWithinReach(position, end - position);
  if (lineEnd >= 0) return readRowWithinReach<mode>(source, position, lineEnd, first, second);
  return readRowByBytes<mode>(source, position, end, first, second);
}

// The values of a row a run has read, read again as a row on its own;
// out of line, so that the run's loop keeps its registers.
[[gnu::noinline]] void keepRowValues(InputSource& source, const unsigned char* row,
                                     const unsigned char* end, float& first, float& second) {
  readRowInBuffer<Mode::OneRow>(source, row, end, first, second);
}

}  // namespace

bool readPlainRow(InputSource& source, float& first, float& second) {
  for (;;) {
    const unsigned char* p = source.buffer + source.position;
    const Outcome outcome =
        readRowInBuffer<Mode::OneRow>(source, p, source.buffer + source.validEnd, first, second);
    if (outcome == Outcome::Read) source.position = static_cast<int>(p - source.buffer);
    if (outcome != Outcome::PastBytes) return outcome == Outcome::Read;
    if (!refillKeepingTail(source)) return false;
  }
}

// A loop of its own, outside the reader's: the cursor stays in registers
// from row to row, and the source is written back once a block.  Rows are
// taken in runs by scanDroppedRows, 64 bytes at a time; a row it does not
// take is read here on its own, and so are the next few, more the more
// often the scan takes nothing, so that a file whose every row the scan
// gives up on costs it little.  The values of the last row read are worked
// out once, when the run ends, by reading that row again on its own (the
// checks have shown it to convert without a stop); a row that the next
// block's bytes would overwrite is first copied aside.
[[gnu::noinline]] std::int64_t readDroppedRows(InputSource& source, std::int64_t count,
                                               float& first, float& second) {
  if (source.device != nullptr) return 0;
  // Rows read one by one after the scan stops at a row it does not take.
  constexpr int kFewestRowsByRow = 8;
  constexpr int kMostRowsByRow = 1024;
  int rowsByRowAfterFault = kFewestRowsByRow;
  int rowsByRow = 0;
  // The last row of an earlier block, with room behind it for the looks
  // past a row's bytes that its reading takes; a longer row has its values
  // worked out before the refill instead.
  constexpr int kKeptRowRoom = 192;
  static_assert(kKeptRowRoom % 64 == 0 && kScanSlack >= 64, "the row is kept 64 bytes at a time");
  unsigned char keptRow[kKeptRowRoom + kScanSlack] = {};
  int keptLength = 0;
  // What the scan hands on over a refill, and the bytes of the unfinished
  // row it went through, which the refill moved to the buffer's front.
  DroppedRowScanCarry carry;
  int carriedBytes = 0;
  std::int64_t done = 0;
  const unsigned char* lastRow = nullptr;
  const unsigned char* p = nullptr;
  const unsigned char* end = nullptr;
  while (done < count) {
    p = source.buffer + source.position;
    end = source.buffer + source.validEnd;
    lastRow = nullptr;
    Outcome outcome = Outcome::Read;
    float unused = 0.0f;
    while (done < count) {
      if (rowsByRow == 0) {
        const DroppedRowScan scan = scanDroppedRows(p, p + carriedBytes, end, count - done, carry);
        carriedBytes = 0;
        if (scan.rows > 0) {
          done += scan.rows;
          lastRow = scan.lastRow;
          p = scan.next;
          rowsByRowAfterFault = kFewestRowsByRow;
        } else if (scan.stoppedAtFault) {
          rowsByRowAfterFault = std::min(2 * rowsByRowAfterFault, kMostRowsByRow);
        }
        if (done == count) break;
        // At the end of the bytes read, the unfinished row moves on to the
        // next block; the row the scan stops at, and a few after it, are
        // read row by row.
        if (!scan.stoppedAtFault) {
          outcome = Outcome::PastBytes;
          break;
        }
        rowsByRow = rowsByRowAfterFault;
      }
      const unsigned char* const row = p;
      outcome = readRowInBuffer<Mode::DroppedRows>(source, p, end, unused, unused);
      if (outcome != Outcome::Read) break;
      --rowsByRow;
      lastRow = row;
      ++done;
    }
    source.position = static_cast<int>(p - source.buffer);
    if (outcome != Outcome::PastBytes) break;
    if (lastRow != nullptr) {
      const auto length = static_cast<int>(p - lastRow);
      if (length <= kKeptRowRoom) {
        copyIn64s(keptRow, lastRow, length);
        keptLength = length;
      } else {
        keepRowValues(source, lastRow, end, first, second);
        keptLength = 0;
      }
      lastRow = nullptr;
    }
    const int unfinished = source.validEnd - source.position;
    if (!refillKeepingTail(source)) break;
    // The unfinished row, now whole, goes back to the scan, which goes on
    // after the bytes it has seen of it when the last scan reached them.
    rowsByRow = 0;
    carriedBytes = carry.held ? unfinished : 0;
  }
  if (lastRow != nullptr) {
    keepRowValues(source, lastRow, end, first, second);
  } else if (keptLength > 0) {
    keepRowValues(source, keptRow, keptRow + keptLength, first, second);
  }
  return done;
}

}  // namespace vexlan
