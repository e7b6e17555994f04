// The coefficient's bits on every machine: seeded recordings whose
// coefficients were computed once with the x87 hardware, checked against
// whichever form of the extended format this build carries.
//
//   seed 1, N 600, M 120 -> 0x3D773597 (0.0603538), on x86-64, aarch64 and
//                           riscv64 alike
#include <bit>
#include <cstdint>
#include <memory>

#include <gtest/gtest.h>

#include "analysis/analysis.h"

namespace vexlan {
namespace {

// Rows of a recording from a fixed generator: values of up to 24
// significant bits and magnitudes up to 128, their last place anywhere from
// 2^-23 to 2^-16, so that the means round in every way.
void fillSeeded(std::uint32_t seed, int n, EyeRecording& od, EyeRecording& os) {
  std::uint32_t state = seed;
  const auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    const float value = static_cast<float>(static_cast<std::int32_t>(state >> 8) - (1 << 23));
    state = state * 1664525u + 1013904223u;
    return value * std::bit_cast<float>((104u + (state >> 29)) << 23);  // times 2^-23 to 2^-16
  };
  for (int k = 1; k <= n; ++k) {
    od.firstColumn[k] = next();
    od.secondColumn[k] = next();
    os.firstColumn[k] = next();
    os.secondColumn[k] = next();
  }
}

struct SeededCase {
  std::uint32_t seed;
  int n;
  int m;
  std::uint32_t coefficientBits;
};

constexpr SeededCase kSeededCases[] = {
    {1, 600, 120, 0x3D773597u}, {2, 600, 120, 0x3B737949u},  {3, 599, 120, 0xBDD5B01Bu},
    {4, 307, 61, 0xBDE102CCu},  {5, 300, 60, 0x3B7C5D36u},   {6, 150, 30, 0x3E18174Cu},
    {7, 52, 10, 0xBE7A6E55u},   {8, 37, 7, 0xBCBAA1FAu},     {9, 30, 6, 0xBEBBF03Bu},
    {10, 30, 6, 0x3EB6540Fu},   {11, 600, 120, 0x3D765F2Du}, {12, 153, 31, 0x3E5A1FF9u},
};

TEST(CoefficientBitsTest, SeededRecordingsGiveTheBitsOfTheX87Hardware) {
  auto work = std::make_unique<CoefficientWork>();
  for (const SeededCase& c : kSeededCases) {
    EyeRecording od;
    EyeRecording os;
    fillSeeded(c.seed, c.n, od, os);
    const CoefficientOutcome outcome = computeVexlanCoefficient(*work, od, os, c.n, c.m);
    EXPECT_FALSE(outcome.fault);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(outcome.coefficient), c.coefficientBits)
        << "seed " << c.seed << ", N " << c.n << ", M " << c.m;
  }
}

}  // namespace
}  // namespace vexlan
