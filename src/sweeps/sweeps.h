// The window of one recording argument: its single sweep or the average of
// its sweeps, from an EDF/BDF file, a table or a text data file, converted
// to the analysis rate where asked.
//
//   parseSweepChoice("face#all")   -> every "face", in onset order
//   parseSweepChoice("face#2-5")   -> the 2nd to the 5th "face"
//   parseSweepChoice("301,655")    -> the sweeps at rows 301 and 655
//   parseSweepChoice("face#2")     -> Kind::Single: one sweep, as parseStimulus reads it
//   averageOfSum(1.0 + 2.0 + 2.0, 3) -> 1.6666666f (5/3 rounded once)

#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/formats.h"

namespace vexlan {

// How a stimulus argument names its sweeps.
struct SweepChoice {
  enum class Kind {
    Single,       // one sweep: "301", "face", "face#2", "+1.5"
    Occurrences,  // "face#all", "face#K-L": annotations or markers of one text
    Rows,         // "301,655,...": the sweeps at these rows
  };
  Kind kind = Kind::Single;
  std::string text;             // Occurrences: the annotation or marker text
  std::int64_t first = 1;       // Occurrences: K (1 for #all)
  std::int64_t last = 0;        // Occurrences: L; 0 for #all
  std::vector<std::int64_t> rows;  // Rows, as listed
};

// A malformed sweep form ("face#3-2", "301,,5", "face#0-4") throws.
SweepChoice parseSweepChoice(std::string_view stimulus);

// The average of `count` binary32 values whose sum in double is `sum`: the
// exact quotient sum / count rounded once to the nearest binary32 (ties to
// even).  Zero is +0.
float averageOfSum(double sum, std::int64_t count);

// Whether the peak-to-peak value of `values` (largest minus smallest, exact)
// exceeds `amplitude`.
bool peakToPeakExceeds(std::span<const float> values, float amplitude);

// What reading one recording argument needs besides its file and stimulus.
struct ReadingOptions {
  ChannelLabels channels;     // right and left channel, by label
  std::string markers;        // the channel or column of stimulus markers; "" for none
  std::int64_t markerMask = -1;  // the bits of a marker channel's codes; see RecordingChannels
  float frequency = 0.0f;     // the analysis rate: every window is cut at it
  float textRate = 0.0f;      // the rate of text recordings (they carry none)
  bool resample = false;      // convert every recording to `frequency` first
  bool rejecting = false;     // leave out sweeps whose peak-to-peak exceeds `reject`
  float reject = 0.0f;
  std::int32_t windowSamples = 0;
  bool fromFirstRow = false;  // a single sweep: rows 1 to the window's end (an export)
};

// The window of a recording argument: its single sweep or the average of its
// sweeps.
struct RecordingWindow {
  std::vector<float> right, left;  // the window's samples (rows 1.. for fromFirstRow)
  std::int64_t row = 0;            // a single sweep: its stimulus row; 0 for an average
  bool averaged = false;           // the stimulus names sweeps (even just one)
  std::int64_t sweeps = 0;         // sweeps averaged
  std::int64_t rejected = 0;       // sweeps left out by the rejection
  double ownRate = 0.0;            // Hz: the recording's own rate, before any conversion
  std::string unit;                // the values' unit as the file names it ("uV", "mV"); "" for none
  // Why there is no window, leaving the other pairs to go on: F6601 (every
  // sweep rejected), F6602 (a sweep outside the recording, with its row) or
  // a data file's stop; it names the file.
  Failure failure;
  bool failed() const { return static_cast<bool>(failure); }
};

// The window of one recording argument (FILE@STIMULUS split into `path`
// and `stimulus`), its single sweep or the average of its sweeps: from an
// EDF/BDF file, a table, or a text data file with a list of rows.  Throws
// Error (RecordingUnreadable), naming the file, for what makes the
// recording unreadable as a whole; a sweep outside the recording and a
// recording whose every sweep is rejected come back as its failure.
RecordingWindow readWindow(const std::string& path, std::string_view stimulus,
                              const ReadingOptions& options);

// Whether this build converts sample rates (it was built with libsamplerate).
bool resamplingBuiltIn();

// The samples of one channel at `toRate` (Hz), converted from `fromRate` by
// the best sinc converter: sample j of the result lies at time j / toRate,
// the last one at or before the last sample's time.
std::vector<float> resampleChannel(std::span<const float> values, double fromRate, double toRate,
                                   const std::string& path);

}  // namespace vexlan
