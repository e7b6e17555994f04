// Reading the window of one recording argument, once, for every pair it
// enters.
//
//   readEyeWindow(reader, {file "od.dat", row 301}, 300, window)
//     -> rows 1..600 of od.dat read, rows 301..600 in window.recording
//   a first row ",2.5" -> window.recording.firstColumn[1] is NaN: the value
//     comes from before the file, so each pair fills it in itself
//   readArgumentWindow(reader, argument, 300, options rejecting 100 uV) on a
//     window spanning more -> failure F6601 "every sweep rejected", 0 sweeps, 1 rejected
//
// This is the one place that knows a recording argument's file format; a
// further format plugs in here, giving a window and, for the values it does
// not supply, NaN.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "analysis/analysis.h"
#include "recording/recording.h"
#include "report/report.h"

namespace vexlan::report {

// An eye's window before the values carried into it are known.  Elements
// 1..windowSamples of the recording hold the file's values; where the file
// left a value out with no row of its own before supplying one, the element
// is NaN (the conversion never yields NaN), and so is that member of
// `finalValues`, the values of the last row read.
struct EyeWindow {
  EyeRecording recording;
  RowValues finalValues;
};

// Checks the text after the last "@" and sets what it names (the stimulus
// row); throws Error (UsageError) saying why it is wrong.  Only the file's
// first bytes are read, to tell an EDF/BDF file or a table (its first line
// holds the channel labels), whose stimulus may also be an annotation, a
// marker or a time, and sweeps (resolved by prepareRecordings).  A text
// data file takes a row or a list of rows.
//   "301" -> row 301     "301,655" -> sweeps, read before the pairs
//   "0", "-3", "x", "" -> throws "the stimulus row must be ..."
void checkLocator(RecordingArgument& argument, const ChannelLabels& channels, bool resample);

// Reads every recording of `arguments` (all of them read before the pairs)
// as prepareRecordings does, settling the options' frequency from EDF/BDF
// files where it is not given; `fromFirstRow` reads rows 1 to the window's
// end of a single sweep (an export).  Throws Error as prepareRecordings.
void prepareArguments(ReportOptions& options, const std::vector<RecordingArgument*>& arguments, bool fromFirstRow);

// Reads the window the argument names.  The fault, if any, names the file.
Fault readEyeWindow(DataFileReader& reader, const RecordingArgument& argument, std::int32_t windowSamples,
                    EyeWindow& window);

// One argument's window as every pair reads it, with its counts of sweeps,
// or why there is none: its failure when read before the pairs, a data
// file's stop, or under --reject a single window that spans too much
// (F6601, as an average of one sweep).
//   {od.dat@301} -> the window, sweeps 1
//   {od.dat@301} with --reject 1, a window spanning 3 -> F6601, rejected 1
struct ArgumentWindow {
  EyeWindow window;
  Failure failure;
  std::int64_t sweeps = 0, rejected = 0;

  bool ok() const { return !failure; }
};
void readArgumentWindow(DataFileReader& reader, const RecordingArgument& argument, std::int32_t windowSamples,
                        const ReportOptions& options, ArgumentWindow& read);

// The window as a session holds it when `carriedIn` are the last-row values
// before the file is read: every NaN replaced by the carried value.  Also
// gives the last-row values after the file.
void fillCarriedValues(const EyeWindow& window, std::int32_t windowSamples, RowValues carriedIn,
                       EyeRecording& recording, RowValues& finalValues);

}  // namespace vexlan::report
