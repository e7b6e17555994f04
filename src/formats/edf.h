// EDF, EDF+, BDF and BDF+ recordings, read from the file's own bytes: the
// header's identification of patient and recording, the channels chosen by
// label, each sample the exact physical value of its digital value.
//
//   EdfRecording::open("od.edf", {"O4", "O3"})  -> the channels labelled " o4 " and "O3"
//   {"O4-Fz", "O3-Fz"}                           -> each side the exact difference of two channels
//   markers "Status" in a BDF                    -> a marker where its low 16 bits turn to a new code
//   {"-3276.8", "3276.7", -32768, 32767}.physical(0) -> +0 exactly
//
// A sample is the exact physical value of its digital value under the
// header's scaling texts, rounded once to the nearest binary32; zero is +0,
// as the console program's reader stores it.  A digital value outside the
// header's digital range is scaled by the same formula, never clamped.
// Discontinuous recordings (EDF+D, BDF+D) are refused: a window never spans
// a gap.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats/recording_format.h"
#include "formats/sampled_recording.h"
#include "formats/stimulus.h"
#include "support/exact_arithmetic.h"

namespace vexlan {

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
// file is none or cannot be read.  Only the fixed header is read.
HeaderIdentity readHeaderIdentity(const std::string& path);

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
  // The physical value before its rounding, for a difference of channels.
  ExactValue exact(std::int64_t digital) const;
  // The physical value to the nearest whole number (halves away from
  // zero): a trigger channel's code.
  std::int64_t nearestWhole(std::int64_t digital) const;
};

// An EDF/BDF header as the reader takes it: number fields with blanks on
// either side ("  1     ", " 256"), texts as their bytes stand.
//   "number of data records" "  1     "  -> records 1
//   "number of data records" "x12"       -> throws "n.edf: header byte 236, number of data
//                                           records: \"x12\" is not a number"
//   4 signals, signal 3 dmin "x"         -> "n.edf: header byte 752, signal 3 (\"O4\"),
//                                           digital minimum: \"x\" is not a number"
// Bytes per sample: 16-bit EDF, 24-bit BDF, little-endian two's complement.
inline constexpr int kEdfSampleBytes = 2;
inline constexpr int kBdfSampleBytes = 3;

struct EdfSignalHeader {
  std::string label;                             // as the header writes it, blanks and all
  std::string physicalDimension;                 // the unit ("uV", "mV"), blanks trimmed
  std::string physicalMinimum, physicalMaximum;  // texts; empty for an annotation signal
  std::int64_t digitalMinimum = 0, digitalMaximum = 1;
  std::int64_t samplesPerRecord = 1;
  bool annotations = false;  // EDF+/BDF+'s "EDF Annotations" / "BDF Annotations"
};
struct EdfHeader {
  bool bdf = false, plus = false;  // plus: EDF+C or BDF+C
  int sampleBytes = kEdfSampleBytes;
  std::int64_t headerBytes = 0, recordBytes = 0;
  std::int64_t records = 0;         // from the file's size where the header says -1
  std::int64_t recordDuration = 0;  // in units of 100 ns, above 0
  std::vector<EdfSignalHeader> signals;
};

// The header of the EDF/BDF file open as `fd`, checked against the file's
// size: every record whole.  Throws, naming `path`, the field and its byte.
EdfHeader readEdfHeader(int fd, const std::string& path);

// Reads exactly `size` bytes at `offset`; false when the file has fewer.
bool readFileAt(int fd, std::int64_t offset, void* into, std::size_t size);

// Where a channel's samples lie: in every data record, at `offset` bytes
// from the record's start, and how they scale.
struct EdfChannel {
  std::int64_t offset = 0;
  std::int64_t samplesPerRecord = 1;
  PhysicalScaling scaling;
};

// One EDF/BDF recording opened read-only, with its sides and its marker
// channel found.  It stays open until destroyed.
class EdfRecording final : public SampledRecording {
 public:
  // Throws when the file cannot be read as EDF/BDF, when a label names no
  // channel or two of them, and when the channels of the sides differ in
  // rate.
  EdfRecording(const std::string& path, const RecordingChannels& channels);
  static EdfRecording open(const std::string& path, const ChannelLabels& labels) {
    return EdfRecording(path, RecordingChannels{labels, {}, -1, 0.0f});
  }
  ~EdfRecording() override;

  // Rows firstRow to firstRow + count - 1 of both sides; throws when the
  // recording ends before.
  void readRows(std::int64_t firstRow, std::int64_t count, std::vector<float>& right,
                std::vector<float>& left) const override;

 private:
  // A side: its channel, or the difference of two.
  struct SideChannels {
    std::string label;
    EdfChannel plus, minus;
    bool derived = false;
  };
  void readDigital(const EdfChannel& channel, const std::string& label, std::int64_t firstRow, std::int64_t count,
                   std::vector<std::int64_t>& out) const;
  void readSide(const SideChannels& side, std::int64_t firstRow, std::int64_t count, std::vector<float>& out) const;
  void scanMarkers(const EdfChannel& channel, const std::string& label, std::int64_t mask);
  int fd_ = -1;
  SideChannels right_, left_;
  std::int64_t headerBytes_ = 0, recordBytes_ = 0, records_ = 0;
  int sampleBytes_ = 2;  // 3 in BDF
};

}  // namespace vexlan
