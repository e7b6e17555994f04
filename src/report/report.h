// vexlan-report's core: the recordings a report names, the coefficient of
// every OD x OS pair, each computed exactly as a fresh console session
// computes that pair, and the results the writers and the pages show.
//
//   options with od {examples/od.dat@301} and os {examples/os.dat@301} at 1000 Hz
//     -> computeReport(options, false).pairs[0]: ok, the coefficient the
//        console shows as " -.68"
//   summarize(pairs)  -> the mean, minimum and maximum of those that succeeded
//
// Every failure that ends a run (a recording, the export, the plot) is
// thrown as the one vexlan::Error and printed by the program's main; a pair
// that fails keeps its Failure in its result and the others go on.  Data
// files are only read: the one new file of --export (never over an existing
// file) and the --plot pages are all the program writes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/formats.h"
#include "sweeps/sweeps.h"

namespace vexlan::report {

// How a recording argument's window is read, settled when the argument is
// checked (from the file's first bytes, its stimulus and --resample).
enum class RecordingSource {
  DataFile,      // a text data file, at its stimulus row for every pair, as a session reads it
  DataFileOnce,  // a text data file read once before the pairs: its stimulus lists rows, or --resample converts it
  Edf,           // an EDF/BDF file (known by its header)
  Table,         // a text file whose first line holds the channel labels
};

// Whether prepareRecordings reads the window before any pair: every source
// but a data file read at its row.
inline bool readBeforePairs(RecordingSource source) { return source != RecordingSource::DataFile; }

// One recording as the command line names it: FILE@ROW, split at the last
// "@" so that file names may hold "@".  An EDF/BDF file (known by its
// header) may also name its stimulus as FILE@TEXT, FILE@TEXT#K or
// FILE@+SECONDS; `row` is then the row that stimulus resolved to.
struct RecordingArgument {
  std::string text;          // the argument as given
  std::string file;          // before the last "@"
  std::string locator;       // after it: the stimulus, as typed
  std::int32_t row = 0;      // the stimulus row, 1 or more (0: not resolved yet)
  RecordingSource source = RecordingSource::DataFile;
  bool averaged = false;     // the stimulus names sweeps (even just one)
  HeaderIdentity identity;   // EDF/BDF: the patient and the recording as the header names them
  // What prepareRecordings read, for a source read before the pairs: the
  // window's right and left channel, rows row..row+N-1 (the average of its
  // sweeps, or rows 1.. for an export), its counts of sweeps, or why there
  // is no window.
  std::optional<RecordingWindow> readAhead;
  // The counts the report shows, set by computeReport for every recording.
  std::int64_t sweeps = 0;      // sweeps averaged
  std::int64_t rejected = 0;    // sweeps left out by --reject
};

enum class OutputFormat { Table, Csv, Json };

// The plot's form, by the extension of its name: one SVG document with the
// pages one below the other, a PDF of the pages, or one PNG per page.
enum class PlotFormat { Svg, Pdf, Png };

// What the command line asks for.
struct ReportOptions {
  float sampleFrequency = 0.0f;  // binary32, the bits the console reads for the same text
  bool frequencyGiven = false;   // false: the EDF/BDF recordings' rate settles it
  std::vector<RecordingArgument> od, os;
  ChannelLabels channels;        // of every EDF/BDF recording: right, left
  std::string exportPath;        // --export: the data file to write
  RecordingArgument exported;    // --export: the recording it holds
  OutputFormat format = OutputFormat::Table;
  std::string plotPath;  // empty: no plot
  PlotFormat plotFormat = PlotFormat::Svg;
  // The page's identification, in place of what the recordings' headers say.
  std::optional<std::string> patient, recorded;
  bool allProducts = false;  // draw the product of every pair, however many
  int jobs = 1;
  std::string markers;           // --markers: the marker channel or column
  std::int64_t markerMask = -1;  // --marker-mask; negative: the channel's default
  bool rejecting = false;        // --reject AMPLITUDE given
  float reject = 0.0f;
  bool resample = false;         // --resample HZ given: sampleFrequency is HZ
  float resampleRate = 0.0f;
  float textFrequency = 0.0f;    // the rate of text recordings (--frequency)
};

// Reads every recording that is not a single data-file window (EDF/BDF
// files, tables, stimuli naming sweeps) of the options, the --od and --os
// ones or the exported one: settles the sample frequency from the EDF/BDF
// files' rate when --frequency is not given (they must all agree), resolves
// each stimulus and reads its window or the average of its sweeps (rows 1
// to the end of the window for the export of a single sweep).  Throws
// Error, naming the file, at the first error that makes a recording
// unreadable; a recording whose sweeps fail keeps its failure for its pairs.
void prepareRecordings(ReportOptions& options);

// Results -------------------------------------------------------------------

struct PairResult {
  std::size_t od = 0, os = 0;  // indices into ReportOptions::od and ::os
  bool ok = false;
  float coefficient = 0.0f;
  Failure failure;             // when !ok: the console's stop, F6601 or F6602
};

// One eye's signals as the calculation formed them, elements 0..N-1 for
// samples 1..N: the right and the left channel as the pair computed with
// them (a value a row leaves out filled as the session fills it), their
// difference; the trailing mean and the detrended signal hold values from
// sample M on (NaN before).
struct EyeSignals {
  bool available = false;  // false: no successful pair used this recording
  std::vector<float> right, left;
  std::vector<float> difference, movingMean, detrended;
  Failure failure;         // why not, when the recording itself failed
};

// What the recordings were read with beyond the rate, as the command line
// set it: every choice that can change a coefficient, for the pages.
struct ReadingSettings {
  bool frequencyGiven = false;   // false: the EDF/BDF recordings' rate
  ChannelLabels channels;        // right, left
  std::string markers;           // "" for none
  std::int64_t markerMask = -1;  // negative: the channel's default
  bool rejecting = false;
  float reject = 0.0f;
  bool resample = false;         // every recording converted to the sample frequency
  float textFrequency = 0.0f;    // the rate of text recordings
};

struct ReportResults {
  float sampleFrequency = 0.0f;
  ReadingSettings settings;
  std::int32_t windowSamples = 0, averagingSamples = 0;
  std::vector<RecordingArgument> od, os;
  std::vector<PairResult> pairs;  // OD-major: od 0 with every os, then od 1, ...
  // Some recording averages sweeps or --reject is given: every form shows
  // each recording's stimulus and its counts of sweeps.
  bool showSweeps = false;
  // The labels of the channels read from EDF/BDF files and tables (--channels).
  ChannelLabels channels;
  // Filled only when a plot is asked for.
  std::vector<EyeSignals> odSignals, osSignals;
  std::vector<std::vector<float>> productSignals;  // per pair, samples M..N
};

// Mean, minimum and maximum of the successful pairs' coefficients, in double.
struct Summary {
  std::size_t succeeded = 0;
  double mean = 0.0, minimum = 0.0, maximum = 0.0;
};
Summary summarize(const std::vector<PairResult>& pairs);

// Computes every pair with `jobs` threads; reads each recording argument
// once however many pairs it enters.  The result never depends on `jobs`.
ReportResults computeReport(const ReportOptions& options, bool keepSignals);

}  // namespace vexlan::report
