// The analysis's extended-precision steps, written once for either form of
// the extended format, and the exact value of an extended result as integers,
// so that the tests compare both forms bit for bit.
//
//   stepIn<SoftExtended>(Step::MeanTerm, 1.0f, 1.0f, 3)  -> 0x3FAAAAAB (1 + 1/3)
//   exactOf(SoftExtended(1.0f) / SoftExtended(3))        -> {0xAAAAAAAAAAAAAAAB, -65, +}
#pragma once

#include <bit>
#include <cfloat>
#include <cstdint>
#include <cstring>

#include "analysis/extended.h"

namespace vexlan::testing {

// Each step stores its result once, as the analysis does.
enum class Step {
  Sum,         // a + b: the sums of products
  Difference,  // a - b: the differences and the detrending
  Product,     // a * b: the products, the window products
  Quotient,    // a / b: the coefficient
  MeanTerm,    // a + b / m: one term of a moving mean
};

inline constexpr Step kSteps[] = {Step::Sum, Step::Difference, Step::Product, Step::Quotient,
                                  Step::MeanTerm};

inline const char* nameOf(Step step) {
  switch (step) {
    case Step::Sum: return "sum";
    case Step::Difference: return "difference";
    case Step::Product: return "product";
    case Step::Quotient: return "quotient";
    case Step::MeanTerm: return "mean term";
  }
  return "?";
}

// The unstored extended result of a step.
template <class Form>
Form extendedIn(Step step, float a, float b, std::int32_t m) {
  switch (step) {
    case Step::Sum: return Form(a) + Form(b);
    case Step::Difference: return Form(a) - Form(b);
    case Step::Product: return Form(a) * Form(b);
    case Step::Quotient: return Form(a) / Form(b);
    case Step::MeanTerm: return Form(a) + Form(b) / Form(m);
  }
  return Form(0.0f);
}

// The stored binary32 bits of a step.
template <class Form>
std::uint32_t stepIn(Step step, float a, float b, std::int32_t m) {
  return std::bit_cast<std::uint32_t>(static_cast<float>(extendedIn<Form>(step, a, b, m)));
}

// sign * significand * 2^exponent with the significand's top bit set, or a
// zero significand (exponent 0) for a zero of either sign.
struct ExactValue {
  std::uint64_t significand;
  std::int32_t exponent;
  bool negative;
  friend bool operator==(const ExactValue&, const ExactValue&) = default;
};

inline ExactValue exactOf(const SoftExtended& value) {
  return {value.significand(), value.significand() == 0 ? 0 : value.exponent(), value.isNegative()};
}

#if LDBL_MANT_DIG == 64
// x87 extended: the 64-bit significand with its leading bit, then 15 bits of
// exponent (bias 16383) and the sign.  The analysis's values are never
// subnormal or infinite there.
inline ExactValue exactOf(long double value) {
  unsigned char bytes[sizeof(long double)];
  std::memcpy(bytes, &value, sizeof bytes);
  std::uint64_t significand = 0;
  std::uint16_t signAndExponent = 0;
  std::memcpy(&significand, bytes, 8);
  std::memcpy(&signAndExponent, bytes + 8, 2);
  const bool negative = (signAndExponent >> 15) != 0;
  if (significand == 0) return {0, 0, negative};
  return {significand, static_cast<std::int32_t>(signAndExponent & 0x7FFF) - 16383 - 63, negative};
}

// The x87 value of an exact value; its exponent must stay within the
// normal range of the format.
inline long double x87Of(const ExactValue& exact) {
  const std::uint16_t signAndExponent = static_cast<std::uint16_t>(
      (exact.negative ? 0x8000 : 0) | (exact.significand == 0 ? 0 : exact.exponent + 16383 + 63));
  unsigned char bytes[sizeof(long double)] = {};
  std::memcpy(bytes, &exact.significand, 8);
  std::memcpy(bytes + 8, &signAndExponent, 2);
  long double value;
  std::memcpy(&value, bytes, sizeof value);
  return value;
}
#endif

}  // namespace vexlan::testing
