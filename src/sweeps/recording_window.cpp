// One recording argument read with its sweeps: the one way in for every
// recording that is not a console session's single data-file window.
//
//   n170.bdf@face#all          -> the average of every "face" sweep
//   n170.csv@2#1-40 --markers Marker0
//                              -> the average of the first 40 rows marked 2
//   od.dat@301,655             -> the average of the windows at rows 301, 655
//   n170.bdf@face --resample 1000
//                              -> the first sample at 1000 Hz at or after the
//                                 onset of the first "face"
//
// A sweep's window is cut at the analysis rate; with --resample the whole
// recording is converted first and a stimulus stands for the first new
// sample at or after its time, found in exact integer arithmetic.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "formats/formats.h"
#include "sweeps/sweeps.h"
#include "support/exact_arithmetic.h"
#include "recording/recording.h"
#include "textio/textio.h"

namespace vexlan {
namespace {

using Wide = Int128;

// The index (from 0) of the first sample at `rate` at or after `time`.
std::int64_t firstSampleAt(const Fraction& time, const Fraction& rate) {
  return static_cast<std::int64_t>(
      ceilingQuotient(time.numerator * rate.numerator, time.denominator * rate.denominator));
}

// Where a sweep is: its stimulus row at the recording's own rate (0 for an
// onset before the first sample) and the time of its stimulus, an
// annotation's onset as the file writes it or an exact fraction; `name`
// says which sweep it is in messages.
struct Sweep {
  std::int64_t row = 0;
  Fraction time;
  const ExactSeconds* onset = nullptr;
  std::string name;
};

// What the sweeps are cut from.
struct Source {
  std::string path;
  std::unique_ptr<SampledRecording> recording;  // EDF/BDF, BrainVision or a table, read sweep by sweep
  bool ownStimuli = false;                  // EDF/BDF or BrainVision: a rate and annotations of its own
  bool converted = false;                   // its samples are at the analysis rate now
  Fault openFault;                          // a data file that could not be opened
  bool inMemory = false;                    // a converted recording
  std::vector<float> right, left;           // inMemory: every sample
  bool plain = false;                       // a text data file, read by the console's reader
  Fraction rate;                            // the recording's own rate
  std::string unit;                         // as SampledRecording::unit; "" for plain files
  std::int64_t sampleCount = 0;             // at the analysis rate (not known for plain files)
};

Fraction exactRate(const SampleRate& rate) {
  return {static_cast<Wide>(rate.samplesPerRecord) * kTimeUnitsPerSecond, rate.recordDuration};
}

Fraction rowTime(std::int64_t row, const Fraction& rate) {
  return {static_cast<Wide>(row - 1) * rate.denominator, rate.numerator};
}

std::string occurrenceName(const std::string& text, std::int64_t k) {
  return quoted(text) + "#" + std::to_string(k);
}

// The row (from 1) of an annotation's onset, which may lie outside the
// recording: 0 before its first sample.
std::int64_t onsetRow(const Annotation& annotation, const SampleRate& rate) {
  if (annotation.row > 0) return annotation.row;
  if (annotation.onset.negative) return 0;
  // The sample count only bounds the search; an onset past the end gets
  // the row it would have.
  constexpr std::int64_t kFarBeyond = std::int64_t{1} << 62;
  return firstSampleAtOrAfter(annotation.onset, rate, kFarBeyond) + 1;
}

// The sweeps of TEXT#K-L among the annotations or the markers.
std::vector<Sweep> occurrenceSweeps(const Source& source, const SweepChoice& choice, std::string_view stimulus) {
  const std::string where = source.path + ": stimulus " + quoted(stimulus);
  std::vector<Sweep> sweeps;
  std::int64_t seen = 0;
  const auto take = [&](std::int64_t row, Fraction time, const ExactSeconds* onset) {
    ++seen;
    if (seen >= choice.first && (choice.last == 0 || seen <= choice.last))
      sweeps.push_back({row, time, onset, occurrenceName(choice.text, seen)});
  };
  const SampledRecording* recording = source.recording.get();
  if (recording == nullptr) unreadable(where + ": markers need a table with a header line");
  const bool markers = recording->hasMarkers();
  if (markers) {
    for (const Marker& marker : recording->markers())
      if (markerMatches(marker.code, choice.text)) take(marker.row, rowTime(marker.row, source.rate), nullptr);
    if (seen == 0) unreadable(where + ": no row is marked " + choice.text);
  } else if (!source.ownStimuli) {
    unreadable(where + ": give --markers COLUMN to choose rows by their marker");
  } else {
    for (const Annotation& annotation : recording->annotations())
      if (annotation.named(choice.text)) {
        const std::int64_t row = onsetRow(annotation, recording->rate());
        take(row, rowTime(row, source.rate), annotation.row > 0 ? nullptr : &annotation.onset);
      }
    if (seen == 0) unreadable(where + ": no " + std::string(Annotation::noun(recording->annotations())) + " " +
                              quoted(choice.text));
  }
  if (choice.last > seen)
    unreadable(where + ": " + (markers ? "marker" : Annotation::noun(recording->annotations())) + " " + quoted(choice.text) +
               " occurs " + std::to_string(seen) + (seen == 1 ? " time" : " times"));
  return sweeps;
}

// The one sweep of a FILE@ROW, FILE@TEXT, FILE@TEXT#K or FILE@+SECONDS.
Sweep singleSweep(const Source& source, std::string_view stimulus) {
  StimulusChoice choice;
  try {
    choice = parseStimulus(stimulus);
  } catch (const Error& error) {
    throw error.within(source.path + ": ");
  }
  Sweep sweep;
  sweep.name = quoted(stimulus);
  const SampledRecording* recording = source.recording.get();
  if (source.ownStimuli && !(recording->hasMarkers() && choice.kind == StimulusChoice::Kind::Annotation)) {
    // The row and its messages as for every stimulus of a file with a
    // rate and annotations of its own.
    sweep.row = recording->resolveStimulus(stimulus);
    sweep.time = rowTime(sweep.row, source.rate);
    if (choice.kind == StimulusChoice::Kind::Time) {
      sweep.time = {choice.nanoseconds, 1000000000};
    } else if (choice.kind == StimulusChoice::Kind::Annotation) {
      std::int64_t seen = 0;
      for (const Annotation& annotation : recording->annotations())
        if (annotation.named(choice.text) && ++seen == choice.occurrence) {
          if (annotation.row == 0) sweep.onset = &annotation.onset;
          break;
        }
    }
    return sweep;
  }
  switch (choice.kind) {
    case StimulusChoice::Kind::Row: sweep.row = choice.row; break;
    case StimulusChoice::Kind::Time:
      sweep.time = {choice.nanoseconds, 1000000000};
      sweep.row = firstSampleAt(sweep.time, source.rate) + 1;
      return sweep;
    case StimulusChoice::Kind::Annotation: {
      SweepChoice occurrence;
      occurrence.kind = SweepChoice::Kind::Occurrences;
      occurrence.text = choice.text;
      occurrence.first = occurrence.last = choice.occurrence;
      sweep.row = occurrenceSweeps(source, occurrence, stimulus).front().row;
      break;
    }
  }
  sweep.time = rowTime(sweep.row, source.rate);
  return sweep;
}

// Every row of a text data file, for a conversion of its rate: read as the
// console reads a session's first file (a value left out before any row
// supplied one is 0), up to the first row that is not two numbers, the end
// of the file or the notes below the rows.
// A file that cannot be opened gives the console's OPEN stop, as the pairs
// of a single data-file window get it.
Fault readAllRows(const std::string& path, std::vector<float>& right, std::vector<float>& left) {
  auto reader = std::make_unique<DataFileReader>();
  if (path.size() > static_cast<std::size_t>(kMaxDataFilePath) || path.find('\0') != std::string::npos)
    return Fault::inputOutput(ErrorNumber::FileNotFound, Statement::Open, path);
  path.copy(reader->path, path.size());
  reader->path[path.size()] = '\0';
  const ErrorNumber opening = connectFileForReading(reader->source, reader->buffer, reader->path, path);
  if (opening != kNoError) return Fault::inputOutput(opening, Statement::Open, path);
  RowValues values;
  try {
    for (;;) {
      readRowPair(reader->source, values.first, values.second);
      right.push_back(values.first);
      left.push_back(values.second);
    }
  } catch (const ReadingFault&) {
    // The rows end here.
  }
  disconnectFile(reader->source);
  if (right.empty()) unreadable(path + ": no row of two numbers");
  return Fault{};
}

Source openSource(const std::string& path, const ReadingOptions& options, bool rowsOnly) {
  Source source;
  source.path = path;
  source.recording = openSampledRecording(
      path, RecordingChannels{options.channels, options.markers, options.markerMask, options.textRate});
  if (source.recording) {
    source.ownStimuli = detectRecordingFormat(path) != RecordingFormat::Other;
    if (!options.resample) source.recording->requireFrequency(options.frequency);
    source.rate = exactRate(source.recording->rate());
    source.sampleCount = source.recording->sampleCount();
    source.unit = source.recording->unit();
  } else {
    if (!rowsOnly && !options.resample)
      unreadable(path + ": a text data file names its sweeps as rows, ROW,ROW,...");
    source.rate = exactFraction(options.textRate);
    if (options.resample) {
      source.openFault = readAllRows(path, source.right, source.left);
      source.inMemory = true;
      source.sampleCount = static_cast<std::int64_t>(source.right.size());
    } else {
      source.plain = true;
    }
  }
  return source;
}

// Converts the whole recording to the analysis rate; one already at that
// rate keeps its samples as read.
void convertRate(Source& source, const ReadingOptions& options) {
  const Fraction target = exactFraction(options.frequency);
  if (source.rate.numerator * target.denominator == target.numerator * source.rate.denominator) return;
  const double from = static_cast<double>(source.rate.numerator) / static_cast<double>(source.rate.denominator);
  if (source.recording) {
    source.recording->readRows(1, source.sampleCount, source.right, source.left);
    source.inMemory = true;
  }
  source.converted = true;
  source.right = resampleChannel(source.right, from, options.frequency, source.path);
  source.left = resampleChannel(source.left, from, options.frequency, source.path);
  source.sampleCount = static_cast<std::int64_t>(std::min(source.right.size(), source.left.size()));
}

// The sums of the kept sweeps, and what became of the others.
struct Accumulator {
  std::vector<double> right, left;
  std::vector<float> sweepRight, sweepLeft;
  std::int64_t kept = 0, rejected = 0;
};

// Reads the sweep's window into acc.sweepRight/Left; false, with the
// failure set, when the window is not wholly inside the recording.
bool readSweep(const Source& source, const Sweep& sweep, std::int64_t row, std::int32_t n, Accumulator& acc,
               RecordingWindow& result, DataFileReader* reader) {
  const auto outside = [&] {
    result.failure = Failure(ErrorNumber::SweepOutsideRecording,
                             "sweep " + sweep.name +
                                 (row < 1 ? " starts before the recording" : " runs past the end of the recording"),
                             source.path, row < 1 ? 0 : row);
    return false;
  };
  if (row < 1) return outside();
  if (source.plain) {
    EyeRecording window;
    RowValues carried{0.0f, 0.0f};  // as in a session's first file
    if (row > std::numeric_limits<std::int32_t>::max()) return outside();
    const Fault fault = readRecordingWindowFromFile(*reader, source.path, static_cast<std::int32_t>(row), n,
                                                    carried, window);
    if (fault.kind == Fault::Kind::InputOutput && fault.number == ErrorNumber::EndOfFile) return outside();
    if (fault) {
      result.failure = Failure(fault);
      result.failure.file = source.path;
      return false;
    }
    for (int k = 1; k <= n; ++k) {
      acc.sweepRight[static_cast<std::size_t>(k - 1)] = window.firstColumn[k];
      acc.sweepLeft[static_cast<std::size_t>(k - 1)] = window.secondColumn[k];
    }
    return true;
  }
  if (row + n - 1 > source.sampleCount) return outside();
  if (source.inMemory) {
    const auto first = static_cast<std::size_t>(row - 1);
    std::copy_n(source.right.begin() + static_cast<std::ptrdiff_t>(first), n, acc.sweepRight.begin());
    std::copy_n(source.left.begin() + static_cast<std::ptrdiff_t>(first), n, acc.sweepLeft.begin());
  } else {
    source.recording->readRows(row, n, acc.sweepRight, acc.sweepLeft);
  }
  return true;
}

void addSweep(const ReadingOptions& options, Accumulator& acc) {
  if (options.rejecting && (peakToPeakExceeds(acc.sweepRight, options.reject) ||
                            peakToPeakExceeds(acc.sweepLeft, options.reject))) {
    ++acc.rejected;
    return;
  }
  for (std::size_t k = 0; k < acc.right.size(); ++k) {
    acc.right[k] += acc.sweepRight[k];
    acc.left[k] += acc.sweepLeft[k];
  }
  ++acc.kept;
}

// A binary32 rate as edflib's form of one: samples per record over a
// duration in units of 100 ns (1000 Hz -> 1000 per 10^7; 512.5 Hz -> 1025
// per 2 * 10^7).
SampleRate sampleRateOf(float hertz) {
  const Fraction rate = exactFraction(hertz);
  return {static_cast<std::int64_t>(rate.numerator),
          static_cast<std::int64_t>(rate.denominator * kTimeUnitsPerSecond)};
}

// The row of a sweep at the analysis rate: with a conversion, the first new
// sample at or after the stimulus's time.
std::int64_t analysisRow(const Sweep& sweep, const Source& source, const ReadingOptions& options) {
  if (!options.resample || sweep.row < 1 || !source.converted) return sweep.row;
  if (sweep.onset != nullptr)
    return firstSampleAtOrAfter(*sweep.onset, sampleRateOf(options.frequency), source.sampleCount) + 1;
  return firstSampleAt(sweep.time, exactFraction(options.frequency)) + 1;
}

// The sweeps a stimulus names, in onset order.
std::vector<Sweep> sweepsOf(const Source& source, const SweepChoice& choice, std::string_view stimulus) {
  std::vector<Sweep> sweeps;
  switch (choice.kind) {
    case SweepChoice::Kind::Single: sweeps.push_back(singleSweep(source, stimulus)); break;
    case SweepChoice::Kind::Occurrences: sweeps = occurrenceSweeps(source, choice, stimulus); break;
    case SweepChoice::Kind::Rows:
      for (std::size_t i = 0; i < choice.rows.size(); ++i)
        sweeps.push_back({choice.rows[i], rowTime(choice.rows[i], source.rate), nullptr, "#" + std::to_string(i + 1)});
      break;
  }
  return sweeps;
}

// The average of the sweeps into result.right and .left, with the counts;
// false, with the failure set, when a sweep lies outside the recording or
// every sweep is rejected.
bool averageSweeps(const Source& source, const std::vector<Sweep>& sweeps, const ReadingOptions& options,
                   RecordingWindow& result) {
  const auto n = static_cast<std::size_t>(options.windowSamples);
  Accumulator acc;
  acc.right.assign(n, 0.0);
  acc.left.assign(n, 0.0);
  acc.sweepRight.resize(n);
  acc.sweepLeft.resize(n);
  std::unique_ptr<DataFileReader> reader = source.plain ? std::make_unique<DataFileReader>() : nullptr;
  for (const Sweep& sweep : sweeps) {
    if (!readSweep(source, sweep, analysisRow(sweep, source, options), options.windowSamples, acc, result,
                   reader.get()))
      return false;
    addSweep(options, acc);
  }
  result.sweeps = acc.kept;
  result.rejected = acc.rejected;
  if (acc.kept == 0) {
    result.failure = Failure(ErrorNumber::EverySweepRejected, {}, source.path);
    return false;
  }
  result.right.resize(n);
  result.left.resize(n);
  for (std::size_t k = 0; k < n; ++k) {
    result.right[k] = averageOfSum(acc.right[k], acc.kept);
    result.left[k] = averageOfSum(acc.left[k], acc.kept);
  }
  return true;
}

}  // namespace

RecordingWindow readWindow(const std::string& path, std::string_view stimulus, const ReadingOptions& options) {
  SweepChoice choice;
  try {
    choice = parseSweepChoice(stimulus);
  } catch (const Error& error) {
    throw error.within(path + ": ");
  }
  Source source = openSource(path, options, choice.kind == SweepChoice::Kind::Rows);
  const double ownRate = static_cast<double>(source.rate.numerator) / static_cast<double>(source.rate.denominator);
  if (source.openFault) {
    RecordingWindow failed;
    failed.ownRate = ownRate;
    failed.unit = source.unit;
    failed.averaged = choice.kind != SweepChoice::Kind::Single;
    failed.failure = Failure(source.openFault);
    failed.failure.file = path;
    failed.failure.row = 0;
    return failed;
  }
  const std::vector<Sweep> sweeps = sweepsOf(source, choice, stimulus);
  if (options.resample) convertRate(source, options);

  RecordingWindow result;
  result.ownRate = ownRate;
  result.unit = source.unit;
  result.averaged = choice.kind != SweepChoice::Kind::Single;
  const std::int64_t n = options.windowSamples;
  if (!result.averaged) {
    // One sweep: a window past the end is an error of the whole recording.
    result.row = analysisRow(sweeps.front(), source, options);
    if (!source.plain && result.row + n - 1 > source.sampleCount)
      unreadable(path + ": stimulus " + quoted(stimulus) + " (row " + std::to_string(result.row) +
                 "): the window ends at row " + std::to_string(result.row + n - 1) +
                 ", the recording at row " + std::to_string(source.sampleCount));
  }
  if (!averageSweeps(source, sweeps, options, result)) return result;
  // The export of one sweep holds every row up to the window's end.
  if (!result.averaged && options.fromFirstRow) {
    const std::int64_t lastRow = result.row + n - 1;
    if (source.inMemory) {
      result.right.assign(source.right.begin(), source.right.begin() + lastRow);
      result.left.assign(source.left.begin(), source.left.begin() + lastRow);
    } else {
      source.recording->readRows(1, lastRow, result.right, result.left);
    }
  }
  return result;
}

}  // namespace vexlan
