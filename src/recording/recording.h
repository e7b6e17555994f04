// Recording input: one eye's analysis window read out of a data file.
// Core side: no console in it, for both programs.
//
//   readRecordingWindowFromFile(reader, "a.dat", 5, 30, last, od)
//     -> rows 5..34 of a.dat in od[1..30]
//   readRecordingWindowFromFile(reader, "od2.dat", 500, 30, last, od)
//     on a file whose row 512 holds "1.5 abc"
//     -> Fault F6103 "invalid REAL", unit "od2.dat", row 512
//
// Failures come back as a Fault value; the console's reader (src/dialogue)
// reads the same rows and ends the program on the same failure instead.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "textio/textio.h"

namespace vexlan {

// Capacity of every sample array: the window of 0.3 s at the highest
// accepted sample frequency, 2000 Hz.
inline constexpr int kMaxWindowSamples = 600;

// Samples indexed from 1, as the rows of the window are counted.
class SampleArray {
 public:
  float& operator[](int k) { return values_[checked(k)]; }
  const float& operator[](int k) const { return values_[checked(k)]; }

 private:
  static std::size_t checked(int k) {
    if (k < 1 || k > kMaxWindowSamples) __builtin_trap();  // a window index past its array
    return static_cast<std::size_t>(k - 1);
  }
  std::array<float, kMaxWindowSamples> values_{};
};

// One eye's analysis window: element k holds data-file row stimulusRow + k - 1.
struct EyeRecording {
  SampleArray firstColumn;   // right hemisphere
  SampleArray secondColumn;  // left hemisphere
};

// The values of the row read last: a value a row leaves out keeps what the
// row before supplied, in whichever file that row was.
struct RowValues {
  float first = 0.0f;
  float second = 0.0f;
};

// Longest path readRecordingWindowFromFile opens.
inline constexpr int kMaxDataFilePath = 4095;

// Everything reading one data file needs: its block buffer plus scan slack,
// its position, its name.  Owned by the caller, one per thread, reusable for
// one file after another; nothing of it is global.
struct DataFileReader {
  InputSource source;
  unsigned char buffer[kDataFileBufferSize];
  char path[kMaxDataFilePath + 1];
};

// Reads rows 1 .. stimulusRow + windowSamples - 1 of the connected `source`
// into `lastRowValues`, keeping the last windowSamples of them in target
// elements 1..windowSamples.  A fault throws ReadingFault with `row` the row
// under way; the caller is an entry point that catches it.  The library's
// reader below and the console's reader share it.
void readWindowRows(InputSource& source, std::int32_t stimulusRow, std::int32_t windowSamples,
                    RowValues& lastRowValues, EyeRecording& target, std::int64_t& row);

// The library's reader.  Opens `path` for reading only (never creates a file;
// descriptor kept at 3 or above), reads rows 1 .. stimulusRow +
// windowSamples - 1 exactly as the console's reader does (same scanner, same
// shortcut, same bits, same faults), starting from `lastRowValues` and
// leaving the last row's values in it, fills target elements
// 1..windowSamples, closes the file.  Returns a Fault of kind None on
// success; otherwise the fault, its unit name the path as given and its row
// the row being read; open failures have statement Open and row 0.  Needs
// stimulusRow >= 1 and 1 <= windowSamples <= kMaxWindowSamples.
//
//   rows "k -k", stimulusRow 5, windowSamples 30, lastRowValues (0, 0)
//     -> target[1..30] = (5, -5) .. (34, -34), lastRowValues (34, -34)
//   the same file with 20 rows          -> F6501, row 21, unit the path
//   a path with no file behind it       -> F6416 "file not found", OPEN, row 0
//
// Data values are never NaN, so a caller may start lastRowValues from a NaN
// to learn which window elements were carried in from the initial values.
Fault readRecordingWindowFromFile(DataFileReader& reader, std::string_view path,
                                  std::int32_t stimulusRow, std::int32_t windowSamples,
                                  RowValues& lastRowValues, EyeRecording& target);

}  // namespace vexlan
