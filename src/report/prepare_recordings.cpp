// The recordings read before any pair is computed: EDF/BDF files, whose
// sample rate can settle the frequency and whose stimuli (rows, annotation
// texts, times) become the rows the report shows, tables with a header
// line, and every stimulus that names sweeps, whose average is the window.
//
//   --od od.edf@flash#2 --os os.edf@+0.5, both at 256 Hz
//     -> frequency 256 Hz; od row 259, os row 129; windows of 76 samples
//   --od n170.bdf@face#all -> the average of every "face" sweep
//
// Each file is opened, read and closed argument by argument (one file may
// serve both eyes).
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "export/export.h"
#include "report/recording_argument.h"
#include "report/report.h"
#include "report/request.h"
#include "report/writers.h"

namespace vexlan::report {
namespace {

std::vector<RecordingArgument*> prereadArguments(ReportOptions& options) {
  std::vector<RecordingArgument*> found;
  if (!options.exportPath.empty()) {
    found.push_back(&options.exported);
    return found;
  }
  for (auto* eye : {&options.od, &options.os})
    for (RecordingArgument& argument : *eye)
      if (readBeforePairs(argument.source)) found.push_back(&argument);
  return found;
}

// Sets options.sampleFrequency from the files when --frequency is not given.
void settleFrequency(ReportOptions& options, const std::vector<RecordingArgument*>& arguments) {
  if (options.frequencyGiven || arguments.empty()) return;
  const RecordingArgument* first = nullptr;
  SampleRate firstRate;
  for (const RecordingArgument* argument : arguments) {
    if (argument->source != RecordingSource::Edf) continue;
    const SampleRate rate = openSampledRecording(argument->file, RecordingChannels{options.channels, {}, -1, 0.0f})->rate();
    if (first == nullptr) {
      first = argument;
      firstRate = rate;
    } else if (rate.binary32() != firstRate.binary32()) {
      unreadable(argument->file + ": sampled at " + rate.text() + ", " + first->file + " at " +
                 firstRate.text() + "; give --frequency");
    }
  }
  const float frequency = firstRate.binary32();
  if (!isAcceptedSampleFrequency(frequency))
    unreadable(first->file + ": the sample rate " + firstRate.text() +
               " lies outside 100 to 2000 Hz; convert it with --resample HZ");
  options.sampleFrequency = frequency;
}

}  // namespace

void prepareRecordings(ReportOptions& options) {
  prepareArguments(options, prereadArguments(options), !options.exportPath.empty());
}

void prepareArguments(ReportOptions& options, const std::vector<RecordingArgument*>& arguments, bool fromFirstRow) {
  settleFrequency(options, arguments);
  std::int32_t windowSamples = 0, averagingSamples = 0;
  deriveAnalysisWindows(options.sampleFrequency, windowSamples, averagingSamples);
  ReadingOptions reading;
  reading.channels = options.channels;
  reading.markers = options.markers;
  reading.markerMask = options.markerMask;
  reading.frequency = options.sampleFrequency;
  reading.textRate = options.textFrequency;
  reading.resample = options.resample;
  reading.rejecting = options.rejecting;
  reading.reject = options.reject;
  reading.windowSamples = windowSamples;
  // The export of one sweep holds every row up to the window's end.
  reading.fromFirstRow = fromFirstRow;
  for (RecordingArgument* argument : arguments) {
    RecordingWindow window = readWindow(argument->file, argument->locator, reading);
    // A recording that failed before its stimulus resolved keeps the row typed.
    if (window.row > 0 || window.averaged) argument->row = static_cast<std::int32_t>(window.row);
    argument->readAhead = std::move(window);
    argument->identity = readHeaderIdentity(argument->file);
  }
}

std::string writeExport(const std::string& path, const RecordingRequest& request, const RecordingResult& read) {
  const std::string text = request.file + "@" + request.stimulus;
  if (read.failed()) {
    // The recording's own failure, on the line of the export it ends.
    std::string why = text + ": error " + std::string(read.failure.code().view()) + ": " +
                      std::string(read.failure.message());
    if (read.failure.row > 0) why += " (row " + std::to_string(read.failure.row) + ")";
    throw Error(ErrorNumber::ExportFailed, why);
  }
  writeDataFile(path, read.right, read.left);
  const ChannelLabels& labels = request.reading.channels;
  const std::string channels = " (" + labels.right + ", " + labels.left + " at " +
                               shortestFloatText(read.frequency) + " Hz)";
  if (!read.averaged)
    return path + ": rows 1 to " + std::to_string(read.right.size()) + " of " + request.file + channels +
           "\nstimulus row: " + std::to_string(read.row) + "\n";
  std::string counts = std::to_string(read.sweeps) + (read.sweeps == 1 ? " sweep" : " sweeps");
  if (request.reading.reject) counts += " (" + std::to_string(read.rejected) + " rejected)";
  return path + ": the average of " + counts + " of " + text + channels + ", " + std::to_string(read.right.size()) +
         " rows\nstimulus row: 1\n";
}

}  // namespace vexlan::report
