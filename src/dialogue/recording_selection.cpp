// The selection dialogue of one eye: which data file, which stimulus row,
// then the reading of that eye's window by the console's rules.
#include <cstdint>
#include <string_view>

#include "console/console.h"
#include "dialogue/dialogue.h"
#include "dialogue/screen_lines.h"
#include "recording/recording.h"

namespace vexlan {
namespace {

std::string_view headerLine(SelectionVariant variant) {
  switch (variant) {
    case SelectionVariant::OdFirstSelection: return "      **** OD data ****";
    case SelectionVariant::OdRepeatSelection: return "      *** OD data ***";
    case SelectionVariant::OsSelection: break;
  }
  return "      **** OS data ****";
}

void askDataFileName(RecordingChoice& choice) {
  writeBlankLines(1);
  writeTextLine("      name of datafile");
  readName(choice.dataFileName);
}

// "1" keeps the name typed last, whichever eye it was typed for.
void chooseSameOrOtherFile(RecordingChoice& choice, char& answer) {
  if (askChoice("      same (1) or other (2) datafile", "12", answer) == '2') {
    askDataFileName(choice);
  }
}

// Only the lower bound is checked here; a row past the file's end is met by
// the reading.
void askStimulusRow(RecordingChoice& choice) {
  for (;;) {
    writeBlankLines(1);
    writeTextLine("      row where stimulus was given");
    readIntegerValue(choice.stimulusRow);
    if (choice.stimulusRow >= 1) return;
    writeBlankLines(1);
    writeTextLine("row must be at least 1");
  }
}

}  // namespace

void readRecordingWindow(const DataFileName& dataFileName, std::int32_t stimulusRow,
                         std::int32_t windowSamples, RowValues& lastRowValues,
                         EyeRecording& target) {
  openDataFile(dataFileName);
  InputSource& source = dataFileSource();
  std::int64_t row = 0;
  ErrorNumber stop = kNoError;
  try {
    readWindowRows(source, stimulusRow, windowSamples, lastRowValues, target, row);
  } catch (const ReadingFault& fault) {
    stop = fault.number;
  }
  // Outside the handler: the process ends with no exception left alive.
  if (stop != kNoError) stopWithError(stop, Statement::Read, source.name());
  closeDataFile();
}

void selectRecording(SelectionVariant variant, RecordingChoice& choice, char& answer,
                     std::int32_t windowSamples, RowValues& lastRowValues,
                     EyeRecording& target) {
  writeBlankLines(2);
  writeTextLine(headerLine(variant));
  writeBlankLines(1);
  if (variant == SelectionVariant::OdFirstSelection) {
    askDataFileName(choice);
  } else {
    chooseSameOrOtherFile(choice, answer);
  }
  askStimulusRow(choice);
  readRecordingWindow(choice.dataFileName, choice.stimulusRow, windowSamples, lastRowValues,
                      target);
}

}  // namespace vexlan
