// Recording input: which data file and stimulus row each eye uses, and the
// reading of that eye's analysis window out of the file.
//
//   selectRecording(OsSelection, ...) with answer "1" -> the OD file again
//   readRecordingWindow("a.dat", 5, 30, last, od)     -> rows 5..34 of a.dat
//                                                        in od[1..30]
//   readRecordingWindowFromFile(reader, "od2.dat", 500, 30, last, od)
//     on a file whose row 512 holds "1.5 abc"
//     -> Fault F6103 "invalid REAL", unit "od2.dat", row 512
//
// The console's reader ends the program on every failure (no such row, not a
// number, a file that cannot be opened) through the stops of src/textio;
// readRecordingWindowFromFile returns the same failure as a Fault instead.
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

// The three ways an eye's recording is chosen.
enum class SelectionVariant {
  OdFirstSelection,   // "**** OD data ****", a name is typed
  OdRepeatSelection,  // "*** OD data ***", same or other file
  OsSelection,        // "**** OS data ****", same or other file
};

// What the selections share across eyes and calculations.
struct RecordingChoice {
  DataFileName dataFileName{};  // the name typed last
  std::int32_t stimulusRow = 0;
};

// Asks for the data file and the stimulus row of one eye, then reads that
// eye's window into `target`.  `answer` is the dialogue's answer character,
// `lastRowValues` the console's one pair for the whole run.
void selectRecording(SelectionVariant variant, RecordingChoice& choice, char& answer,
                     std::int32_t windowSamples, RowValues& lastRowValues,
                     EyeRecording& target);

// The console's reader: opens the named file by the console's rules (blank
// names, arguments, devices, creation of a missing file), reads rows 1 to
// stimulusRow + windowSamples - 1 into `lastRowValues` and keeps the last
// windowSamples of them in `target`, then closes the file.  Every failure
// ends the program.
void readRecordingWindow(const DataFileName& dataFileName, std::int32_t stimulusRow,
                         std::int32_t windowSamples, RowValues& lastRowValues,
                         EyeRecording& target);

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
