// The rows before a window, checked 64 bytes at a time: every byte is sorted
// into its kind once (line feed, blank, comma, digit, ...), one bit a byte in
// a 64-bit word per kind, and the rules of a plain row are then worked out
// on those words for all the rows of the 64 bytes at once, with no branch
// on the bytes.  A row passes when it is certain to read as two values and
// nothing else, without a stop:
//
//   blanks, a value, blanks or a comma (with blanks around it or not), a
//   value, then a blank, a comma, a CR or the LF, and anything up to the LF;
//   a value: a sign or none, digits with at most one point among them (at
//   least one digit), then an exponent or none: "e", "E", "d" or "D" with a
//   sign or none, or a bare sign after a digit, then one or two digits, two
//   only from 00 to 19; and 15 characters at most.
//
//   "  -12.345      7.8912\r\n"   passes        "1.5e+01,-2\n"     passes
//   "1.5 2.5 notes\n"            passes        "1 2,\n"           passes
//   "1.5\n"  "\n"  ",1 2\n"  "1,,2\n"  "1 2*3\n"  "1e25 2\n"  "1.2.3 4\n"
//   "12345678901234567 1\n"  "'a' 1\n"        do not
//
// Such a value cannot stop the read: it has at most 15 digits and a power
// of ten of at most 19, far inside the binary32 range.  Whatever the rules
// here do not take, or take only sometimes, is left to the row-by-row
// shortcut and the general scanner, which read it exactly; a row given up
// here is never a wrong row, only a slower one.
//
// Every rule looks only backwards: the bit of a byte depends on that byte
// and those before it, through shifts towards higher bits and additions,
// whose carries run the same way.  So a row's verdict is settled by the
// bytes up to its own LF, a fault is marked at or before the LF of the row
// it spoils, and what lies past the bytes read changes nothing before them.
// The last bits of each 64 go into the next 64 through the shifts' and
// additions' carries.
//
// The additions find a row's parts, on a run of ones:
//   marks + run   -> the carry of each mark runs through the ones after it
//                    and lands on the first zero: "the next byte that is no
//                    part of the run", for every mark at once.
//
// This file holds the rules; dropped_row_scan.cpp (SSE2, every x86-64
// processor), dropped_row_scan_avx2.cpp (AVX2),
// dropped_row_scan_avx512.cpp (AVX-512, eight 64s at once) and
// dropped_row_scan_portable.cpp (plain C++ on every processor, NEON on
// aarch64) include it, each with its own way of sorting the bytes, and
// everything here stays local to the unit that includes it.  The word
// operations come in two kinds too: X86Words with the x86-64 carry
// instruction, PortableWords in plain C++; both give the same bits.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "textio/dropped_row_scan.h"

namespace vexlan {
namespace {

// The kinds of the 64 bytes at a place, bit i for byte i; a Word of several
// 64-bit words holds those of as many 64s in a row, the first in its lowest.
template <class Word>
struct ByteKindsOf {
  Word lineFeed{};
  Word blank{};  // blank or tab
  Word comma{};
  Word carriageReturn{};
  Word digit{};
  Word point{};
  Word sign{};
  Word letter{};     // an exponent letter: e, E, d, D
  Word lowDigit{};   // 0 or 1, the first of a two-digit exponent
};
using ByteKinds = ByteKindsOf<std::uint64_t>;

// The kinds of the 64 bytes at `p`, sorted `Bytes::kWidth` bytes at a
// look: Bytes::Vector holds that many bytes, equal() marks the bytes equal
// to a character (all ones) and the others (zero), mask() takes the marks
// as bits, either() and withBits() are "or" on marks and on bytes.  A form
// with a way of its own for all 64 bytes at once gives Bytes::kinds(p).
template <class Bytes>
[[gnu::always_inline]] inline ByteKinds kindsOf(const unsigned char* p) {
  if constexpr (requires { Bytes::kinds(p); }) {
    return Bytes::kinds(p);
  } else {
    ByteKinds kinds;
    for (int part = 0; part < 64 / Bytes::kWidth; ++part) {
      const typename Bytes::Vector bytes = Bytes::load(p + Bytes::kWidth * part);
      const int at = Bytes::kWidth * part;
      kinds.lineFeed |= Bytes::mask(Bytes::equal(bytes, '\n')) << at;
      kinds.blank |= Bytes::mask(Bytes::either(Bytes::equal(bytes, ' '), Bytes::equal(bytes, '\t'))) << at;
      kinds.comma |= Bytes::mask(Bytes::equal(bytes, ',')) << at;
      kinds.carriageReturn |= Bytes::mask(Bytes::equal(bytes, '\r')) << at;
      kinds.digit |= Bytes::mask(Bytes::digits(bytes)) << at;
      kinds.point |= Bytes::mask(Bytes::equal(bytes, '.')) << at;
      kinds.sign |= Bytes::mask(Bytes::either(Bytes::equal(bytes, '+'), Bytes::equal(bytes, '-'))) << at;
      // d, e, D and E, and no other byte, become e with the bits 0x21 set.
      kinds.letter |= Bytes::mask(Bytes::equal(Bytes::withBits(bytes, 0x21), 'e')) << at;
      // 0 and 1, and no other byte, become 1 with the bit 0x01 set.
      kinds.lowDigit |= Bytes::mask(Bytes::equal(Bytes::withBits(bytes, 0x01), '1')) << at;
    }
    return kinds;
  }
}

// `x` moved `k` bits up, the top bits of the 64 before it coming in below.
template <int k>
[[gnu::always_inline]] inline std::uint64_t up(std::uint64_t x, std::uint64_t before) {
  return (x << k) | (before >> (64 - k));
}

// The word operations of the rules: addCarrying(a, b, carry) is a + b with
// the carry out of the 64 before, keeping the carry for the next;
// bitsSet(x) the number of set bits; highestBit(x) the place of the
// highest set bit of a non-zero x.
struct PortableWords {
  [[gnu::always_inline]] static std::uint64_t addCarrying(std::uint64_t a, std::uint64_t b, unsigned char& carry) {
    const std::uint64_t partial = a + b;
    const std::uint64_t sum = partial + carry;
    // At most one of the two additions wraps, and a wrap leaves a smaller sum.
    carry = static_cast<unsigned char>((partial < a) | (sum < partial));
    return sum;
  }
  [[gnu::always_inline]] static int bitsSet(std::uint64_t x) { return std::popcount(x); }
  [[gnu::always_inline]] static int highestBit(std::uint64_t x) { return 63 - std::countl_zero(x); }
};

#if defined(__x86_64__)
struct X86Words {
  [[gnu::always_inline]] static std::uint64_t addCarrying(std::uint64_t a, std::uint64_t b, unsigned char& carry) {
    unsigned long long sum;
    carry = _addcarry_u64(carry, a, b, &sum);
    return sum;
  }
  // Without the popcnt instruction, which not every x86-64 processor has.
  [[gnu::always_inline]] static int bitsSet(std::uint64_t x) {
    x -= (x >> 1) & 0x5555555555555555u;
    x = (x & 0x3333333333333333u) + ((x >> 2) & 0x3333333333333333u);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Fu;
    return static_cast<int>((x * 0x0101010101010101u) >> 56);
  }
  [[gnu::always_inline]] static int highestBit(std::uint64_t x) { return 63 - __builtin_clzll(x); }
};
using NativeWords = X86Words;
#else
using NativeWords = PortableWords;
#endif

// What one 64 hands to the next: the words shifted up and the carries.  (A
// Word of several 64s hands on its last, and its Carry may be one of its
// own; the unit that includes this file gives up() for them, declared
// before the include, and a Words whose addCarrying() takes them.)
template <class Word, class Carry = unsigned char>
struct CarriedOf {
  Word value{}, digit{}, point{}, letter{}, lowDigit{}, leadingSign{};
  Word exponentStart{}, firstExponentDigit{}, secondExponentDigit{};
  Word lineFeed{}, firstValue{}, comma{};
  Word run2{}, run4{}, run8{};
  Carry firstValueCarry{}, secondValueCarry{}, secondEndCarry{};
  Carry restCarry{}, commaCarry{}, pointCarry{};
};
using Carried = CarriedOf<std::uint64_t>;

// The faults among the 64 bytes of `k`, a bit set at or before the LF of
// each row a fault spoils; `c` carries the rules from the 64 before.
template <class Words, class Word, class Carry>
[[gnu::always_inline]] inline Word faultsOf(const ByteKindsOf<Word>& k, CarriedOf<Word, Carry>& c) {
  const Word value = k.digit | k.point | k.sign | k.letter;
  const Word other = ~(k.lineFeed | k.blank | k.comma | k.carriageReturn | value);
  const Word valueBefore = up<1>(value, c.value);
  const Word valueStart = value & ~valueBefore;
  // The values of each line, found from its start: the first value is the
  // first start after the line feed (the scan begins at a line's start),
  // the second the next start after that; a line feed found instead means
  // a line with fewer than two values.
  const Word notMark = ~(valueStart | k.lineFeed);
  const Word firstValue =
      Words::addCarrying(up<1>(k.lineFeed, c.lineFeed), notMark, c.firstValueCarry) & ~notMark;
  const Word secondValue =
      Words::addCarrying(up<1>(firstValue, c.firstValue), notMark, c.secondValueCarry) & ~notMark;
  // The byte after the second value, and from there to the line feed the
  // rest of the line, which is skipped unread.
  const Word secondEnd = Words::addCarrying(value, secondValue, c.secondEndCarry) & ~value;
  const Word rest = ~k.lineFeed & ~Words::addCarrying(~k.lineFeed, secondEnd, c.restCarry);
  const Word pastSecondEnd = rest & ~secondEnd;
  // A comma must be followed, blanks apart, by the second value.
  const Word comma = k.comma & ~rest;
  const Word notCommaOrMark = notMark & ~k.comma;
  const Word afterComma =
      Words::addCarrying(up<1>(comma, c.comma), notCommaOrMark, c.commaCarry) & ~notCommaOrMark;

  // The form of every value.
  const Word digitBefore = up<1>(k.digit, c.digit);
  const Word letterBefore = up<1>(k.letter, c.letter);
  const Word pointBefore = up<1>(k.point, c.point);
  const Word innerSign = k.sign & ~valueStart;
  const Word leadingSign = k.sign & valueStart;
  Word form = (valueStart & k.letter)                        // "e5"
                       | (innerSign & ~(letterBefore | digitBefore))  // "+-1", "1.-5"
                       | (k.letter & ~(digitBefore | pointBefore))    // "-e5"
                       | (up<1>(leadingSign, c.leadingSign) & ~(k.digit | k.point));  // "-", "+e"
  // A point needs a digit beside it ("." "+.e5"), and no second point may
  // follow it with only digits between ("1.2.3", "1..2").
  form |= pointBefore & ~k.digit & ~up<2>(k.digit, c.digit);
  form |= Words::addCarrying(pointBefore, k.digit, c.pointCarry) & k.point;
  // The exponent: its letter, its sign, or a bare sign after a digit, then
  // one or two digits that end the value; two only from 00 to 19.
  const Word exponentStart = k.letter | (k.sign & letterBefore) | (innerSign & digitBefore);
  const Word firstExponentDigit = up<1>(exponentStart, c.exponentStart) & ~exponentStart;
  const Word secondPlace = up<1>(firstExponentDigit, c.firstExponentDigit);
  const Word secondExponentDigit = secondPlace & k.digit;
  form |= (firstExponentDigit & ~k.digit) | (secondPlace & value & ~k.digit) |
          (up<1>(secondExponentDigit, c.secondExponentDigit) & value) |
          (secondExponentDigit & ~up<1>(k.lowDigit, c.lowDigit));
  // 16 value characters in a row: the 16th is marked.
  const Word run2 = value & valueBefore;
  const Word run4 = run2 & up<2>(run2, c.run2);
  const Word run8 = run4 & up<4>(run4, c.run4);
  form |= run8 & up<8>(run8, c.run8);

  c.value = value, c.digit = k.digit, c.point = k.point, c.letter = k.letter;
  c.lowDigit = k.lowDigit, c.leadingSign = leadingSign, c.exponentStart = exponentStart;
  c.firstExponentDigit = firstExponentDigit, c.secondExponentDigit = secondExponentDigit;
  c.lineFeed = k.lineFeed, c.firstValue = firstValue, c.comma = comma;
  c.run2 = run2, c.run4 = run4, c.run8 = run8;

  return ((firstValue | secondValue) & k.lineFeed)       // fewer than two values
         | (afterComma & ~secondValue)                     // ",1 2", "1,,2", "1, \n"
         | ((other | k.carriageReturn) & ~rest)            // "1;2", "1\r2"
         | (secondEnd & ~(k.blank | k.comma | k.carriageReturn | k.lineFeed))  // "1 2*3"
         | (form & ~pastSecondEnd);
}

// The rules' state before the first row of a scan.
inline Carried atRowStart() {
  Carried carried;
  carried.lineFeed = std::uint64_t{1} << 63;  // the line feed before the first row
  return carried;
}

// The rows of the 64 bytes at `base`, of which the kinds gave the line
// feeds `lineFeed` and the rules `faults`, added to `scan`: those whose line
// feed comes before `end` and the first fault, and no more than `limit` in
// all.  True when the scan ends there.
template <class Words>
[[gnu::always_inline]] inline bool takeRows(DroppedRowScan& scan, const unsigned char* base,
                                            const unsigned char* end, std::uint64_t lineFeed,
                                            std::uint64_t faults, std::int64_t limit) {
  const std::ptrdiff_t left = end - base;
  const std::uint64_t readBytes = left >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << left) - 1;
  const std::uint64_t faultsRead = faults & readBytes;
  std::uint64_t lineFeeds = lineFeed & readBytes;
  if (faultsRead != 0) lineFeeds &= (faultsRead & (~faultsRead + 1)) - 1;
  int found = Words::bitsSet(lineFeeds);
  const bool atLimit = found >= limit - scan.rows;
  for (; found > limit - scan.rows; --found) lineFeeds &= ~(std::uint64_t{1} << Words::highestBit(lineFeeds));
  if (lineFeeds != 0) {
    const int last = Words::highestBit(lineFeeds);
    const std::uint64_t before = lineFeeds & ~(std::uint64_t{1} << last);
    scan.lastRow = before != 0 ? base + Words::highestBit(before) + 1 : scan.next;
    scan.next = base + last + 1;
    scan.rows += found;
  }
  if (atLimit) return true;
  if (faultsRead != 0) {
    scan.stoppedAtFault = true;
    return true;
  }
  return false;
}

// The scan of scanDroppedRows, the bytes sorted with `Bytes`.
template <class Bytes, class Words = NativeWords>
[[gnu::always_inline]] inline DroppedRowScan scanWith(const unsigned char* p, const unsigned char* end,
                                                     std::int64_t limit) {
  DroppedRowScan scan{0, p, nullptr, false};
  Carried carried = atRowStart();
  for (const unsigned char* base = p; base < end; base += 64) {
    const ByteKinds kinds = kindsOf<Bytes>(base);
    if (takeRows<Words>(scan, base, end, kinds.lineFeed, faultsOf<Words>(kinds, carried), limit)) break;
  }
  return scan;
}

// The words of the 64-byte steps from `p` on, the first at a line's start,
// as scanWith works them out, for the comparison of the forms.
template <class Bytes, class Words = NativeWords>
inline void masksWith(const unsigned char* p, std::size_t steps, DroppedRowMasks* masks) {
  Carried carried = atRowStart();
  for (std::size_t step = 0; step < steps; ++step, p += 64) {
    const ByteKinds k = kindsOf<Bytes>(p);
    const std::uint64_t faults = faultsOf<Words>(k, carried);
    masks[step] = {k.lineFeed, k.blank, k.comma, k.carriageReturn, k.digit, k.point,
                   k.sign,     k.letter, k.lowDigit, faults};
  }
}

}  // namespace
}  // namespace vexlan
