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
#include <string_view>

#include "textio/textio_internal.h"

namespace vexlan {
namespace {

enum class Separator : unsigned char { Comma, Blank, Slash };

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
  finishLineBeforeStop(scanner.source);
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

}  // namespace

void readRowPair(InputSource& source, float& first, float& second) {
  if (source.device == nullptr && readPlainRow(source, first, second)) return;
  float* const targets[] = {&first, &second};
  readRealStatement(source, targets, 2);
}

void readRealValues(InputSource& source, float* const* targets, int count) {
  readRealStatement(source, targets, count);
}

void readIntegerStatement(InputSource& source, std::int32_t& target) {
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
