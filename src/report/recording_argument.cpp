// One recording argument's window, read once with NaN as the values carried
// in, so that every pair can put its own carried values in their place.
#include <charconv>
#include <cmath>
#include <limits>
#include <span>

#include "report/recording_argument.h"
#include "report/request.h"

namespace vexlan::report {

// A stimulus row in plain decimal digits; like the console, 1 at least.  An
// EDF/BDF file's or a table's stimulus may also be an annotation, a marker
// or a time, and any recording's may name sweeps: these are resolved once
// the file is read.
void checkLocator(RecordingArgument& argument, const ChannelLabels& channels, bool resample) {
  const std::string_view text = argument.locator;
  const bool edf = detectRecordingFormat(argument.file) != RecordingFormat::Other;
  const bool digitsOnly = !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
  SweepChoice sweeps;
  try {
    sweeps = parseSweepChoice(text);
  } catch (const Error& error) {
    throw Error(ErrorNumber::UsageError, error.what());
  }
  argument.averaged = sweeps.kind != SweepChoice::Kind::Single;
  if (edf || isTableRecording(argument.file, channels)) {
    argument.source = edf ? RecordingSource::Edf : RecordingSource::Table;
    if (text.empty()) throw Error(ErrorNumber::UsageError, "names no stimulus");
    if (!digitsOnly) return;
  } else if (sweeps.kind == SweepChoice::Kind::Occurrences) {
    throw Error(ErrorNumber::UsageError, "a data file without a header line names its sweeps by row: ROW,ROW,...");
  } else if (sweeps.kind == SweepChoice::Kind::Rows || resample) {
    argument.source = RecordingSource::DataFileOnce;
    if (sweeps.kind == SweepChoice::Kind::Rows) return;
  }
  std::int64_t row = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), row);
  if (!digitsOnly || error != std::errc{} || end != text.data() + text.size()) row = 0;
  checkStimulusRow(row);
  argument.row = static_cast<std::int32_t>(row);
}

Fault readEyeWindow(DataFileReader& reader, const RecordingArgument& argument, std::int32_t windowSamples,
                    EyeWindow& window) {
  constexpr float kNotYetSupplied = std::numeric_limits<float>::quiet_NaN();
  if (argument.readAhead) {
    // Read before the pairs; every value is supplied.
    const RecordingWindow& read = *argument.readAhead;
    for (int k = 1; k <= windowSamples; ++k) {
      window.recording.firstColumn[k] = read.right[static_cast<std::size_t>(k - 1)];
      window.recording.secondColumn[k] = read.left[static_cast<std::size_t>(k - 1)];
    }
    window.finalValues = RowValues{read.right.back(), read.left.back()};
    return Fault{};
  }
  window.finalValues = RowValues{kNotYetSupplied, kNotYetSupplied};
  return readRecordingWindowFromFile(reader, argument.file, argument.row, windowSamples, window.finalValues,
                                     window.recording);
}

namespace {

// A single data-file window under --reject: the values the file supplies
// (those carried in from before it are NaN here) span more than the
// amplitude in either channel.
bool rejectedWindow(const EyeWindow& window, std::int32_t windowSamples, float amplitude) {
  const auto exceeds = [&](const SampleArray& values) {
    float supplied[kMaxWindowSamples];
    std::size_t count = 0;
    for (int k = 1; k <= windowSamples; ++k)
      if (!std::isnan(values[k])) supplied[count++] = values[k];
    return peakToPeakExceeds(std::span<const float>(supplied, count), amplitude);
  };
  return exceeds(window.recording.firstColumn) || exceeds(window.recording.secondColumn);
}

}  // namespace

void readArgumentWindow(DataFileReader& reader, const RecordingArgument& argument, std::int32_t windowSamples,
                        const ReportOptions& options, ArgumentWindow& read) {
  if (argument.readAhead) {
    read.sweeps = argument.readAhead->sweeps;
    read.rejected = argument.readAhead->rejected;
    if (argument.readAhead->failed()) {
      read.failure = argument.readAhead->failure;
      return;
    }
  }
  if (const Fault fault = readEyeWindow(reader, argument, windowSamples, read.window)) read.failure = Failure(fault);
  if (argument.readAhead || read.failure) return;
  read.sweeps = 1;
  if (options.rejecting && rejectedWindow(read.window, windowSamples, options.reject)) {
    read.sweeps = 0;
    read.rejected = 1;
    read.failure = Failure(ErrorNumber::EverySweepRejected, {}, argument.file);
  }
}

void fillCarriedValues(const EyeWindow& window, std::int32_t windowSamples, RowValues carriedIn,
                       EyeRecording& recording, RowValues& finalValues) {
  const auto filled = [](float value, float carried) { return std::isnan(value) ? carried : value; };
  for (int k = 1; k <= windowSamples; ++k) {
    recording.firstColumn[k] = filled(window.recording.firstColumn[k], carriedIn.first);
    recording.secondColumn[k] = filled(window.recording.secondColumn[k], carriedIn.second);
  }
  finalValues = RowValues{filled(window.finalValues.first, carriedIn.first),
                          filled(window.finalValues.second, carriedIn.second)};
}

}  // namespace vexlan::report
