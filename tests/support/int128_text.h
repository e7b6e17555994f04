// A 128-bit integer in decimal, for the exact arithmetic's tests and their
// failure messages.
//
//   text(Int128{-1} << 100) -> "-1267650600228229401496703205376"
#pragma once

#include <string>

#include "support/exact_arithmetic.h"

namespace vexlan {

inline std::string text(Int128 value) {
  const bool negative = value < 0;
  auto magnitude = negative ? -static_cast<UInt128>(value) : static_cast<UInt128>(value);
  std::string digits;
  do {
    digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(magnitude % 10)));
    magnitude /= 10;
  } while (magnitude != 0);
  return (negative ? "-" : "") + digits;
}

}  // namespace vexlan
