// The data-file reader: one eye's window out of a data file.
//
//   stimulusRow 1, windowSamples 30  -> rows 1..30 into elements 1..30
//   stimulusRow 5, windowSamples 30  -> rows 1..4 read and dropped, rows
//                                       5..34 into elements 1..30
//
// Every row up to the last of the window is read and converted; the lines
// after it are never looked at.
#include "recording/recording.h"

namespace vexlan {
namespace {

// The pair of the row read last, shared by both eyes and every calculation:
// a value a row leaves out keeps what the row before it (in whichever file)
// supplied, 0.0 before the first row of the run.
struct RowValues {
  float first = 0.0f;
  float second = 0.0f;
};
RowValues lastRowValues;

}  // namespace

void readRecordingWindow(const DataFileName& dataFileName, std::int32_t stimulusRow,
                         std::int32_t windowSamples, EyeRecording& target) {
  // 64 bits: the stimulus row may be the largest 32-bit value.
  const std::int64_t lastRow = std::int64_t{stimulusRow} + windowSamples - 1;
  openDataFile(dataFileName);
  for (std::int64_t row = 1; row <= lastRow; ++row) {
    readRowPair(lastRowValues.first, lastRowValues.second);
    if (row >= stimulusRow) {
      const int k = static_cast<int>(row - stimulusRow + 1);
      target.firstColumn[k] = lastRowValues.first;
      target.secondColumn[k] = lastRowValues.second;
    }
  }
  closeDataFile();
}

}  // namespace vexlan
