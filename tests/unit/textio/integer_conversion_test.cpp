// Integer values and repeat factors: sign, decimal digits, the radix form,
// the 32-bit range without -2147483648, and the stops in their order.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "textio/textio.h"

namespace vexlan {
namespace {

// Checks convertIntegerValue through tables of texts, each paired with the value it must give or
// the error it must stop with. Every test builds a local array of cases and hands its two ends to
// expectCases, which converts each text and compares the outcome. Rows that succeed are written as
// text and value, while rows that stop are built by fails. The tests share no state, so a row can
// be added to a table without touching the others.
struct IntegerCase {
  std::string text;
  std::int32_t value;
  ErrorNumber error = kNoError;
};

// The value 0 only fills the field: expectCases compares no value once an error is expected.
IntegerCase fails(std::string text, ErrorNumber error) { return {std::move(text), 0, error}; }

// Takes a half-open range, `end` being one past the last case. The EXPECT checks do not abort, so
// one run reports every wrong row, each named by its quoted text.
void expectCases(const IntegerCase* begin, const IntegerCase* end) {
  for (const IntegerCase* c = begin; c != end; ++c) {
    const IntegerConversion result = convertIntegerValue(c->text);
    EXPECT_EQ(result.error, c->error) << '"' << c->text << '"';
    // The value counts only when both sides report success; a wrong error has already failed above
    // and needs no second message.
    if (c->error == kNoError && result.error == kNoError) {
      EXPECT_EQ(result.value, c->value) << '"' << c->text << '"';
    }
  }
}

// A text without digits, even a lone sign, reads as 0. Leading zeros are free however many there
// are, so a limit on the text's length would break the 26-digit row for 123.
TEST(IntegerConversionTest, DecimalValues) {
  const IntegerCase cases[] = {
      {"", 0},         {"+", 0},     {"-", 0},   {"0", 0},     {"-0", 0},
      {"7", 7},        {"+42", 42},  {"-42", -42},
      {"00000000000000000000000123", 123},
      {"2147483647", 2147483647},    {"-2147483647", -2147483647},
      {"+02147483647", 2147483647},
  };
  expectCases(std::begin(cases), std::end(cases));
}

// With nothing before the "#" the radix is 16, so "#FA" gives 15 * 16 + 10 = 250. Letters of
// either case count from 10 up to 35: "36#zz" is 35 * 36 + 35 = 1295. The sign stands before the
// radix, and no digits after the "#" mean 0.
TEST(IntegerConversionTest, RadixValues) {
  const IntegerCase cases[] = {
      {"16#FA", 250},  {"16#fa", 250},  {"#FA", 250},   {"-#fA", -250},  {"+16#FA", 250},
      {"2#101", 5},    {"8#777", 511},  {"10#99", 99},  {"36#zz", 1295}, {"36#ZZ", 1295},
      {"02#11", 3},    {"16#", 0},      {"#", 0},       {"-2#", 0},
      {"16#7FFFFFFF", 2147483647},      {"-16#7fffffff", -2147483647},
      {"2#1111111111111111111111111111111", 2147483647},
      {"36#zik0zj", 2147483647},
      {"16#00000000000000000001", 1},
  };
  expectCases(std::begin(cases), std::end(cases));
}

// Letters pass the character check because they may be digits, which is why "1x#2#3" stops at its
// second "#" but "1.#2#3" at its point. The row with a zero byte passes its length, since a plain
// literal would end at that byte and read as a valid 1.
TEST(IntegerConversionTest, MalformedTextsStop) {
  const IntegerCase cases[] = {
      fails("12.5", ErrorNumber::InvalidInteger),
      fails("250.0", ErrorNumber::InvalidInteger),
      fails("1e5", ErrorNumber::InvalidInteger),
      fails("abc", ErrorNumber::InvalidInteger),
      fails("--1", ErrorNumber::InvalidInteger),
      fails("1-", ErrorNumber::InvalidInteger),
      fails("1+1", ErrorNumber::InvalidInteger),
      fails("FA", ErrorNumber::InvalidInteger),
      fails("2#102", ErrorNumber::InvalidInteger),   // digit not below the radix
      fails("16#FG", ErrorNumber::InvalidInteger),
      fails("10#A", ErrorNumber::InvalidInteger),
      fails("16#-1", ErrorNumber::InvalidInteger),
      fails("16#1.5", ErrorNumber::InvalidInteger),
      fails("1x#5", ErrorNumber::InvalidInteger),    // the radix is decimal digits
      fails("A#5", ErrorNumber::InvalidInteger),
      fails("1#2#3", ErrorNumber::MultipleRadix),
      fails("##", ErrorNumber::MultipleRadix),
      fails("16#F#", ErrorNumber::MultipleRadix),
      fails("1#0", ErrorNumber::IllegalRadix),
      fails("0#0", ErrorNumber::IllegalRadix),
      fails("37#1", ErrorNumber::IllegalRadix),
      fails("-37#1", ErrorNumber::IllegalRadix),
      fails("99999999999999999999#1", ErrorNumber::IllegalRadix),
      // Characters first, then a second "#", then the radix, then the digits.
      fails("1.#2#3", ErrorNumber::InvalidInteger),
      fails("37#1#2", ErrorNumber::MultipleRadix),
      fails("16#G#1", ErrorNumber::MultipleRadix),
      fails("1x#2#3", ErrorNumber::MultipleRadix),
      fails("37#G", ErrorNumber::IllegalRadix),
      fails("1x#99", ErrorNumber::InvalidInteger),
      // Any fault of the text comes before the overflow of its digits.
      fails("99999999999x", ErrorNumber::InvalidInteger),
      fails("16#FFFFFFFFFFFF#", ErrorNumber::MultipleRadix),
      fails("1\xe9", ErrorNumber::InvalidInteger),
      fails(std::string("1\0", 2), ErrorNumber::InvalidInteger),
  };
  expectCases(std::begin(cases), std::end(cases));
}

// The limit applies to the magnitude before the sign, so -2147483648 stops too, as does
// 16#80000000, which is 8 * 16^7 = 2147483648. The longest rows exceed even 64 bits, so an
// accumulator that wrapped around instead of stopping could miss them.
TEST(IntegerConversionTest, MagnitudesBeyondThirtyOneBitsOverflow) {
  const IntegerCase cases[] = {
      fails("2147483648", ErrorNumber::IntegerOverflow),
      fails("-2147483648", ErrorNumber::IntegerOverflow),
      fails("99999999999", ErrorNumber::IntegerOverflow),
      fails("-99999999999999999999999999999999", ErrorNumber::IntegerOverflow),
      fails("16#80000000", ErrorNumber::IntegerOverflow),
      fails("-16#80000000", ErrorNumber::IntegerOverflow),
      fails("36#zzzzzzzzzzzzzzzzzzzzzzzzz", ErrorNumber::IntegerOverflow),
      fails("2#10000000000000000000000000000000", ErrorNumber::IntegerOverflow),
  };
  expectCases(std::begin(cases), std::end(cases));
}

}  // namespace
}  // namespace vexlan
