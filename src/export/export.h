// The export of a recording as a data file of the console program, each
// value as the shortest text its reader turns back into the same binary32.
//
//   shortestDataText(0.1f)           -> "0.1"
//   shortestDataText(7.038531e-26f)  -> "7.0385307e-26" (the reader would turn
//                                       "7.038531e-26" into the next binary32)
//   writeDataFile("od.dat", {1.5f}, {-2.0f}) -> a new file holding "1.5 -2\n"
#pragma once

#include <span>
#include <string>

namespace vexlan {

// The shortest text that the console program's reader turns back into
// exactly `value`: the usual shortest round-trip digits, or other or more
// digits for the rare value whose usual text that reader, rounding through
// a double, takes elsewhere (FLT_MAX -> "3.4028234e+38", not "3.4028235e+38",
// which it reads as too large).  Written as std::to_chars writes it ("0.1",
// "1e-05", "-27.344").
std::string shortestDataText(float value);

// Writes a new data file of one row per sample, "RIGHT LEFT", each value by
// shortestDataText, and names it only when it is whole: a failed write or a
// killed run leaves no file under `path`.  Refuses to overwrite an existing
// file (also one that appears while it writes).
void writeDataFile(const std::string& path, std::span<const float> right,
                   std::span<const float> left);

}  // namespace vexlan
