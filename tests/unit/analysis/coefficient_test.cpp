// The coefficient bit for bit: the worked example with its intermediate
// values, the symmetries between eyes and columns, the rounding residue of
// the term-by-term mean, subnormal products, and the two arithmetic faults
// as the values the console program stops on.
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "analysis/analysis.h"
#include "analysis/extended.h"
#include "textio/textio.h"

namespace vexlan {
namespace {

// Comparing bits rather than floats tells +0 from -0, which compare equal as floats, and shows a
// difference in the last place.
std::uint32_t bitsOf(float value) { return std::bit_cast<std::uint32_t>(value); }

// Rows 1 to n of one eye from two functions of the row number.
EyeRecording eyeFrom(int n, const std::function<float(int)>& first,
                     const std::function<float(int)>& second) {
  // Rows are counted from 1, so index 0 of both columns stays as EyeRecording constructs it.
  EyeRecording eye;
  for (int k = 1; k <= n; ++k) {
    eye.firstColumn[k] = first(k);
    eye.secondColumn[k] = second(k);
  }
  return eye;
}

// Each difference, first column minus second, becomes second minus first, so this turns the sign
// of one eye's whole difference signal.
EyeRecording withColumnsExchanged(const EyeRecording& eye) {
  EyeRecording exchanged;
  exchanged.firstColumn = eye.secondColumn;
  exchanged.secondColumn = eye.firstColumn;
  return exchanged;
}

// Irregular signal values of an amplitude near `scale` (a fixed generator,
// so every run sees the same data).
EyeRecording noisyEye(int n, std::uint32_t seed, float scale) {
  std::uint32_t state = seed;
  // The row number is ignored: each call draws the next value of one stream, so the order of the
  // calls fixes the data. The top 24 bits of the state fit a binary32 significand exactly; divided
  // by 2^24 and less 0.5 they lie in [-0.5, 0.5), so a scale of 80 gives values from -40 to 40.
  auto next = [&state, scale](int) {
    state = state * 1664525u + 1013904223u;
    return scale * (static_cast<float>(state >> 8) / 16777216.0f - 0.5f);
  };
  EyeRecording eye;
  for (int k = 1; k <= n; ++k) {
    eye.firstColumn[k] = next(k);
    eye.secondColumn[k] = next(k);
  }
  return eye;
}

// The working data of the calculations below; one calculation's signals
// stay there for the test to look at.
CoefficientWork& work() {
  // Built on the first call and shared by the whole test program. A test has to read the signals
  // it wants before it starts another calculation.
  static const std::unique_ptr<CoefficientWork> data = std::make_unique<CoefficientWork>();
  return *data;
}

// The coefficient of a calculation that must not fault.
float computeVexlanCoefficient(const EyeRecording& od, const EyeRecording& os, int n, int m) {
  // The qualified name reaches the library's five-argument function and not this wrapper of the
  // same name.
  const CoefficientOutcome outcome = vexlan::computeVexlanCoefficient(work(), od, os, n, m);
  // EXPECT does not return, so after a fault the caller still gets whatever coefficient the
  // outcome holds and goes on with its own checks.
  EXPECT_FALSE(outcome.fault) << faultCode(outcome.fault);
  return outcome.coefficient;
}

// A calculation that must fault: its fault, which the console program's
// stop spells out (MathStopTest in the console's tests).
Fault faultOfCalculation(const EyeRecording& od, const EyeRecording& os, int n, int m) {
  const Fault fault = vexlan::computeVexlanCoefficient(work(), od, os, n, m).fault;
  EXPECT_EQ(fault.kind, Fault::Kind::Math);
  // An arithmetic fault belongs to no row of a data file, so row 0 and an empty unit name are part
  // of what is expected.
  EXPECT_EQ(fault.row, 0);
  EXPECT_EQ(fault.unitName(), "");
  return fault;
}

TEST(CoefficientTest, WorkedExampleHoldsBitForBit) {
  const EyeRecording od = eyeFrom(30, [](int k) { return static_cast<float>(k % 5); },
                                  [](int k) { return static_cast<float>(k % 2); });
  const EyeRecording os = eyeFrom(30, [](int k) { return static_cast<float>(k % 3); },
                                  [](int k) { return static_cast<float>(k % 4); });
  const float coefficient = computeVexlanCoefficient(od, os, 30, 6);
  const CoefficientWork& w = work();

  // Differences of rows 1 to 8, first column minus second: row 4 gives 4 - 0 = 4 for OD and 1 - 0
  // = 1 for OS. These tables count from 0 and the signals from 1, hence the i - 1 below.
  const float odDifferences[] = {0, 2, 2, 4, -1, 1, 1, 3};
  const float osDifferences[] = {0, 0, -3, 1, 1, -2, -2, 2};
  for (int i = 1; i <= 8; ++i) {
    EXPECT_EQ(bitsOf(w.odDifferenceSignal[i]), bitsOf(odDifferences[i - 1])) << "OD sample " << i;
    EXPECT_EQ(bitsOf(w.osDifferenceSignal[i]), bitsOf(osDifferences[i - 1])) << "OS sample " << i;
  }
  // Sample 6 is the first with a full window of M = 6. The OD differences 0, 2, 2, 4, -1, 1 sum to
  // 8 and the OS ones to -3, giving means of 8/6 and -0.5. Detrended, the sample is 1 - 1.33333337
  // and -2 + 0.5. The mean's rounding carries on into the product, which is therefore 0.50000006
  // and not 0.5.
  EXPECT_EQ(bitsOf(w.odMovingMean[6]), 0x3FAAAAABu);         // 1.33333337
  EXPECT_EQ(bitsOf(w.osMovingMean[6]), bitsOf(-0.5f));
  EXPECT_EQ(bitsOf(w.odDetrendedSignal[6]), bitsOf(-0.333333373f));
  EXPECT_EQ(bitsOf(w.osDetrendedSignal[6]), bitsOf(-1.5f));
  EXPECT_EQ(bitsOf(w.productSignal[6]), 0x3F000001u);        // 0.50000006
  EXPECT_EQ(bitsOf(w.productSum), 0x412871C8u);              // 10.5277786
  EXPECT_EQ(bitsOf(w.absoluteProductSum), 0x41E6E38Eu);      // 28.8611107
  EXPECT_EQ(bitsOf(coefficient), 0x3EBAC3A4u);               // 0.36477387
  // Five characters with two decimals: the value is padded on the left and has no zero before the
  // point.
  EXPECT_EQ(formatFixed(coefficient, 5, 2).view(), "  .36");
}

// Window sizes of 100, 125, 1000 and 2000 Hz.
struct WindowCase {
  int n;
  int m;
};
// At 125 Hz the real products are 37.5 and 7.5, which become 37 and 7; the other three pairs are
// whole numbers.
constexpr WindowCase kWindowCases[] = {{30, 6}, {37, 7}, {300, 60}, {600, 120}};

// Multiplication commutes even after rounding, so each product, and with it both sums, must come
// out the same when the eyes change places. The amplitudes 80 and 3 differ so that a mix-up of the
// eyes would show.
TEST(CoefficientTest, ExchangingTheEyesKeepsEveryBit) {
  for (const WindowCase& c : kWindowCases) {
    const EyeRecording a = noisyEye(c.n, 11u + static_cast<std::uint32_t>(c.n), 80.0f);
    const EyeRecording b = noisyEye(c.n, 97u + static_cast<std::uint32_t>(c.n), 3.0f);
    const float forward = computeVexlanCoefficient(a, b, c.n, c.m);
    const float backward = computeVexlanCoefficient(b, a, c.n, c.m);
    EXPECT_EQ(bitsOf(forward), bitsOf(backward)) << "N = " << c.n;
    // Rounding keeps order, so the product sum can never grow beyond the sum of the absolute
    // products.
    EXPECT_LE(std::fabs(forward), 1.0f);
  }
}

// Rounding to nearest treats both signs alike, so exchanging the columns of one eye negates its
// differences, means and detrended values exactly. The products change sign and the absolute sum
// does not, which leaves a coefficient that differs in the sign bit alone; the XOR flips just that
// bit.
TEST(CoefficientTest, ExchangingOneEyesColumnsNegatesExactly) {
  for (const WindowCase& c : kWindowCases) {
    const EyeRecording od = noisyEye(c.n, 5u + static_cast<std::uint32_t>(c.n), 40.0f);
    const EyeRecording os = noisyEye(c.n, 7u + static_cast<std::uint32_t>(c.n), 0.02f);
    const float plain = computeVexlanCoefficient(od, os, c.n, c.m);
    EXPECT_EQ(bitsOf(computeVexlanCoefficient(withColumnsExchanged(od), os, c.n, c.m)),
              bitsOf(plain) ^ 0x80000000u) << "OD exchanged, N = " << c.n;
    EXPECT_EQ(bitsOf(computeVexlanCoefficient(od, withColumnsExchanged(os), c.n, c.m)),
              bitsOf(plain) ^ 0x80000000u) << "OS exchanged, N = " << c.n;
  }
}

// With the same data in both eyes every product is a square, so the product sum and the absolute
// sum go through identical roundings and their quotient is exactly 1. Exchanged columns make every
// product the negative of a square, hence exactly -1.
TEST(CoefficientTest, EqualDataGivePlusOneAndExchangedColumnsMinusOne) {
  for (const WindowCase& c : kWindowCases) {
    const EyeRecording eye = noisyEye(c.n, 1234u + static_cast<std::uint32_t>(c.n), 250.0f);
    EXPECT_EQ(bitsOf(computeVexlanCoefficient(eye, eye, c.n, c.m)), bitsOf(1.0f)) << "N = " << c.n;
    EXPECT_EQ(bitsOf(computeVexlanCoefficient(eye, withColumnsExchanged(eye), c.n, c.m)),
              bitsOf(-1.0f)) << "N = " << c.n;
  }
}

TEST(CoefficientTest, FullWindowAtTwoThousandHertzUsesSamples120To600) {
  // Only samples 1 and 600 differ between the columns, so only the products
  // at 120 (whose mean still reaches back to sample 1) and at 600 are
  // nonzero: the sums must hold both and nothing else.
  const auto eye = eyeFrom(600, [](int k) { return k == 1 || k == 600 ? 1.0f : 0.0f; },
                           [](int) { return 0.0f; });
  // At sample 120 the window is 1 to 120, the mean 1/120 and the detrended value -1/120. From 121
  // on sample 1 has left the window and all is zero until 600, where the detrended value is 1 -
  // 1/120.
  EXPECT_EQ(computeVexlanCoefficient(eye, eye, 600, 120), 1.0f);
  const CoefficientWork& w = work();
  EXPECT_GT(w.productSignal[120], 0.0f);
  EXPECT_GT(w.productSignal[600], 0.0f);
  for (int i = 121; i < 600; ++i) ASSERT_EQ(w.productSignal[i], 0.0f) << i;
  // Adding zeros rounds nothing, so the running sum is rounded once, when the second product joins
  // the first. The same single rounding is made here.
  const float expectedSum =
      static_cast<float>(Extended(w.productSignal[120]) + Extended(w.productSignal[600]));
  EXPECT_EQ(bitsOf(w.productSum), bitsOf(expectedSum));
  EXPECT_EQ(bitsOf(w.absoluteProductSum), bitsOf(expectedSum));
}

TEST(CoefficientTest, ConstantDifferenceLeavesTheResidueOfTheTermByTermMean) {
  const EyeRecording constantEye = eyeFrom(300, [](int) { return 3.0f; }, [](int) { return 2.0f; });
  const EyeRecording other = noisyEye(300, 42u, 10.0f);
  const float coefficient = computeVexlanCoefficient(constantEye, other, 300, 60);
  const CoefficientWork& w = work();
  // The difference is 1 in every row. Adding 1/60 sixty times, with a rounding to binary32 after
  // each addition, ends at 1 - 5 * 2^-24, so 5 * 2^-24 is left over in each sample. A mean formed
  // by one division of the whole sum would leave zero, and the calculation would end in 0/0.
  const float residue = std::ldexp(5.0f, -24);
  for (int i = 60; i <= 300; ++i) ASSERT_EQ(bitsOf(w.odDetrendedSignal[i]), bitsOf(residue)) << i;
  EXPECT_TRUE(std::isfinite(coefficient));
  EXPECT_LE(std::fabs(coefficient), 1.0f);
}

// Here the six rounded additions of 1/6 end at exactly 1, unlike the sixty of the test above.
// Every OD value detrends to zero, both sums are zero, and the final quotient 0/0 is the invalid
// operation.
TEST(CoefficientTest, ConstantDifferenceAtOneHundredHertzStopsAsInvalid) {
  const EyeRecording constantEye = eyeFrom(30, [](int) { return 3.0f; }, [](int) { return 2.0f; });
  const Fault fault = faultOfCalculation(constantEye, noisyEye(30, 42u, 10.0f), 30, 6);
  EXPECT_EQ(fault.mathError, MathError::Invalid);
  EXPECT_EQ(faultCode(fault), "M6101");
  EXPECT_EQ(faultMessage(fault), "floating-point error: invalid");
}

// One eye without any difference is enough for 0/0, however irregular the other is. The flat eye
// is OS here, while the constant one above is OD.
TEST(CoefficientTest, IdenticalColumnsOfOneEyeStopAsInvalid) {
  const EyeRecording flat = eyeFrom(300, [](int k) { return static_cast<float>(k) * 0.25f; },
                                    [](int k) { return static_cast<float>(k) * 0.25f; });
  const Fault fault = faultOfCalculation(noisyEye(300, 3u, 1.0f), flat, 300, 60);
  EXPECT_EQ(fault.mathError, MathError::Invalid);
  EXPECT_EQ(faultCode(fault), "M6101");
}

TEST(CoefficientTest, SubnormalProductsStillCount) {
  // Detrended values near 1e-21 multiply to about 1e-42, below the smallest
  // normal binary32 value; flushed to zero they would end in 0/0.
  const EyeRecording tiny = noisyEye(30, 77u, 4e-21f);
  EXPECT_EQ(computeVexlanCoefficient(tiny, tiny, 30, 6), 1.0f);
  int subnormalProducts = 0;
  for (int i = 6; i <= 30; ++i) {
    // These products belong to the calculation just made; the one at the end of this test writes
    // over them, so the loop has to come first. A zero is allowed because a detrended value below
    // about 2.6e-23 has a square that rounds to nothing.
    const float product = work().productSignal[i];
    ASSERT_TRUE(product == 0.0f || std::fpclassify(product) == FP_SUBNORMAL) << i;
    if (product != 0.0f) ++subnormalProducts;
  }
  // The loop covers 25 samples, 6 to 30; more than 20 nonzero products show that the coefficient
  // of 1 does not rest on a few of them.
  EXPECT_GT(subnormalProducts, 20);
  EXPECT_EQ(computeVexlanCoefficient(tiny, withColumnsExchanged(tiny), 30, 6), -1.0f);
}

// Each case keeps the steps before the named one within binary32, whose largest value is about
// 3.4e38. Row 12 gives 3e38 + 3e38 = 6e38. At sample 6 the mean is -2e38 and the detrended value
// 5e38. The alternating 1e20 has a mean near 0 and a square of 1e40. The square of 1.4e19 is
// 1.96e38, which fits, but two of them add up to 3.9e38.
TEST(CoefficientTest, ExtremeDataStopAsOverflow) {
  const float big = 3e38f;
  struct OverflowCase {
    const char* where;
    EyeRecording eye;
  };
  const OverflowCase cases[] = {
      {"difference", eyeFrom(30, [=](int k) { return k == 12 ? big : 1.0f; },
                             [=](int k) { return k == 12 ? -big : 0.0f; })},
      {"detrended value", eyeFrom(30, [=](int k) { return k <= 5 ? -big : big; }, [](int) { return 0.0f; })},
      {"product", eyeFrom(30, [](int k) { return k % 2 == 0 ? 1e20f : -1e20f; }, [](int) { return 0.0f; })},
      {"product sum", eyeFrom(30, [](int k) { return k % 2 == 0 ? 1.4e19f : -1.4e19f; },
                              [](int) { return 0.0f; })},
  };
  for (const OverflowCase& c : cases) {
    const Fault fault = faultOfCalculation(c.eye, c.eye, 30, 6);
    EXPECT_EQ(fault.mathError, MathError::Overflow) << c.where;
    EXPECT_EQ(faultCode(fault), "M6104") << c.where;
    EXPECT_EQ(faultMessage(fault), "floating-point error: overflow") << c.where;
  }
}

// The method written out as plainly as it reads: one mean at a time, every
// quotient formed where it is added.
float plainCoefficient(const EyeRecording& od, const EyeRecording& os, int n, int m) {
  // Index 0 is unused, as in the recordings, so n may be at most kMaxWindowSamples.
  float odDifference[kMaxWindowSamples + 1], osDifference[kMaxWindowSamples + 1];
  for (int i = 1; i <= n; ++i) {
    odDifference[i] = static_cast<float>(Extended(od.firstColumn[i]) - Extended(od.secondColumn[i]));
    osDifference[i] = static_cast<float>(Extended(os.firstColumn[i]) - Extended(os.secondColumn[i]));
  }
  float sum = 0.0f, absoluteSum = 0.0f;
  for (int i = m; i <= n; ++i) {
    float odMean = 0.0f, osMean = 0.0f;
    // The window is the m samples that end at i; starting the outer loop at m keeps j from falling
    // below 1.
    for (int j = i - m + 1; j <= i; ++j) {
      // The quotient keeps its extended precision until it is added, and only the new mean is
      // rounded to binary32. Rounding the quotient first, or dividing a finished sum, can change
      // the last bits.
      odMean = static_cast<float>(Extended(odMean) + Extended(odDifference[j]) / Extended(m));
      osMean = static_cast<float>(Extended(osMean) + Extended(osDifference[j]) / Extended(m));
    }
    const float odDetrended = static_cast<float>(Extended(odDifference[i]) - Extended(odMean));
    const float osDetrended = static_cast<float>(Extended(osDifference[i]) - Extended(osMean));
    const float product = static_cast<float>(Extended(odDetrended) * Extended(osDetrended));
    sum = static_cast<float>(Extended(sum) + Extended(product));
    absoluteSum = static_cast<float>(Extended(absoluteSum) + Extended(std::fabs(product)));
  }
  // Nothing here looks for faults, so this serves only for data whose absolute sum is finite and
  // not zero.
  return static_cast<float>(Extended(sum) / Extended(absoluteSum));
}

TEST(CoefficientTest, AgreesWithThePlainMethodOnRandomRecordings) {
  std::uint32_t state = 12345;
  // Values run from -2048 to just under 2048 in steps of 1/4096, each exact in binary32. The state
  // is carried from trial to trial, so the 100 recordings differ while every run sees the same
  // ones.
  const auto next = [&] {
    state = state * 1664525u + 1013904223u;
    return static_cast<float>(static_cast<std::int32_t>(state >> 8) - (1 << 23)) / 4096.0f;
  };
  const std::pair<int, int> windows[] = {{600, 120}, {307, 61}, {30, 6}, {37, 7}, {599, 120}};
  for (const auto& [n, m] : windows) {
    for (int trial = 0; trial < 20; ++trial) {
      EyeRecording od, os;
      for (int k = 1; k <= n; ++k) {
        od.firstColumn[k] = next();
        od.secondColumn[k] = next();
        os.firstColumn[k] = next();
        os.secondColumn[k] = next();
      }
      EXPECT_EQ(std::bit_cast<std::uint32_t>(computeVexlanCoefficient(od, os, n, m)),
                std::bit_cast<std::uint32_t>(plainCoefficient(od, os, n, m)))
          << "N " << n << ", M " << m << ", trial " << trial;
    }
  }
}

}  // namespace
}  // namespace vexlan
