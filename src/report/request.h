// The report as a library: typed requests in, typed results out, and every
// check of a value written once, for the command line and the Python module.
//
//   readRecording({.file = "od.dat", .stimulus = "301", .reading = {.frequency = 1000.0f}})
//     -> rows 301..600 of od.dat, row 301, 1 sweep
//   computeReport({.od = {{"od.dat", "301"}}, .os = {{"os.dat", "301"}}, .reading = {.frequency = 1000.0f}})
//     -> one pair, the coefficient the console shows as " -.68"
//   checkFrequency(99.0f, false) -> throws "lies outside 100 to 2000 Hz"
//
// A check of one value throws Error (UsageError) saying why the value is
// refused, as the end of a sentence that its caller begins with the value's
// name ("--frequency '99' ", "frequency 99 Hz ": withName).  A request that
// is wrong in itself throws Error (UsageError), whose message names the
// request's member ("frequency is missing"); a recording that cannot be
// read as asked throws Error (RecordingUnreadable) naming the file, as in
// prepareRecordings.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "report/report.h"

namespace vexlan::report {

// More threads than this only wait for the disk.
inline constexpr int kMaxJobs = 1024;
// A marker channel's values have at most 32 bits (BrainVision's INT_32).
inline constexpr std::int64_t kMaxMarkerMask = 0xFFFFFFFF;

// A number typed as the console reads a typed frequency ("1e3", "2.5+2",
// "2000.00001" give the console's bits); none for a text that is none.
std::optional<float> numberValue(std::string_view text);

// The analysis rate within 100..2000 Hz; with `resampling`, the rate of the
// text recordings, any positive one.
//   checkFrequency(2000.0001f, false) -> throws "lies outside 100 to 2000 Hz"
//   checkFrequency(0.0f, true)        -> throws "must be a positive rate"
void checkFrequency(float frequency, bool resampling);
// The rate recordings are converted to: 100..2000 Hz.
void checkResample(float rate);
// Throws "must be a positive number (in data units)" for 0, -1, NaN.
void checkReject(float amplitude);
// Throws "must be a whole number from 1 to 1024".
void checkJobs(std::int64_t jobs);
// Throws "the stimulus row must be a whole number from 1 to 2147483647".
void checkStimulusRow(std::int64_t row);

// Runs `check`; its usage error comes again as a whole sentence, `before`
// and `after` around its message:
//   withName("--jobs '0' ", [] { checkJobs(0); }) -> throws "--jobs '0' must be a whole number from 1 to 1024"
template <class Check>
void withName(std::string_view before, Check check, std::string_view after = {}) {
  try {
    check();
  } catch (const Error& error) {
    if (!error.failure().is(ErrorNumber::UsageError)) throw;
    throw Error(ErrorNumber::UsageError, std::string(before) + error.what() + std::string(after));
  }
}

// Whether a label is all blanks and tabs (or empty).
bool blankLabel(std::string_view label);
// A channel label with the blanks and tabs around it dropped; none when it
// is blank or holds a comma.
std::optional<std::string> channelLabel(std::string_view given);
// "O4,O3" -> {"O4", "O3"}; none unless two labels with one comma.
std::optional<ChannelLabels> channelLabelsOf(std::string_view text);

// One recording as (file, stimulus): FILE@STIMULUS split at the last "@",
// so that file names may hold "@".
struct RecordingText {
  std::string file;
  std::string stimulus;  // as typed: "301", "face#2", "301,655"
};
// Splits `text`; throws Error (UsageError) with the message, `eye` first:
//   splitRecordingText("--od", "a.dat") -> throws "--od 'a.dat' needs the form FILE@ROW"
RecordingText splitRecordingText(std::string_view eye, std::string_view text);

// The argument of one recording, its stimulus checked (checkLocator) with
// these channels and whether recordings are converted; throws Error
// (UsageError) with the message, `eye` first:
//   "--od '@301' names no file"
//   "od 'a@0': the stimulus row must be a whole number from 1 to 2147483647"
RecordingArgument recordingArgument(std::string_view eye, const RecordingText& recording,
                                    const ChannelLabels& channels, bool resample);

// What the recordings are read with, shared by both requests.
struct ReadingRequest {
  // The analysis rate (binary32); with `resample` the rate of the text
  // recordings.  None: the EDF/BDF recordings' own rate.
  std::optional<float> frequency;
  ChannelLabels channels;         // of every EDF/BDF recording and table
  std::optional<std::string> markers;  // the channel or table column of stimulus markers
  std::optional<std::int64_t> markerMask;  // the bits of a marker channel's codes, 1 to 2^32 - 1
  std::optional<float> reject;    // leave out sweeps whose peak-to-peak exceeds it
  std::optional<float> resample;  // convert every recording to this rate first
};

// Throws Error (UsageError) for a value of `reading` that is refused.
void checkReading(const ReadingRequest& reading);
// Sets what `reading` says in `options`, as the command line does.
void setReading(const ReadingRequest& reading, ReportOptions& options);

struct RecordingRequest {
  std::string file;
  std::string stimulus;
  ReadingRequest reading;
  bool fromFirstRow = false;  // a single sweep: rows 1 to the window's end (an export)
};

// One recording's window as a fresh session reads it (carrying 0 into the
// values the file leaves out before it supplies them), or why it has none.
struct RecordingResult {
  float frequency = 0.0f;  // the analysis rate
  std::int32_t windowSamples = 0, averagingSamples = 0;
  std::vector<float> right, left;  // rows row..row+N-1, or the average; empty on failure
  std::int32_t row = 0;            // a single sweep's stimulus row; 0 for an average
  bool averaged = false;           // the stimulus names sweeps (even just one)
  std::int64_t sweeps = 0, rejected = 0;
  // Why there is no window: a data file's stop or its sweeps' failure, its
  // file always named.
  Failure failure;
  bool failed() const { return static_cast<bool>(failure); }
};

RecordingResult readRecording(const RecordingRequest& request);

// Writes the export's data file `path` (never over an existing file) of the
// recording `read` from `request` (rows from the first); returns the line
// to print (with the stimulus row to type) or throws Error (ExportFailed).
std::string writeExport(const std::string& path, const RecordingRequest& request, const RecordingResult& read);

struct ReportRequest {
  std::vector<RecordingText> od, os;  // each eye's recordings
  ReadingRequest reading;
  std::int64_t jobs = 1;  // pairs computed at a time
  bool keepSignals = false;  // fill the results' signals, as a plot needs
};

// Every OD x OS pair as computeReport(options, keepSignals) computes it,
// after the checks of the command line and prepareRecordings.
ReportResults computeReport(const ReportRequest& request);

// The options of the request, checked; the recordings not read yet.
ReportOptions reportOptions(const ReportRequest& request);

// Refuses two arguments that read the same pipe or device at different
// rows, which gives its rows only once: throws Error (UsageError) "'a@1'
// and 'b@2' read the same pipe or device, which gives its rows only once".
void checkStreams(const ReportOptions& options);

}  // namespace vexlan::report
