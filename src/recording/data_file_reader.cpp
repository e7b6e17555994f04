// The data-file reader: one eye's window out of a data file.
//
//   stimulusRow 1, windowSamples 30  -> rows 1..30 into elements 1..30
//   stimulusRow 5, windowSamples 30  -> rows 1..4 read and dropped, rows
//                                       5..34 into elements 1..30
//
// Every row up to the last of the window is read and converted; the lines
// after it are never looked at.  The console's reader (src/dialogue) shares
// the loop over the rows and differs only in how the file is opened and what
// becomes of a fault.
#include <cstdint>
#include <cstring>
#include <string_view>

#include "recording/recording.h"
#include "textio/textio.h"

namespace vexlan {

void readWindowRows(InputSource& source, std::int32_t stimulusRow, std::int32_t windowSamples,
                    RowValues& lastRowValues, EyeRecording& target, std::int64_t& row) {
  // 64 bits: the stimulus row may be the largest 32-bit value.
  const std::int64_t lastRow = std::int64_t{stimulusRow} + windowSamples - 1;
  row = 1;
  while (row <= lastRow) {
    if (row < stimulusRow) {
      // The rows before the window, many at a time; a row that ends the run
      // early is read on its own below.
      row += readDroppedRows(source, stimulusRow - row, lastRowValues.first, lastRowValues.second);
      if (row == stimulusRow) continue;
    }
    readRowPair(source, lastRowValues.first, lastRowValues.second);
    if (row >= stimulusRow) {
      const int k = static_cast<int>(row - stimulusRow + 1);
      target.firstColumn[k] = lastRowValues.first;
      target.secondColumn[k] = lastRowValues.second;
    }
    ++row;
  }
}

Fault readRecordingWindowFromFile(DataFileReader& reader, std::string_view path,
                                  std::int32_t stimulusRow, std::int32_t windowSamples,
                                  RowValues& lastRowValues, EyeRecording& target) {
  // A zero byte would end the path early and open some other file.
  if (path.size() > static_cast<std::size_t>(kMaxDataFilePath) ||
      std::memchr(path.data(), '\0', path.size()) != nullptr) {
    return Fault::inputOutput(ErrorNumber::FileNotFound, Statement::Open, path);
  }
  std::memcpy(reader.path, path.data(), path.size());
  reader.path[path.size()] = '\0';
  const ErrorNumber opening = connectFileForReading(reader.source, reader.buffer, reader.path, path);
  if (opening != kNoError) return Fault::inputOutput(opening, Statement::Open, path);
  std::int64_t row = 0;
  Fault fault;
  try {
    readWindowRows(reader.source, stimulusRow, windowSamples, lastRowValues, target, row);
  } catch (const ReadingFault& stop) {
    fault = Fault::inputOutput(stop.number, Statement::Read, path, row);
  }
  disconnectFile(reader.source);
  return fault;
}

}  // namespace vexlan
