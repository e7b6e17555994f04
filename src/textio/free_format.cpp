// Free-format values: the scanner behind typed numbers and data-file rows.
//
//   "1.5 2.5"    -> 1.5, 2.5        "1.5,,"   -> 1.5, (second unchanged)
//   "3*2.5"      -> 2.5, 2.5, 2.5   "2* 5"    -> two null values
//   "1 , 2"      -> 1, 2            "1 ,,2"   -> 1, null, 2
//   "5/ junk"    -> 5, then nothing more of the statement
//   "1.5" "2.5 3.5" (two lines) -> 1.5, 2.5; the next statement starts below
//
// A null value leaves its target as it was.  The line end counts as a blank
// separator, so a statement that needs more values goes on to the next line.
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "textio/textio_internal.h"

namespace vexlan {
namespace {

// Characters of one value the buffer can hold.
constexpr int kMaxValueLength = 256;

enum class Separator : unsigned char { Comma, Blank, Slash };

enum CharacterClass : unsigned char {
  kValueCharacter, kBlank, kComma, kSlash, kAsterisk, kLineEnd, kApostrophe, kLeftParenthesis,
};

constexpr auto kCharacterClasses = [] {
  std::array<CharacterClass, 256> classes{};
  classes[' '] = classes['\t'] = kBlank;
  classes[','] = kComma;
  classes['/'] = kSlash;
  classes['*'] = kAsterisk;
  classes['\r'] = classes['\n'] = kLineEnd;
  classes['\''] = kApostrophe;
  classes['('] = kLeftParenthesis;
  return classes;
}();

enum class TargetKind { Real, Integer };

// The state of one read statement; nothing of it outlives the statement.
struct ValueScanner {
  ValueScanner(InputSource& from, TargetKind targetKind) : source(from), kind(targetKind) {}

  InputSource& source;
  TargetKind kind;
  Separator previous = Separator::Comma;
  std::int32_t repeatCount = 0;
  bool lineEndEndedValue = false;
  int length = 0;
  char value[kMaxValueLength];  // filled up to length only

  std::string_view text() const { return {value, static_cast<std::size_t>(length)}; }
};

[[noreturn]] void stopScanning(ValueScanner& scanner, ErrorNumber number) {
  // A typed line that ends in the end-of-file character ends the input
  // before any of its characters counts.
  finishKeyboardLine(scanner.source);
  stopReading(scanner.source, number);
}

void skipThroughLineFeed(InputSource& source) {
  while (nextSourceCharacter(source) != '\n') {
  }
}

// A quoted text or a parenthesised pair: read to its end, then refused,
// since every target of this program is a number.
[[noreturn]] void refuseTextItem(ValueScanner& scanner, int closing) {
  while (nextSourceCharacter(scanner.source) != closing) {
  }
  stopScanning(scanner, ErrorNumber::NotANumber);
}

// Collects the characters of the next value position.  False for a null
// value.  Sets the separator that ended it.
bool collectValue(ValueScanner& scanner) {
  scanner.length = 0;
  scanner.lineEndEndedValue = false;
  for (;;) {
    const int character = nextSourceCharacter(scanner.source);
    switch (kCharacterClasses[static_cast<unsigned char>(character)]) {
      case kValueCharacter:
        break;
      case kLineEnd:
        if (character == '\r') skipThroughLineFeed(scanner.source);
        if (scanner.length == 0 && scanner.repeatCount == 0) continue;  // on to the next line
        scanner.previous = Separator::Blank;
        scanner.lineEndEndedValue = true;
        return scanner.length > 0;
      case kBlank:
        if (scanner.length == 0 && scanner.repeatCount == 0) continue;
        scanner.previous = Separator::Blank;
        return scanner.length > 0;
      case kComma:
        if (scanner.length == 0 && scanner.previous == Separator::Blank && scanner.repeatCount == 0) {
          scanner.previous = Separator::Comma;  // "1 , 2": the comma joins the blank
          continue;
        }
        scanner.previous = Separator::Comma;
        return scanner.length > 0;
      case kSlash:
        scanner.previous = Separator::Slash;
        return scanner.length > 0;
      case kAsterisk: {
        if (scanner.repeatCount > 0) stopScanning(scanner, ErrorNumber::MultipleRepeat);
        const IntegerConversion factor = convertIntegerValue(scanner.text());
        if (factor.error != kNoError) stopScanning(scanner, factor.error);
        if (factor.value < 1) stopScanning(scanner, ErrorNumber::RepeatNotPositive);
        scanner.repeatCount = factor.value - 1;
        scanner.length = 0;
        continue;
      }
      case kApostrophe:
        if (scanner.length == 0) refuseTextItem(scanner, '\'');
        break;
      case kLeftParenthesis:
        if (scanner.length == 0) refuseTextItem(scanner, ')');
        break;
    }
    if (scanner.length == kMaxValueLength) {
      // A value longer than the buffer cannot be a number of either kind.
      stopScanning(scanner, scanner.kind == TargetKind::Real ? ErrorNumber::InvalidReal
                                                             : ErrorNumber::InvalidInteger);
    }
    scanner.value[scanner.length++] = static_cast<char>(character);
  }
}

// One read statement of `count` binary32 targets.
void readRealStatement(InputSource& source, float* const* targets, int count) {
  ValueScanner scanner{source, TargetKind::Real};
  bool lastWasNull = true;
  float lastValue = 0.0f;
  beginReadStatement(source);
  for (int i = 0; i < count; ++i) {
    if (scanner.repeatCount > 0) {
      --scanner.repeatCount;
      if (!lastWasNull) *targets[i] = lastValue;
      continue;
    }
    if (scanner.previous == Separator::Slash) break;
    lastWasNull = !collectValue(scanner);
    if (lastWasNull) continue;
    const RealConversion converted = convertRealValue(scanner.text());
    if (converted.error != kNoError) stopScanning(scanner, converted.error);
    lastValue = converted.value;
    *targets[i] = lastValue;
  }
  endReadStatement(source, scanner.lineEndEndedValue);
}

// Digits a plain decimal may have for the shortcut: well within 2^53.
constexpr int kMaxPlainDigits = 15;

bool startsValue(unsigned char c) { return kCharacterClasses[c] == kValueCharacter; }
// Characters the scanner appends to a value once it has begun.
bool continuesValue(unsigned char c) {
  const CharacterClass k = kCharacterClasses[c];
  return k == kValueCharacter || k == kApostrophe || k == kLeftParenthesis;
}
unsigned digitOf(unsigned char c) { return static_cast<unsigned>(c - '0'); }

// A run of decimal digits and its value.
struct DigitRun {
  int length;
  std::uint64_t value;
};

// The run of at most eight digits at `p`, read as eight bytes at once (the
// first character in the lowest byte); length 8 means the run may go on.
// Bytes after a non-digit do not count, whatever they hold.
DigitRun digitRunAt(const unsigned char* p) {
  std::uint64_t bytes;
  std::memcpy(&bytes, p, sizeof bytes);
  const std::uint64_t values = bytes - 0x3030303030303030u;
  // A byte's high bit is set when it is below '0' (borrows only run towards
  // later bytes) or above '9' (adding 0x76 overflows past 0x7F).
  const std::uint64_t nonDigits = (values | (values + 0x7676767676767676u)) & 0x8080808080808080u;
  const int length = nonDigits == 0 ? 8 : std::countr_zero(nonDigits) / 8;
  if (length == 0) return {0, 0};
  // Leading zeros in place of the bytes after the run, then the digits
  // combined pairwise: 2, 4, then 8 at a time.
  std::uint64_t v = values << (8 * (8 - length));
  v = (v * 10 + (v >> 8)) & 0x00FF00FF00FF00FFu;
  v = (v * 100 + (v >> 16)) & 0x0000FFFF0000FFFFu;
  v = (v * 10000 + (v >> 32)) & 0xFFFFFFFFu;
  return {length, v};
}

constexpr std::uint64_t kPowersOfTenInteger[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};

// One value of a plain row, from `p` on: false when it does not end within
// the buffer, ends in a repeat factor, or is longer than the value buffer.
// A short decimal with an exponent in the exact range ("-12.345", "4.5e-01",
// "1.5-3") is converted on the spot; any other text goes through the general
// conversion.
bool readPlainValue(InputSource& source, const unsigned char*& position, const unsigned char* end,
                    float& target) {
  const unsigned char* const start = position;
  const unsigned char* p = position;  // kept in a register, stored once
  if (p == end || !startsValue(*p)) return false;
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  std::uint64_t mantissa = 0;
  int digits = 0;
  int power = 0;
  bool point = false;
  // Digits before and after the point, eight bytes at a time; a run of
  // eight or more is left to the loop below.
  bool digitsRead = false;
  const DigitRun integerPart = digitRunAt(p);
  if (integerPart.length < 8) {
    const unsigned char* q = p + integerPart.length;
    DigitRun fractionPart{0, 0};
    if (*q == '.') fractionPart = digitRunAt(q + 1);
    if (fractionPart.length < 8) {
      mantissa = integerPart.value * kPowersOfTenInteger[fractionPart.length] + fractionPart.value;
      digits = integerPart.length + fractionPart.length;
      power = -fractionPart.length;
      point = *q == '.';
      p = point ? q + 1 + fractionPart.length : q;
      digitsRead = true;
    }
  }
  if (p > end) return false;  // the digits ran past the bytes read
  for (; !digitsRead && p < end; ++p) {
    const unsigned digit = digitOf(*p);
    if (digit < 10) {
      mantissa = mantissa * 10 + digit;
      ++digits;
      power -= point;
    } else if (*p == '.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  bool plain = digits >= 1 && digits <= kMaxPlainDigits;
  if (plain && p < end) {
    // An exponent: a letter with an optional sign, or a sign, then digits.
    const unsigned char* q = p;
    const bool letter = *q == 'E' || *q == 'e' || *q == 'D' || *q == 'd';
    if (letter) ++q;
    bool exponentNegative = false;
    if (q < end && (*q == '+' || *q == '-')) exponentNegative = *q++ == '-';
    if (q != p) {
      int exponent = 0;
      const unsigned char* const exponentDigits = q;
      while (q < end && digitOf(*q) < 10 && q - exponentDigits < 3) {
        exponent = exponent * 10 + static_cast<int>(digitOf(*q++));
      }
      plain = q > exponentDigits;
      power += exponentNegative ? -exponent : exponent;
      p = q;
    }
  }
  while (p < end && continuesValue(*p)) {
    plain = false;
    ++p;
  }
  if (p == end || *p == '*' || p - start > kMaxValueLength) return false;
  position = p;
  if (plain && power >= -kMaxExactPower && power <= kMaxExactPower) {
    const float magnitude = static_cast<float>(exactDecimal(mantissa, power));
    target = magnitude == 0.0f ? 0.0f : negative ? -magnitude : magnitude;
    return true;
  }
  const RealConversion converted =
      convertRealValue({reinterpret_cast<const char*>(start), static_cast<std::size_t>(p - start)});
  if (converted.error != kNoError) stopReading(source, converted.error);
  target = converted.value;
  return true;
}

// The common data row, "value blanks-or-comma value" and its line end, read
// straight out of the file's buffer.  Anything else (null values, repeat
// factors, slashes, quotes, lines running past the buffer, over-long values)
// is left for the general scanner, which then reads the row from its start;
// both give the same result.  Nothing is stored before the row is known to
// be plain, except what a stop ends anyway.
bool readPlainRow(InputSource& source, float& first, float& second) {
  const unsigned char* p = source.buffer + source.position;
  const unsigned char* const end = source.buffer + source.validEnd;
  const auto skipBlanks = [&] {
    while (p < end && kCharacterClasses[*p] == kBlank) ++p;
  };

  skipBlanks();
  float firstValue = 0.0f;
  if (!readPlainValue(source, p, end, firstValue)) return false;
  // The separator: blanks, a comma, or blanks with one comma among them.
  if (kCharacterClasses[*p] == kBlank) {
    skipBlanks();
    if (p < end && *p == ',') {
      ++p;
      skipBlanks();
    }
  } else if (*p == ',') {
    ++p;
    skipBlanks();
  } else {
    return false;
  }
  // Should the second value not be plain, the general scanner converts the
  // first again, from the same text to the same value.
  float secondValue = 0.0f;
  if (!readPlainValue(source, p, end, secondValue)) return false;
  // The rest of the line, through its LF, which must be in the buffer.
  if (*p != '\n') {
    p = static_cast<const unsigned char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
    if (p == nullptr) return false;
  }
  first = firstValue;
  second = secondValue;
  source.position = static_cast<int>(p + 1 - source.buffer);
  return true;
}

}  // namespace

void readRowPair(InputSource& source, float& first, float& second) {
  if (!source.isKeyboard && readPlainRow(source, first, second)) return;
  float* const targets[] = {&first, &second};
  readRealStatement(source, targets, 2);
}

void readRealValue(float& target) {
  InputSource& source = keyboardSource();
  float* const targets[] = {&target};
  readOrStop(source, [&] { readRealStatement(source, targets, 1); });
}

void readRowPair(float& first, float& second) {
  InputSource& source = dataFileSource();
  readOrStop(source, [&] { readRowPair(source, first, second); });
}

void readIntegerValue(std::int32_t& target) {
  InputSource& source = keyboardSource();
  readOrStop(source, [&] {
    ValueScanner scanner{source, TargetKind::Integer};
    beginReadStatement(source);
    if (collectValue(scanner)) {
      const IntegerConversion converted = convertIntegerValue(scanner.text());
      if (converted.error != kNoError) stopScanning(scanner, converted.error);
      target = converted.value;
    }
    endReadStatement(source, scanner.lineEndEndedValue);
  });
}

}  // namespace vexlan
