// The EDF/BDF recording arguments: opened before any pair is computed, so
// that their sample rate can settle the frequency and their stimuli (rows,
// annotation texts, times) become the rows the report shows.
//
//   --od od.edf@flash#2 --os os.edf@+0.5, both at 256 Hz
//     -> frequency 256 Hz; od row 259, os row 129; windows of 76 samples
//
// Each file is opened, read and closed argument by argument (edflib opens a
// file only once at a time, and one file may serve both eyes).
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "report/report.h"

namespace vexlan::report {
namespace {

// The range the console accepts.
constexpr float kMinSampleFrequency = 100.0f;
constexpr float kMaxSampleFrequency = 2000.0f;

std::vector<RecordingArgument*> edfArguments(ReportOptions& options) {
  std::vector<RecordingArgument*> found;
  if (!options.exportPath.empty()) {
    found.push_back(&options.exported);
    return found;
  }
  for (auto* eye : {&options.od, &options.os})
    for (RecordingArgument& argument : *eye)
      if (argument.edf) found.push_back(&argument);
  return found;
}

// Sets options.sampleFrequency from the files when --frequency is not given.
void settleFrequency(ReportOptions& options, const std::vector<RecordingArgument*>& arguments) {
  if (options.frequencyGiven || arguments.empty()) return;
  const RecordingArgument* first = nullptr;
  SampleRate firstRate;
  for (const RecordingArgument* argument : arguments) {
    const SampleRate rate = EdfRecording::open(argument->file, options.channels).rate();
    if (first == nullptr) {
      first = argument;
      firstRate = rate;
    } else if (rate.binary32() != firstRate.binary32()) {
      throw FormatError(argument->file + ": sampled at " + rate.text() + ", " + first->file + " at " +
                        firstRate.text() + "; give --frequency");
    }
  }
  const float frequency = firstRate.binary32();
  if (!(frequency >= kMinSampleFrequency) || frequency > kMaxSampleFrequency)
    throw FormatError(first->file + ": the sample rate " + firstRate.text() + " lies outside 100 to 2000 Hz");
  options.sampleFrequency = frequency;
}

}  // namespace

std::string prepareEdfRecordings(ReportOptions& options) {
  const std::vector<RecordingArgument*> arguments = edfArguments(options);
  try {
    settleFrequency(options, arguments);
    std::int32_t windowSamples = 0, averagingSamples = 0;
    deriveAnalysisWindows(options.sampleFrequency, windowSamples, averagingSamples);
    const bool exporting = !options.exportPath.empty();
    for (RecordingArgument* argument : arguments) {
      const EdfRecording recording = EdfRecording::open(argument->file, options.channels);
      recording.requireFrequency(options.sampleFrequency);
      const std::int64_t row = recording.resolveStimulus(argument->locator);
      const std::int64_t lastRow = row + windowSamples - 1;
      if (lastRow > recording.sampleCount()) {
        throw FormatError(argument->file + ": stimulus \"" + argument->locator + "\" (row " + std::to_string(row) +
                          "): the window ends at row " + std::to_string(lastRow) + ", the recording at row " +
                          std::to_string(recording.sampleCount()));
      }
      argument->row = static_cast<std::int32_t>(row);
      argument->identity = readHeaderIdentity(argument->file);
      // The export holds every row up to the window's end; a report only the window.
      const std::int64_t firstRow = exporting ? 1 : row;
      recording.readRows(firstRow, lastRow - firstRow + 1, argument->right, argument->left);
    }
  } catch (const FormatError& error) {
    return error.what();
  }
  return {};
}

std::string writeExport(const ReportOptions& options) {
  const RecordingArgument& recording = options.exported;
  writeDataFile(options.exportPath, recording.right, recording.left);
  return options.exportPath + ": rows 1 to " + std::to_string(recording.right.size()) + " of " + recording.file +
         " (" + options.channels.right + ", " + options.channels.left + " at " +
         shortestFloatText(options.sampleFrequency) + " Hz)\nstimulus row: " + std::to_string(recording.row) + "\n";
}

}  // namespace vexlan::report
