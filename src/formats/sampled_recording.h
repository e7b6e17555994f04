// Recordings read by row, whatever their format: EDF/BDF, BrainVision and
// tables with a header line.  Each side of the montage is one channel or
// the difference of two, found by label; stimuli are the file's own
// annotations or markers, or the markers of a trigger channel.
//
//   findSide({"Fp1", "O4", "Fz"}, "O4-Fz")       -> O4 minus Fz
//   findSide({"EEG F1-Ref", "Fz"}, "EEG F1-Ref") -> the whole label, matched first
//   MarkerScan over codes 0 5 5 0 7 3 (rows 1-6)  -> markers "5" at row 2, "7" at 5, "3" at 6
//   markerMatches("2.0", "2") -> true (numbers by value); markerMatches("face", "Face") -> false
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/recording_format.h"
#include "formats/stimulus.h"

namespace vexlan {

// One side of the montage among a recording's channels: channel `plus`,
// minus channel `minus` where `derived`.
struct Side {
  std::size_t plus = 0;
  bool derived = false;
  std::size_t minus = 0;
};

// Finds `wanted` among `labels` (as the file writes them; labels match as
// ChannelLabels say): a label as a whole first, so that "EEG F1-Ref" is
// one channel, else LABEL-LABEL split at the one '-' where both parts name
// a channel.  Throws, naming `path`, for no such channel, two of them or
// a difference that more than one split reads; `noun` is "channel" or
// "column", as the messages say it.
Side findSide(std::span<const std::string> labels, std::string_view wanted, const std::string& path,
              std::string_view noun);

// A stimulus marker: the row (from 1) of its sample and its code, the
// text of a table's cell or the decimal integer of a trigger channel.
struct Marker {
  std::int64_t row = 0;
  std::string code;
  bool operator==(const Marker&) const = default;
};

// Whether a marker's code is the one a stimulus names: as numbers when
// both are numbers (by the number rules of every real), else as texts.
bool markerMatches(std::string_view code, std::string_view wanted);

// The markers of a trigger channel, its values fed in row order: a marker
// is a sample at which the value changes to a non-zero code.  A code held
// for several samples is one marker at its first; a change from one
// non-zero code straight to another is a new marker; a code non-zero at
// row 1 is a marker at row 1.
class MarkerScan {
 public:
  void add(std::int64_t code, std::int64_t row, std::vector<Marker>& markers) {
    if (code != 0 && code != previous_) markers.push_back({row, std::to_string(code)});
    previous_ = code;
  }

 private:
  std::int64_t previous_ = 0;
};

// BioSemi's "Status" channel carries the stimulus codes in its low 16
// bits; the upper ones are the amplifier's own state.
inline constexpr std::int64_t kStatusMarkerMask = 0xFFFF;
inline constexpr char kStatusLabel[] = "Status";

// What a recording is opened for besides its path.
struct RecordingChannels {
  ChannelLabels labels;   // each side one label or LABEL-LABEL
  std::string markers;    // the trigger channel or marker column; "" for none
  // The bits of a trigger channel's values that carry the codes; negative
  // for the default: kStatusMarkerMask for a BDF channel labelled
  // "Status", every bit otherwise.
  std::int64_t markerMask = -1;
  float textRate = 0.0f;  // a table's sample rate (tables carry none)
};

// A recording read by row.  The right and the left side are at one rate;
// rows are counted from 1.
class SampledRecording {
 public:
  virtual ~SampledRecording() = default;
  SampledRecording(const SampledRecording&) = delete;
  SampledRecording& operator=(const SampledRecording&) = delete;

  const std::string& path() const { return path_; }
  const ChannelLabels& labels() const { return labels_; }
  const SampleRate& rate() const { return rate_; }
  std::int64_t sampleCount() const { return sampleCount_; }
  // The unit of both sides' values as the file names it: an EDF/BDF
  // channel's physical dimension ("uV", "mV") where every channel the
  // sides read names the same one, "µV" for BrainVision (read in µV); ""
  // where the file names none (a table) or the channels differ.
  const std::string& unit() const { return unit_; }
  // The file's own stimuli (EDF+ annotations, BrainVision markers) in the
  // order of their onsets.
  const std::vector<Annotation>& annotations() const { return annotations_; }
  // With a marker channel or column: its markers in row order.
  bool hasMarkers() const { return hasMarkers_; }
  const std::vector<Marker>& markers() const { return markers_; }

  // Rows firstRow to firstRow + count - 1 of both sides; throws when the
  // recording ends before.
  virtual void readRows(std::int64_t firstRow, std::int64_t count, std::vector<float>& right,
                        std::vector<float>& left) const = 0;

  // Throws, naming the file and the labels, when the rate is not `frequency`.
  void requireFrequency(float frequency) const;
  // The row a single stimulus stands for among the annotations (see
  // resolveStimulusRow).
  std::int64_t resolveStimulus(std::string_view stimulus) const;

 protected:
  SampledRecording() = default;
  std::string path_;
  ChannelLabels labels_;
  SampleRate rate_;
  std::int64_t sampleCount_ = 0;
  std::string unit_;
  std::vector<Annotation> annotations_;
  bool hasMarkers_ = false;
  std::vector<Marker> markers_;
};

// Opens the recording at `path` by its format: EDF/BDF by its header,
// BrainVision by a name ending in ".vhdr", a table by a first line holding
// the labels.  nullptr for anything else (a text data file, read by the
// console's reader).  Throws Error (RecordingUnreadable) naming the file.
std::unique_ptr<SampledRecording> openSampledRecording(const std::string& path,
                                                       const RecordingChannels& channels);

}  // namespace vexlan
