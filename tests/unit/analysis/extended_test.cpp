// The extended format on the operands where rounding shows: ties at 64 and at
// 24 bits, results that become subnormal or overflow binary32, operands of
// very different exponent, signed zeros.  The software form is checked on
// every machine; where long double is x87 extended, the hardware form is held
// to the same table.
#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cstdint>

#include "extended_steps.h"

namespace vexlan {
namespace {

using testing::exactOf;
using testing::ExactValue;
using testing::nameOf;
using testing::Step;
using testing::stepIn;

// Operands are given as bits because ties, subnormals and the sign of a zero depend on the exact
// pattern.
float fromBits(std::uint32_t bits) { return std::bit_cast<float>(bits); }

// One step on binary32 operands and the bits it leaves once stored as binary32. A mean term is a +
// b / m, with a the mean so far; the other steps take a and b alone and have 0 for m.
struct StoredCase {
  Step step;
  std::uint32_t a;
  std::uint32_t b;
  std::int32_t m;  // the divisor of a mean term
  std::uint32_t stored;
  const char* why;
};

constexpr std::uint32_t kMaxFloat = 0x7F7FFFFFu;  // (2 - 2^-23) * 2^127
constexpr std::uint32_t kInfinity = 0x7F800000u;
constexpr std::uint32_t kMinusZero = 0x80000000u;

// A result is rounded twice, to 64 bits when it is formed and to 24 when it is stored. In the
// first row 2^-24 is half the spacing of binary32 values above 1, so 1 + 2^-24 lies midway between
// 0x3F800000 and 0x3F800001 and goes to the even one. In the second row the even neighbour is the
// upper one.
constexpr StoredCase kStoredCases[] = {
    // Ties at 24 bits go to even.
    {Step::Sum, 0x3F800000u, 0x33800000u, 0, 0x3F800000u, "1 + 2^-24: tie, down to even"},
    {Step::Sum, 0x3F800001u, 0x33800000u, 0, 0x3F800002u, "(1 + 2^-23) + 2^-24: tie, up to even"},
    {Step::Sum, 0x3F800000u, 0x33800001u, 0, 0x3F800001u, "just above the tie: up"},
    {Step::Difference, 0x3F800000u, 0x33000000u, 0, 0x3F800000u,
     "1 - 2^-25: tie below 1, even is 1"},
    // Ties at 64 bits go to even before the store.
    {Step::Sum, 0x53800000u, 0x33800000u, 0, 0x53800000u, "2^40 + 2^-24: 65 bits"},
    {Step::Difference, 0x3F800000u, 0x1F000000u, 0, 0x3F800000u, "1 - 2^-65"},
    // Results that become subnormal; subnormal operands.
    {Step::Product, 0x1A000000u, 0x1A000000u, 0, 0x00000000u, "2^-150: tie, down to +0"},
    {Step::Product, 0x1A400000u, 0x1A000000u, 0, 0x00000001u, "0.75 * 2^-149: up"},
    {Step::Product, 0x1AC00000u, 0x1A000000u, 0, 0x00000002u, "1.5 * 2^-149: tie, up to even"},
    {Step::Product, 0x9A000000u, 0x1A000000u, 0, kMinusZero, "-2^-150: tie, down to -0"},
    {Step::Product, 0x1C800000u, 0x1C800000u, 0, 0x00000200u, "2^-140 exactly"},
    {Step::Product, 0x00000001u, 0x71800000u, 0, 0x27000000u, "2^-149 * 2^100"},
    {Step::Difference, 0x00800001u, 0x00800000u, 0, 0x00000001u, "two normals, a subnormal apart"},
    {Step::Difference, 0x00800000u, 0x00000001u, 0, 0x007FFFFFu, "the largest subnormal"},
    {Step::Quotient, 0x00000003u, 0x40000000u, 0, 0x00000002u, "3 * 2^-150: tie, up to even"},
    {Step::Quotient, 0x00000001u, 0x40000000u, 0, 0x00000000u, "2^-150: tie, down to +0"},
    {Step::MeanTerm, 0x00000000u, 0x00000006u, 6, 0x00000001u, "2^-149 exactly"},
    {Step::MeanTerm, 0x00000000u, 0x00000003u, 6, 0x00000000u, "2^-150: tie, down to +0"},
    // Overflow: the stored result is infinite.
    {Step::Sum, kMaxFloat, 0x73000000u, 0, kInfinity,
     "max + half its last place: tie, even is 2^128"},
    {Step::Sum, kMaxFloat, 0x72FFFFFFu, 0, kMaxFloat, "just below that tie"},
    {Step::Product, 0x5F800000u, 0xDF800000u, 0, 0xFF800000u, "2^64 * -2^64"},
    {Step::Quotient, kMaxFloat, 0x3F000000u, 0, kInfinity, "max / 0.5"},
    {Step::Difference, kMaxFloat, 0xFF7FFFFFu, 0, kInfinity, "max - -max"},
    // Very different exponents.
    {Step::Sum, 0x3F800000u, 0x0D800000u, 0, 0x3F800000u, "1 + 2^-100"},
    {Step::Difference, 0x3F800000u, 0x0D800000u, 0, 0x3F800000u, "1 - 2^-100"},
    {Step::Sum, 0x7F000000u, 0x00000001u, 0, 0x7F000000u, "2^127 + 2^-149"},
    {Step::Difference, 0x00000001u, 0x7F000000u, 0, 0xFF000000u, "2^-149 - 2^127"},
    {Step::Quotient, 0x00000001u, 0x7F000000u, 0, 0x00000000u, "2^-149 / 2^127"},
    // Signed zeros: a zero result of a sum is +0 unless both addends are -0.
    {Step::Sum, 0x00000000u, kMinusZero, 0, 0x00000000u, "+0 + -0"},
    {Step::Sum, kMinusZero, kMinusZero, 0, kMinusZero, "-0 + -0"},
    {Step::Difference, kMinusZero, 0x00000000u, 0, kMinusZero, "-0 - +0"},
    {Step::Difference, 0x3FC00000u, 0x3FC00000u, 0, 0x00000000u, "x - x"},
    {Step::Sum, 0xBFC00000u, 0x3FC00000u, 0, 0x00000000u, "-x + x"},
    {Step::Product, kMinusZero, 0x40A00000u, 0, kMinusZero, "-0 * 5"},
    {Step::Product, kMinusZero, 0xC0A00000u, 0, 0x00000000u, "-0 * -5"},
    {Step::Quotient, 0x00000000u, 0xC0A00000u, 0, kMinusZero, "+0 / -5"},
    {Step::MeanTerm, 0x00000000u, kMinusZero, 6, 0x00000000u, "+0 + -0/6"},
    {Step::MeanTerm, kMinusZero, kMinusZero, 6, kMinusZero, "-0 + -0/6"},
    {Step::MeanTerm, 0x3F800000u, 0xBF800000u, 1, 0x00000000u, "1 + -1/1"},
    // Mean terms: the quotient enters with its 64 bits.
    {Step::MeanTerm, 0x3F800000u, 0x3F800000u, 3, 0x3FAAAAABu, "1 + 1/3"},
    {Step::MeanTerm, 0x3F2AAAABu, 0x3F800000u, 3, 0x3F800000u, "0.6666667 + 1/3"},
    {Step::MeanTerm, 0xC2C80000u, 0x42C80000u, 120, 0xC2C65555u, "-100 + 100/120"},
};

// Form is the arithmetic under test, so both forms answer to one table. Results are compared as
// bits, which makes a zero of the wrong sign a failure, and a failed row does not keep the later
// ones from running.
template <class Form>
void expectStoredCases(const char* form) {
  for (const StoredCase& c : kStoredCases) {
    EXPECT_EQ(stepIn<Form>(c.step, fromBits(c.a), fromBits(c.b), c.m), c.stored)
        << form << ", " << nameOf(c.step) << ": " << c.why;
  }
}

TEST(ExtendedTest, StoredResultsWhereRoundingShows) {
  expectStoredCases<SoftExtended>("software form");
#if LDBL_MANT_DIG == 64
  // A 64-bit significand marks long double as the x87 format. Elsewhere it rounds at another
  // width, so the table would not apply to it.
  expectStoredCases<long double>("x87 form");
#endif
}

// The result before any store to binary32, as significand * 2^exponent with a separate sign. The
// significand's top bit is set unless the value is zero, so 1 is 0x8000000000000000 * 2^-63, and
// -0 is {0, 0, true}.
struct ExactCase {
  Step step;
  float a;
  float b;
  std::int32_t m;
  ExactValue exact;
  const char* why;
};

// These rows show the first rounding by itself, which the stored cases can hide. Near 2^40
// neighbouring 64-bit values are 2^-23 apart. Adding 2^-24 is half a step and falls back to the
// even significand; adding 3 * 2^-24 is one and a half steps and goes up to the even one, ending
// in 2.
const ExactCase kExactCases[] = {
    {Step::Sum,
     0x1p40f,
     0x1p-24f,
     0,
     {0x8000000000000000u, -23, false},
     "tie at 64 bits, down to even"},
    {Step::Sum,
     0x1p40f,
     0x3p-24f,
     0,
     {0x8000000000000002u, -23, false},
     "tie at 64 bits, up to even"},
    {Step::Difference, 1.0f, 0x1p-64f, 0, {0xFFFFFFFFFFFFFFFFu, -64, false}, "1 - 2^-64 exactly"},
    {Step::Difference,
     1.0f,
     0x1p-65f,
     0,
     {0x8000000000000000u, -63, false},
     "1 - 2^-65: tie, up to 1"},
    {Step::Difference, 1.0f, 0x1p-100f, 0, {0x8000000000000000u, -63, false}, "1 - 2^-100"},
    {Step::Product,
     0x1.fffffep0f,
     0x1.fffffep0f,
     0,
     {0xFFFFFE0000010000u, -62, false},
     "48 bits, exact"},
    {Step::MeanTerm, 0.0f, 1.0f, 3, {0xAAAAAAAAAAAAAAABu, -65, false}, "1/3, rounded up"},
    {Step::MeanTerm, 0.0f, -1.0f, 6, {0xAAAAAAAAAAAAAAABu, -66, true}, "-1/6"},
    {Step::MeanTerm, 0.0f, 1.0f, 7, {0x9249249249249249u, -66, false}, "1/7, rounded down"},
    {Step::MeanTerm, 1.0f, 1.0f, 3, {0xAAAAAAAAAAAAAAABu, -63, false}, "1 + 1/3: 66 bits, up"},
    {Step::Quotient, -0.0f, 6.0f, 0, {0, 0, true}, "-0 / 6"},
};

template <class Form>
void expectExactCases(const char* form) {
  for (const ExactCase& c : kExactCases) {
    // extendedIn leaves the result in the form's own precision, and exactOf takes it apart, so two
    // results that would store to the same binary32 value still count as different.
    const ExactValue actual = exactOf(testing::extendedIn<Form>(c.step, c.a, c.b, c.m));
    EXPECT_EQ(actual, c.exact) << form << ", " << nameOf(c.step) << ": " << c.why << " (got 0x"
                               << std::hex << actual.significand << std::dec << " * 2^"
                               << actual.exponent << (actual.negative ? ", negative)" : ")");
  }
}

TEST(ExtendedTest, ExtendedResultsRoundToSixtyFourBits) {
  expectExactCases<SoftExtended>("software form");
#if LDBL_MANT_DIG == 64
  expectExactCases<long double>("x87 form");
#endif
}

TEST(ExtendedTest, TruncationAndComparison) {
  // Conversion drops the fraction towards zero: -7.9 gives -7, not -8, and a value just below 1
  // gives 0.
  EXPECT_EQ(static_cast<std::int32_t>(SoftExtended(-7.9f)), -7);
  EXPECT_EQ(static_cast<std::int32_t>(SoftExtended(0.999999940f)), 0);
  // The largest binary32 value below 2^31, then -2^31 itself: the two ends of what a 32-bit
  // integer can take from a float. The lower one is written as a difference because 2147483648
  // does not fit an int.
  EXPECT_EQ(static_cast<std::int32_t>(SoftExtended(2147483520.0f)), 2147483520);
  EXPECT_EQ(static_cast<std::int32_t>(SoftExtended(-2147483648.0f)), -2147483647 - 1);
  // The exact product is slightly above 37.5, and truncation gives the 37 window samples of 125
  // Hz.
  EXPECT_EQ(static_cast<std::int32_t>(SoftExtended(125.0f) * SoftExtended(0.3f)), 37);
  EXPECT_EQ(static_cast<std::int32_t>(SoftExtended(-12)), -12);

  // Zeros of either sign are equal, so neither is below the other, while the smallest subnormal on
  // each side still counts as different from zero.
  EXPECT_FALSE(SoftExtended(-0.0f) < SoftExtended(0.0f));
  EXPECT_FALSE(SoftExtended(0.0f) < SoftExtended(-0.0f));
  EXPECT_TRUE(SoftExtended(-0x1p-149f) < SoftExtended(0.0f));
  EXPECT_TRUE(SoftExtended(0.0f) < SoftExtended(0x1p-149f));
  // Between negative values the larger magnitude is the smaller number, so a comparison of
  // magnitudes alone would fail these two.
  EXPECT_TRUE(SoftExtended(-2.0f) < SoftExtended(-1.0f));
  EXPECT_FALSE(SoftExtended(-1.0f) < SoftExtended(-2.0f));
  // 1 + 2^-60 needs 61 bits: the extended format holds it, while binary32 would round it back to 1
  // and make the two sides equal.
  EXPECT_TRUE(SoftExtended(1.0f) < SoftExtended(1.0f) + SoftExtended(0x1p-60f));
  EXPECT_FALSE(SoftExtended(3.0f) < SoftExtended(3.0f));
}

}  // namespace
}  // namespace vexlan
