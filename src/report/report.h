// vexlan-report: the coefficient of every OD x OS pair of recordings, each
// computed exactly as a fresh console session computes that pair, with a
// table, CSV or JSON report and an SVG page of the waveforms behind it.
//
//   vexlan-report --frequency 1000 --od od.dat@301 --os os.dat@301
//     -> "od.dat  301  os.dat  301   -.68", then the mean and the range
//   shortestFloatText(0.36477387f)   -> "0.36477387"  (reads back as 0x3EBAC3A4)
//   bitsText(0.36477387f)            -> "0x3EBAC3A4"
//   formatSummaryField(-0.675)       -> " -.68"        (halves away from zero)
//   parseCommandLine({"--frequency", "99", ...}) -> a usage error
//
// Results go to standard output, messages to standard error; the exit status
// is 0 when every pair succeeded, 1 when some pair (or the output) failed, 2
// for a wrong command line.  Every failure that ends a run (a recording, the
// export, the plot) is thrown as the one FormatError and printed by main.
// Data files are only read: the one new file of --export (never over an
// existing file) and the --plot page are all the program writes.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "formats/formats.h"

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
// "out.pdf" -> Pdf, "OUT.PNG" -> Png; any other extension -> nothing.
std::optional<PlotFormat> plotFormatOf(std::string_view path);
// Whether this build renders PDF and PNG (it was built with librsvg and cairo).
bool pageRenderingAvailable();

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
  std::string markers;           // --markers: the marker column of tables
  bool rejecting = false;        // --reject AMPLITUDE given
  float reject = 0.0f;
  bool resample = false;         // --resample HZ given: sampleFrequency is HZ
  float resampleRate = 0.0f;
  float textFrequency = 0.0f;    // the rate of text recordings (--frequency)
};

struct CommandLine {
  enum class Action { Report, Export, Help, Version, UsageError };
  Action action = Action::UsageError;
  ReportOptions options;
  std::string error;  // the usage error's one line, without the program name
};

// Reads the arguments after the program name.  Checks everything that needs
// no file: the frequency's syntax and its range 100..2000 Hz, FILE@ROW, the
// number of jobs, that --plot names no data file.  `defaultJobs` is the
// number of cores.
CommandLine parseCommandLine(const std::vector<std::string_view>& arguments, int defaultJobs);

// Reads every recording that is not a single data-file window (EDF/BDF
// files, tables, stimuli naming sweeps) of the options, the --od and --os
// ones or the exported one: settles the sample frequency from the EDF/BDF
// files' rate when --frequency is not given (they must all agree), resolves
// each stimulus and reads its window or the average of its sweeps (rows 1
// to the end of the window for the export of a single sweep).  Throws
// FormatError, naming the file, at the first error that makes a recording
// unreadable; a recording whose sweeps fail keeps its failure for its pairs.
void prepareRecordings(ReportOptions& options);

// Writes the export's data file (never over an existing file); returns the
// line to print (with the stimulus row to type) or throws FormatError.
std::string writeExport(const ReportOptions& options);

// The text --help prints, and whether this build can write JSON.
std::string_view helpText();
bool jsonAvailable();

// Results -------------------------------------------------------------------

// Why a pair has no coefficient: the console's stop, as data.
struct PairFailure {
  std::string number;   // "F6501", "M6101"
  std::string message;  // "end of file encountered", "floating-point error: invalid"
  std::string file;     // the data file being read; empty for arithmetic faults
  std::int64_t row = 0; // the data-file row being read; 0 when none
};

struct PairResult {
  std::size_t od = 0, os = 0;  // indices into ReportOptions::od and ::os
  bool ok = false;
  float coefficient = 0.0f;
  PairFailure failure;         // when !ok
};

// One eye's signals as the calculation formed them, elements 0..N-1 for
// samples 1..N; the trailing mean and the detrended signal hold values from
// sample M on (NaN before).
struct EyeSignals {
  bool available = false;  // false: no successful pair used this recording
  std::vector<float> difference, movingMean, detrended;
  PairFailure failure;     // why not, when the recording itself failed
};

struct ReportResults {
  float sampleFrequency = 0.0f;
  std::int32_t windowSamples = 0, averagingSamples = 0;
  std::vector<RecordingArgument> od, os;
  std::vector<PairResult> pairs;  // OD-major: od 0 with every os, then od 1, ...
  // Some recording averages sweeps or --reject is given: every form shows
  // each recording's stimulus and its counts of sweeps.
  bool showSweeps = false;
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

// Writers ---------------------------------------------------------------------

// A text as the table and standard error show it: control characters
// (C0 and DEL) escaped so that a name can neither break a line nor steer
// the terminal; every other byte as it stands.
//   shownText("a\nb.dat") -> "a\\nb.dat"     shownText("\x1b[2J") -> "\\x1b[2J"
std::string shownText(std::string_view text);

// Why a pair or a recording has no result, the same on standard error, in
// the table and on the pages:
//   "error F6501: end of file encountered (os2.dat, row 734)"
//   "error M6101: floating-point error: invalid"
std::string failureText(const PairFailure& failure);

std::string writeTable(const ReportResults& results);
std::string writeCsv(const ReportResults& results);
std::string writeJson(const ReportResults& results);  // needs jsonAvailable()

// What the printed report needs beyond the results.
struct PlotRequest {
  PlotFormat format = PlotFormat::Svg;
  std::string path;                        // the name given to --plot
  std::optional<std::string> patient, recorded;
  bool allProducts = false;
  std::string version;                     // the program's, for page 1
};
// The products of at most this many pairs are drawn (the first ones in the
// table's order) unless every pair is asked for: a 100 x 100 report stays a
// document of a few megabytes that opens at once.
inline constexpr std::size_t kDrawnProductPairs = 16;

class PlotError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The files of the plot, each with its bytes: OUT.svg or OUT.pdf alone, or
// OUT-1.png to OUT-n.png, one per page.  Throws PlotError when rendering fails.
struct PlotFile {
  std::string path;
  std::string bytes;
};
std::vector<PlotFile> renderPlot(const ReportResults& results, const PlotRequest& request);
// The SVG document of every page, one below the other.
std::string writeSvgPlot(const ReportResults& results, const PlotRequest& request = {});

// Writes one file of the plot as `path`, whole or not at all: through a new
// file in the same folder renamed into place, so that a failed write leaves
// the old file as it was.  Refuses a symbolic link, anything but a regular
// file, the report's own standard output and every data file the options
// name (also one that does not exist yet, also through a linked folder).
// Returns "" or the one line that says why not:
//   writePlotFile("p.svg", svg, options)   -> "" (p.svg replaced)
//   writePlotFile("od.dat", svg, options)  -> "cannot write the plot od.dat: it is the data file od.dat"
std::string writePlotFile(const std::string& path, std::string_view bytes, const ReportOptions& options);

// Number texts ------------------------------------------------------------

// The shortest decimal that reads back (round to nearest) as exactly this
// binary32 value: "0.36477387", "-1", "1e-05".
std::string shortestFloatText(float value);
// The shortest decimal that reads back as exactly this double.
std::string shortestDoubleText(double value);
// "0x3EBAC3A4": the stored bits, uppercase, eight digits.
std::string bitsText(float value);
// The console's field for a double: 5 characters, 2 decimals, halves away
// from zero on the exact decimal value, no leading zero.
std::string formatSummaryField(double value);

}  // namespace vexlan::report
