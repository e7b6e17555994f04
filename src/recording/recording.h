// Recording input: which data file and stimulus row each eye uses, and the
// reading of that eye's analysis window out of the file.
//
//   selectRecording(OsSelection, ...) with answer "1" -> the OD file again
//   readRecordingWindow("a.dat", 5, 30, od)           -> rows 5..34 of a.dat
//                                                        in od[1..30]
//
// Every failure (no such row, not a number, a file that cannot be opened)
// ends the program through the stops of src/textio.
#pragma once

#include <array>
#include <cstdint>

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
// eye's window into `target`.  `answer` is the dialogue's answer character.
void selectRecording(SelectionVariant variant, RecordingChoice& choice, char& answer,
                     std::int32_t windowSamples, EyeRecording& target);

// Reads rows 1 to stimulusRow + windowSamples - 1 of the named file and keeps
// the last windowSamples of them in `target`.
void readRecordingWindow(const DataFileName& dataFileName, std::int32_t stimulusRow,
                         std::int32_t windowSamples, EyeRecording& target);

}  // namespace vexlan
