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
#include <cstdint>
#include <cstring>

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

// Powers of ten that are exact doubles.  A decimal of at most
// kMaxPlainDigits digits (below 2^53) multiplied or divided by one of them is
// rounded once, correctly: the very operation the general conversion uses
// for such a value, so both give the same bits.
constexpr double kPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                   1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                   1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int kMaxExactPower = 22;
constexpr int kMaxPlainDigits = 15;

bool startsValue(unsigned char c) { return kCharacterClasses[c] == kValueCharacter; }
// Characters the scanner appends to a value once it has begun.
bool continuesValue(unsigned char c) {
  const CharacterClass k = kCharacterClasses[c];
  return k == kValueCharacter || k == kApostrophe || k == kLeftParenthesis;
}
unsigned digitOf(unsigned char c) { return static_cast<unsigned>(c - '0'); }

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
  for (; p < end; ++p) {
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
    const double exact = static_cast<double>(mantissa);
    const float magnitude = static_cast<float>(power >= 0 ? exact * kPowersOfTen[power]
                                                          : exact / kPowersOfTen[-power]);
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

void readRealValue(float& target) {
  float* const targets[] = {&target};
  readRealStatement(keyboardSource(), targets, 1);
}

void readRowPair(float& first, float& second) {
  InputSource& source = dataFileSource();
  if (!source.isKeyboard && readPlainRow(source, first, second)) return;
  float* const targets[] = {&first, &second};
  readRealStatement(source, targets, 2);
}

void readIntegerValue(std::int32_t& target) {
  InputSource& source = keyboardSource();
  ValueScanner scanner{source, TargetKind::Integer};
  beginReadStatement(source);
  if (collectValue(scanner)) {
    const IntegerConversion converted = convertIntegerValue(scanner.text());
    if (converted.error != kNoError) stopScanning(scanner, converted.error);
    target = converted.value;
  }
  endReadStatement(source, scanner.lineEndEndedValue);
}

}  // namespace vexlan
