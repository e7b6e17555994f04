// The checks of the report's values and its two typed calls.
//
//   numberValue("1e3") -> 1000.0f     numberValue("1000Hz") -> none
//   recordingArgument("od", {"a.dat", "x"}, ...) on a data file
//     -> throws "od 'a.dat@x': the stimulus row must be a whole number from 1 to 2147483647"
//   computeReport(request) == computeReport(options of the same command line, keepSignals)
#include "report/request.h"

#include <sys/stat.h>

#include <memory>
#include <tuple>
#include <utility>

#include "analysis/analysis.h"
#include "report/recording_argument.h"
#include "report/writers.h"
#include "textio/textio.h"

namespace vexlan::report {
namespace {

// What the messages quote with: od 'a@0': ...
constexpr char kQuote = '\'';

// The largest stimulus row: the console counts rows in 32-bit integers.
constexpr std::int64_t kMaxStimulusRow = 2147483647;

// Refusals made here carry UsageError, the number that withName and recordingArgument look for
// before they add a name to the message; an Error with another number passes through both
// unchanged.
[[noreturn]] void refuse(std::string message) { throw Error(ErrorNumber::UsageError, std::move(message)); }

// A rate as the request's messages show it: "frequency 99 Hz".
std::string rateText(std::string_view name, float rate) {
  return std::string(name) + " " + shortestFloatText(rate) + " Hz";
}

}  // namespace

std::optional<float> numberValue(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const RealConversion conversion = convertRealValue(text);
  if (conversion.error != kNoError) return std::nullopt;
  return conversion.value;
}

void checkFrequency(float frequency, bool resampling) {
  // Without resampling the analysis runs at it, within the console's range;
  // with it, it is the rate of the text recordings.
  if (!resampling && !isAcceptedSampleFrequency(frequency)) refuse("lies outside 100 to 2000 Hz");
  // The negated comparison also refuses NaN, for which every comparison is false; "frequency <= 0"
  // would let it through.
  if (resampling && !(frequency > 0.0f)) refuse("must be a positive rate");
}

void checkResample(float rate) {
  if (!isAcceptedSampleFrequency(rate)) refuse("lies outside 100 to 2000 Hz");
}

void checkReject(float amplitude) {
  if (!(amplitude > 0.0f)) refuse("must be a positive number (in data units)");
}

// The count arrives as 64 bits so that it is compared before reportOptions narrows it to int. The
// message spells out kMaxJobs, so the two must change together.
void checkJobs(std::int64_t jobs) {
  if (jobs < 1 || jobs > kMaxJobs) refuse("must be a whole number from 1 to 1024");
}

void checkStimulusRow(std::int64_t row) {
  // Taking 64 bits lets 2147483648 arrive as itself and be refused, where a 32-bit parameter could
  // not hold it.
  if (row < 1 || row > kMaxStimulusRow) refuse("the stimulus row must be a whole number from 1 to 2147483647");
}

bool blankLabel(std::string_view label) { return trimmed(label).empty(); }

std::optional<std::string> channelLabel(std::string_view given) {
  // A comma is refused because channelLabelsOf uses it as the separator between the two labels.
  if (blankLabel(given) || given.find(',') != std::string_view::npos) return std::nullopt;
  return std::string(trimmed(given));
}

std::optional<ChannelLabels> channelLabelsOf(std::string_view text) {
  // Splitting at the first comma is enough to refuse a third label: "a,b,c" gives "a" and "b,c",
  // and channelLabel turns the second away for its comma. " O4 , O3" gives "O4" and "O3".
  const std::size_t comma = text.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  const std::optional<std::string> right = channelLabel(text.substr(0, comma));
  const std::optional<std::string> left = channelLabel(text.substr(comma + 1));
  if (!right || !left) return std::nullopt;
  return ChannelLabels{*right, *left};
}

RecordingText splitRecordingText(std::string_view eye, std::string_view text) {
  const std::size_t at = text.rfind('@');
  if (at == std::string_view::npos) refuse(std::string(eye) + " " + quoted(text, kQuote) + " needs the form FILE@ROW");
  return RecordingText{std::string(text.substr(0, at)), std::string(text.substr(at + 1))};
}

RecordingArgument recordingArgument(std::string_view eye, const RecordingText& recording,
                                    const ChannelLabels& channels, bool resample) {
  RecordingArgument argument;
  // The text is put together again from its two parts, so messages quote FILE@ROW even when the
  // request gave file and stimulus as separate members.
  argument.text = recording.file + "@" + recording.stimulus;
  argument.file = recording.file;
  argument.locator = recording.stimulus;
  const std::string named = std::string(eye) + " " + quoted(argument.text, kQuote);
  if (argument.file.empty()) refuse(named + " names no file");
  try {
    checkLocator(argument, channels, resample);
  } catch (const Error& error) {
    // Only a refused stimulus is the request's; a file that cannot be read ends it as it is.
    if (!error.failure().is(ErrorNumber::UsageError)) throw;
    // The prefix turns the bare message of a refused row into "od 'a@0': the stimulus row must be
    // ...".
    throw error.within(named + ": ");
  }
  return argument;
}

// The first refused value ends the check. It must run before setReading, which checks nothing
// itself; readRecording and reportOptions both keep that order.
void checkReading(const ReadingRequest& reading) {
  // 99 Hz without resample is refused with "frequency 99 Hz lies outside 100 to 2000 Hz; resample
  // converts other rates". With resample the same 99 Hz passes, and the hint is left off other
  // refusals.
  if (reading.frequency)
    withName(rateText("frequency", *reading.frequency) + " ",
             [&] { checkFrequency(*reading.frequency, reading.resample.has_value()); },
             reading.resample ? "" : "; resample converts other rates");
  if (reading.resample) {
    withName(rateText("resample", *reading.resample) + " ", [&] { checkResample(*reading.resample); });
    // The rate is checked first, so a rate out of range gets the same message whether or not this
    // build can resample.
    if (!resamplingBuiltIn()) refuse("resample is not available: this build has no libsamplerate");
  }
  if (reading.reject)
    withName("reject " + shortestFloatText(*reading.reject) + " ", [&] { checkReject(*reading.reject); });
  if (reading.markers && blankLabel(*reading.markers)) refuse("markers needs a channel or column label");
  if (reading.markerMask) {
    if (!reading.markers) refuse("marker mask needs markers: the channel whose codes it masks");
    if (*reading.markerMask < 1 || *reading.markerMask > kMaxMarkerMask)
      refuse("marker mask " + std::to_string(*reading.markerMask) + " must be from 1 to " +
             std::to_string(kMaxMarkerMask));
  }
  for (const std::string* label : {&reading.channels.right, &reading.channels.left})
    if (!channelLabel(*label)) refuse("channels: " + quoted(*label, kQuote) + " is not a channel label");
  // Labels are compared by their keys and not by their text, so two spellings with one key count
  // as the same channel. Both are known to be usable labels by now.
  if (labelKey(reading.channels.right) == labelKey(reading.channels.left))
    refuse("channels: " + quoted(reading.channels.right, kQuote) + " and " + quoted(reading.channels.left, kQuote) +
           " name the same channel for both sides");
}

void setReading(const ReadingRequest& reading, ReportOptions& options) {
  // After checkReading both labels convert, so the fallback to the text as given is not taken.
  options.channels = ChannelLabels{channelLabel(reading.channels.right).value_or(reading.channels.right),
                                   channelLabel(reading.channels.left).value_or(reading.channels.left)};
  options.markers = reading.markers.value_or("");
  // -1 lies outside the accepted masks, 1 to kMaxMarkerMask, and so can mean that none was given.
  options.markerMask = reading.markerMask.value_or(-1);
  options.rejecting = reading.reject.has_value();
  options.reject = reading.reject.value_or(0.0f);
  options.frequencyGiven = reading.frequency.has_value();
  options.sampleFrequency = reading.frequency.value_or(0.0f);
  // This copy must be taken before resample overwrites sampleFrequency. With frequency 500 and
  // resample 1000, textFrequency stays 500 while sampleFrequency becomes 1000.
  options.textFrequency = options.sampleFrequency;
  options.resample = reading.resample.has_value();
  options.resampleRate = reading.resample.value_or(0.0f);
  if (options.resample) {
    options.sampleFrequency = options.resampleRate;
    options.frequencyGiven = true;  // the analysis rate is settled
  }
}

// A pipe, FIFO, terminal or device gives its bytes once: two windows of it
// would each get what the other left, in the order the threads ran.  The
// same one at the same row is read once for all (computeReport); at two
// rows it is refused.
void checkStreams(const ReportOptions& options) {
  // The pointers refer to elements of options.od and options.os, which stay valid because neither
  // vector changes during the check.
  std::vector<std::pair<const RecordingArgument*, struct stat>> streams;
  for (const auto* eye : {&options.od, &options.os}) {
    for (const RecordingArgument& argument : *eye) {
      struct stat status {};
      // A file whose status cannot be had is passed over here, and so are regular files and
      // directories.
      if (::stat(argument.file.c_str(), &status) != 0 || S_ISREG(status.st_mode) || S_ISDIR(status.st_mode))
        continue;
      for (const auto& [seen, seenStatus] : streams) {
        // Device and inode identify the pipe itself, so two different paths to it are still
        // recognised as one.
        if (seenStatus.st_dev == status.st_dev && seenStatus.st_ino == status.st_ino && seen->row != argument.row)
          refuse(quoted(seen->text, kQuote) + " and " + quoted(argument.text, kQuote) +
                 " read the same pipe or device, which gives its rows only once");
      }
      streams.emplace_back(&argument, status);
    }
  }
}

// Runs one recording through the same checks and settings as a report, as the only entry of
// options.od. Refused requests throw; a window that cannot be filled comes back in result.failure.
RecordingResult readRecording(const RecordingRequest& request) {
  checkReading(request.reading);
  ReportOptions options;
  setReading(request.reading, options);
  RecordingArgument argument = recordingArgument("recording", RecordingText{request.file, request.stimulus},
                                                 options.channels, options.resample);
  // Only EDF/BDF files carry their sample rate.
  if (!request.reading.frequency && argument.source != RecordingSource::Edf) refuse("frequency is missing");
  // This check also guarantees that the recording enters readAhead below, on which the
  // fromFirstRow branch relies when it follows recording.readAhead.
  if (request.fromFirstRow && !readBeforePairs(argument.source))
    refuse("recording " + quoted(argument.text, kQuote) +
           ": rows from the first need an EDF/BDF file, a table or sweeps");
  // The argument is moved, so from here on only the reference into options.od may be used. It
  // stays valid because nothing more is added to that vector.
  options.od.push_back(std::move(argument));
  RecordingArgument& recording = options.od.front();
  std::vector<RecordingArgument*> readAhead;
  if (readBeforePairs(recording.source)) readAhead.push_back(&recording);
  prepareArguments(options, readAhead, request.fromFirstRow);

  RecordingResult result;
  // The rate is taken only after prepareArguments: with neither frequency nor resample given,
  // setReading left it at 0.
  result.frequency = options.sampleFrequency;
  deriveAnalysisWindows(options.sampleFrequency, result.windowSamples, result.averagingSamples);
  result.averaged = recording.averaged;
  result.row = recording.averaged ? 0 : recording.row;
  const std::int32_t n = result.windowSamples;
  auto reader = std::make_unique<DataFileReader>();
  auto read = std::make_unique<ArgumentWindow>();
  readArgumentWindow(*reader, recording, n, options, *read);
  // The counts are copied before the failure test, so a failed result still tells how many sweeps
  // were used and rejected.
  result.sweeps = read->sweeps;
  result.rejected = read->rejected;
  if (!read->ok()) {
    result.failure = read->failure;
    return result;
  }
  if (request.fromFirstRow) {
    result.right = recording.readAhead->right;
    result.left = recording.readAhead->left;
    return result;
  }
  // As at the start of a session: (0, 0) carried in.
  auto session = std::make_unique<EyeRecording>();
  RowValues finalValues;
  fillCarriedValues(read->window, n, RowValues{0.0f, 0.0f}, *session, finalValues);
  // The session's columns are indexed from 1 to n, while the result's vectors start at 0.
  for (std::int32_t k = 1; k <= n; ++k) {
    result.right.push_back(session->firstColumn[k]);
    result.left.push_back(session->secondColumn[k]);
  }
  return result;
}

ReportOptions reportOptions(const ReportRequest& request) {
  checkReading(request.reading);
  ReportOptions options;
  setReading(request.reading, options);
  withName("jobs " + std::to_string(request.jobs) + " ", [&] { checkJobs(request.jobs); });
  options.jobs = static_cast<int>(request.jobs);
  // One loop serves both eyes, od first, so when both hold a bad recording the message is about
  // od.
  for (const auto& [eye, given, into] : {std::tuple{"od", &request.od, &options.od},
                                         std::tuple{"os", &request.os, &options.os}}) {
    for (const RecordingText& recording : *given)
      into->push_back(recordingArgument(eye, recording, options.channels, options.resample));
  }
  // This is also true for empty lists, so it is asked only after both eyes are known to have a
  // recording.
  const auto allEdf = [&] {
    for (const auto* eye : {&options.od, &options.os})
      for (const RecordingArgument& argument : *eye)
        if (argument.source != RecordingSource::Edf) return false;
    return true;
  };
  // The request is asked and not options.frequencyGiven, which setReading also sets for resample
  // alone; text recordings still need their own rate then.
  const bool frequencyGiven = request.reading.frequency.has_value();
  if (!frequencyGiven && options.od.empty() && options.os.empty()) refuse("frequency is missing");
  if (options.od.empty()) refuse("no od recording given");
  if (options.os.empty()) refuse("no os recording given");
  if (!frequencyGiven && !allEdf()) refuse("frequency is missing");
  // The rows must be settled for this comparison, so it follows the building of every argument.
  checkStreams(options);
  return options;
}

ReportResults computeReport(const ReportRequest& request) {
  ReportOptions options = reportOptions(request);
  // reportOptions only checks the request; the recordings have to be prepared before the pairs can
  // be computed from the same options.
  prepareRecordings(options);
  return computeReport(options, request.keepSignals);
}

}  // namespace vexlan::report
