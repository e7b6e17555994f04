// EEG recordings as the recording systems store them: EDF, EDF+, BDF and
// BDF+ files, and text tables with a header line of channel labels; how a
// stimulus argument names its sample.
//
//   detectRecordingFormat("od.edf")             -> RecordingFormat::Edf (by its header)
//   EdfRecording::open("od.edf", {"O4", "O3"})  -> the channels labelled " o4 " and "O3"
//   parseStimulus("flash#2")                    -> the onset of the 2nd "flash" annotation
//   parseStimulus("+1.5") at 256 Hz             -> row 385 (t = 1.5 s is sample 384 from 0)
//   parseStimulus("301")                        -> row 301 (row 1 is the first sample)
//   readTable("n170.csv", {TP10, TP9}, "Marker0")
//     -> rows 1.. (the lines after the header) of TP10, TP9 and Marker0
//
// A sample is the exact physical value of its digital value under the
// header's scaling texts, rounded once to the nearest binary32; zero is +0,
// as the console program's reader stores it.  A digital value outside the
// header's digital range is scaled by the same formula, never clamped.  An
// onset, taken at the full precision of its text, stands for the first
// sample at or after it.  Discontinuous recordings (EDF+D, BDF+D) are
// refused: a window never spans a gap.  Every failure throws Error
// (RecordingUnreadable) with a message that names the file (and the label
// or the stimulus concerned).  Built without edflib, detection still works and
// opening such a file throws the message that EDF/BDF support is missing.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "support/exact_arithmetic.h"
#include "support/support.h"

namespace vexlan {

// Ends the reading of a recording that cannot be read as asked: throws
// Error (RecordingUnreadable) with `why`, which names the file.
[[noreturn]] void unreadable(std::string why);

enum class RecordingFormat {
  Edf,    // EDF or EDF+: version field "0" and blanks
  Bdf,    // BDF or BDF+: byte 0xFF and "BIOSEMI"
  Other,  // anything else, a text data file for instance (or no such file)
};

// Looks at the first 256 bytes: the version field and a header size that
// fits the number of signals, so that a text file starting with "0" and
// blanks is not taken for an EDF file.
RecordingFormat detectRecordingFormat(const std::string& path);

// Who and what an EDF/BDF header says the recording is of.  In EDF+ and
// BDF+ ("EDF+C" in the reserved field) the local patient identification is
// "code sex birthdate name additional..." and the local recording
// identification "Startdate dd-MMM-yyyy admincode technician equipment
// additional...", each subfield "X" when unknown and with "_" for its
// blanks; in plain EDF/BDF both are free text.
//
//   "MCH-0234567 F 02-AUG-1951 Haagse_Harry"  -> code "MCH-0234567", sex "F",
//                                                birthdate "02-AUG-1951", name "Haagse Harry"
//   "X X X X"                                 -> every patient field empty
//   "Patient 7, left eye first" (plain EDF)   -> patientText as it stands
struct HeaderIdentity {
  bool present = false;  // read from an EDF/BDF header
  bool plus = false;     // EDF+/BDF+ with well-formed subfields
  std::string patientText, recordingText;  // the fields, trailing blanks removed
  // EDF+/BDF+ subfields, empty where "X" or absent.
  std::string patientCode, sex, birthdate, patientName, patientAdditional;
  std::string admincode, technician, equipment, recordingAdditional;
  std::string startDate;  // EDF+: the Startdate subfield ("02-MAR-2002"), else "dd.mm.yy"
  std::string startTime;  // "hh.mm.ss", as the header writes it
  bool operator==(const HeaderIdentity&) const = default;
};

// The identification of the EDF/BDF file at `path`; not `present` when the
// file is none or cannot be read.  Needs no edflib: the fixed header alone.
HeaderIdentity readHeaderIdentity(const std::string& path);

// Whether this build reads EDF/BDF files (it was built with edflib).
bool edfSupportBuiltIn();

// The labels of the right and the left hemisphere channel.  A label matches
// without regard to case and blanks around it.
struct ChannelLabels {
  std::string right = "O4";
  std::string left = "O3";
};

// "O4,O3" -> {"O4", "O3"}; anything but two non-blank labels throws.
ChannelLabels parseChannelLabels(std::string_view text);

// A channel's sample rate as the header gives it: samples per data record
// over the record's duration (edflib counts time in units of 100 ns).
struct SampleRate {
  std::int64_t samplesPerRecord = 0;
  std::int64_t recordDuration = 0;  // in units of 100 ns

  // The binary32 nearest to the rate in Hz: the sample frequency the
  // analysis uses.
  float binary32() const;
  // "256 Hz", "0.5 Hz".
  std::string text() const;
  bool operator==(const SampleRate&) const = default;
};

// Units of time in edflib: 100 ns.
inline constexpr std::int64_t kTimeUnitsPerSecond = 10000000;

// A number of seconds exactly as a text writes it, whatever its length:
// "+0.003906251" -> {false, "3906251", 9}; "-0.2" -> {true, "2", 1}.
// Onsets are compared with sample times in exact integer arithmetic on
// these digits, so no onset moves to a grid on its way to a sample.
struct ExactSeconds {
  bool negative = false;     // never set for zero
  std::string digits;        // no leading zeros; empty for zero
  std::size_t decimals = 0;  // how many of `digits` (and implied leading zeros) follow the point

  // "+12.5", "-0.25", "3", ".5": a sign (optional), digits and at most one
  // point; false for anything else.
  static bool parse(std::string_view text, ExactSeconds& seconds);
  // "12.5", "-0.2", "0", as the text would have been without its zeros.
  std::string text() const;
};
// < 0, 0 or > 0 as a is less than, equal to or greater than b.
int compareSeconds(const ExactSeconds& a, const ExactSeconds& b);
ExactSeconds subtractSeconds(const ExactSeconds& a, const ExactSeconds& b);  // a - b

struct Annotation {
  ExactSeconds onset;  // from the first sample, as the file writes it
  std::string text;
};

// How a stimulus argument chooses the stimulus sample.
struct StimulusChoice {
  enum class Kind {
    Row,         // "301": row 301, the 301st sample
    Annotation,  // "flash", "flash#2": the onset of the K-th annotation "flash"
    Time,        // "+1.5": the time from the start of the recording
  };
  Kind kind = Kind::Row;
  std::int64_t row = 0;             // Row
  std::string text;                 // Annotation
  std::int64_t occurrence = 1;      // Annotation: K of TEXT#K
  std::int64_t nanoseconds = 0;     // Time
};

// "301" is a row, "+SECONDS" a time, TEXT#K the K-th annotation TEXT and
// any other text the first annotation of that text.  An annotation whose
// text is all digits or starts with "+" is chosen as TEXT#1.  A malformed
// stimulus throws, with the message naming it.
StimulusChoice parseStimulus(std::string_view stimulus);

// The index (from 0) of the first of `sampleCount` samples at or after
// `onset` (not negative), or `sampleCount` when it lies after them all.
std::int64_t firstSampleAtOrAfter(const ExactSeconds& onset, const SampleRate& rate,
                                  std::int64_t sampleCount);

// A channel's scaling as its header writes it, turning a digital value into
// the physical one exactly: (digital - dmin) * (pmax - pmin) / (dmax - dmin)
// + pmin, rounded once to the nearest binary32 (ties to even).
//   {"-3276.8", "3276.7", -32768, 32767}.physical(0)    -> +0 exactly
//   {"0", "100", 0, 1000}.physical(1001)                 -> 100.1f (beyond dmax too)
struct PhysicalScaling {
  // The physical extremes as integers over 10^scale; dmin < dmax.
  Int128 minimum = 0, maximum = 0;
  int scale = 0;
  std::int64_t digitalMinimum = 0, digitalMaximum = 1;

  // False when a physical extreme is no decimal number ("1E3" is one) or
  // needs more than 12 digits or decimals, or dmin >= dmax.
  static bool fromHeaderTexts(std::string_view physicalMinimum, std::string_view physicalMaximum,
                              std::int64_t digitalMinimum, std::int64_t digitalMaximum,
                              PhysicalScaling& scaling);
  // +0 for zero; infinite beyond the binary32 range.
  float physical(std::int64_t digital) const;
};

// The row (from 1) the stimulus stands for in a recording of `sampleCount`
// samples at `rate` with `annotations`; `path` names the file in errors.
std::int64_t resolveStimulusRow(const StimulusChoice& choice, std::string_view stimulus,
                                const std::vector<Annotation>& annotations,
                                const SampleRate& rate, std::int64_t sampleCount,
                                const std::string& path);

// Where a channel's samples lie: in every data record, at `offset` bytes
// from the record's start, and how they scale.
struct EdfChannel {
  std::int64_t offset = 0;
  std::int64_t samplesPerRecord = 1;
  PhysicalScaling scaling;
};

// One EDF/BDF recording opened read-only, with its right and left channel
// found.  It stays open until destroyed.
class EdfRecording {
 public:
  // Throws when the file cannot be read as EDF/BDF, when a label names no
  // channel or two of them, and when the two channels differ in rate.
  static EdfRecording open(const std::string& path, const ChannelLabels& labels);
  EdfRecording(EdfRecording&& other) noexcept;
  EdfRecording& operator=(EdfRecording&&) = delete;
  EdfRecording(const EdfRecording&) = delete;
  ~EdfRecording();

  const std::string& path() const { return path_; }
  const ChannelLabels& labels() const { return labels_; }
  const SampleRate& rate() const { return rate_; }
  std::int64_t sampleCount() const { return sampleCount_; }
  // In the order of their onsets (as the file has them where two are equal).
  const std::vector<Annotation>& annotations() const { return annotations_; }

  // Throws, naming the file and the label, when the rate is not `frequency`.
  void requireFrequency(float frequency) const;
  std::int64_t resolveStimulus(std::string_view stimulus) const;
  // Rows firstRow to firstRow + count - 1 of both channels; throws when the
  // recording ends before.
  void readRows(std::int64_t firstRow, std::int64_t count, std::vector<float>& right,
                std::vector<float>& left) const;

 private:
  EdfRecording() = default;
  void readChannel(const EdfChannel& channel, const std::string& label, std::int64_t firstRow,
                   std::int64_t count, std::vector<float>& out) const;
  std::string path_;
  ChannelLabels labels_;
  int fd_ = -1;
  EdfChannel right_, left_;
  std::int64_t headerBytes_ = 0, recordBytes_ = 0;
  int sampleBytes_ = 2;  // 3 in BDF
  SampleRate rate_;
  std::int64_t sampleCount_ = 0;
  std::vector<Annotation> annotations_;
};


// A recording whose first line holds column labels (fields separated by
// commas, tabs or semicolons) instead of numbers: a table, read by label.
//   "timestamps,TP9,AF7,AF8,TP10,Right AUX,Marker0"  -> a table with 7 columns
//   "1.5 2.5"                                        -> not a table
// Only the first line is read.  A table is told by its first line holding
// both labels of `labels` (as channel labels match).
bool isTableRecording(const std::string& path, const ChannelLabels& labels);

// The columns a table recording gives: the right and the left channel and,
// when asked for, the markers; element 0 is row 1.
struct TableColumns {
  std::vector<float> right, left, markers;
};

// Reads the whole table; throws Error naming the file, the row and
// the column of a value that is not a number.
TableColumns readTable(const std::string& path, const ChannelLabels& labels, const std::string& markers);

}  // namespace vexlan
