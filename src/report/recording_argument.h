// Reading the window of one recording argument, once, for every pair it
// enters.
//
//   readEyeWindow(reader, {file "od.dat", row 301}, 300, window)
//     -> rows 1..600 of od.dat read, rows 301..600 in window.recording
//   a first row ",2.5" -> window.recording.firstColumn[1] is NaN: the value
//     comes from before the file, so each pair fills it in itself
//   readArgument(reader, argument, 300, rejecting 100 uV) on a window spanning
//     more -> failed, F6601 "every sweep rejected", 0 sweeps, 1 rejected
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
// row); returns why it is wrong, or "" when it is right.  Only the file's
// first bytes are read, to tell an EDF/BDF file or a table (its first line
// holds the channel labels), whose stimulus may also be an annotation, a
// marker or a time, and sweeps (resolved by prepareRecordings).  A text
// data file takes a row or a list of rows.
//   "301" -> row 301     "301,655" -> sweeps, read before the pairs
//   "0", "-3", "x", "" -> "the stimulus row must be ..."
std::string checkLocator(RecordingArgument& argument, const ChannelLabels& channels, bool resample);

// Reads every recording of `arguments` (all of them read before the pairs)
// as prepareRecordings does, settling the options' frequency from EDF/BDF
// files where it is not given; `fromFirstRow` reads rows 1 to the window's
// end of a single sweep (an export).  Throws FormatError as prepareRecordings.
void prepareArguments(ReportOptions& options, const std::vector<RecordingArgument*>& arguments, bool fromFirstRow);

// Reads the window the argument names.  The fault, if any, names the file.
Fault readEyeWindow(DataFileReader& reader, const RecordingArgument& argument, std::int32_t windowSamples,
                    EyeWindow& window);

// What reading one recording argument gave: its window with NaN for the
// values carried in, its counts of sweeps, or why it has none (a data
// file's stop, or a failure of its sweeps).
struct RecordingRead {
  EyeWindow window;
  Fault fault;
  bool failed = false;  // a failure that is no console stop (its sweeps)
  PairFailure failure;
  std::int64_t sweeps = 0, rejected = 0;

  bool ok() const { return !fault && !failed; }
  PairFailure why() const;  // when !ok()
};

// Reads the argument's window (readEyeWindow) with what the report does
// around it: the counts and failure of a recording read before the pairs,
// one sweep for a single data-file window and, when `rejecting`, its
// rejection as a sweep whose peak-to-peak value exceeds `reject`.
void readArgument(DataFileReader& reader, const RecordingArgument& argument, std::int32_t windowSamples,
                  bool rejecting, float reject, RecordingRead& read);

// A data file's stop or an arithmetic fault as a pair's failure; the file
// and row only for a stop while reading.
PairFailure failureOf(const Fault& fault);

// The window as a session holds it when `carriedIn` are the last-row values
// before the file is read: every NaN replaced by the carried value.  Also
// gives the last-row values after the file.
void fillCarriedValues(const EyeWindow& window, std::int32_t windowSamples, RowValues carriedIn,
                       EyeRecording& recording, RowValues& finalValues);

}  // namespace vexlan::report
