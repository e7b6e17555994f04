// How a stimulus argument names its sample in a recording with a sample
// rate and annotations: a row, the K-th annotation of a text, or a time,
// compared with the samples' times in exact integer arithmetic.
//
//   parseStimulus("flash#2")               -> the onset of the 2nd "flash" annotation
//   parseStimulus("+1.5") at 256 Hz        -> row 385 (t = 1.5 s is sample 384 from 0)
//   parseStimulus("301")                   -> row 301 (row 1 is the first sample)
//   onset 0.0039062 s at 256 Hz            -> sample 1, the first at or after it
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vexlan {

// A channel's sample rate as the header gives it: samples per data record
// over the record's duration (counted in units of 100 ns).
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

// The unit of the record duration and of times: 100 ns, fine enough for
// every duration a header can write with seven decimals.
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
// Decimals of a second that a unit of 100 ns keeps.
inline constexpr std::size_t kTimeUnitDecimals = 7;
// The seconds in whole units of 100 ns, the decimals past the seventh cut
// off, as a header's record duration and a record's start count them (a
// writer's "+0.30000000000000004" is 3000000); false when too far out to
// count in 64 bits.
bool timeUnitsOf(const ExactSeconds& seconds, std::int64_t& units);
// Whole units of 100 ns as seconds: 125000000 -> "12.5", -5000000 -> "-0.5".
std::string timeUnitsText(std::int64_t units);
// < 0, 0 or > 0 as a is less than, equal to or greater than b.
int compareSeconds(const ExactSeconds& a, const ExactSeconds& b);
ExactSeconds subtractSeconds(const ExactSeconds& a, const ExactSeconds& b);  // a - b

struct Annotation {
  ExactSeconds onset;  // from the first sample, as the file writes it
  std::string text;
  std::string type;      // BrainVision's marker type ("Stimulus"); empty in EDF+
  std::int64_t row = 0;  // the sample (from 1) where the file counts in samples; 0 otherwise

  // Whether a stimulus's TEXT names it: its text as the file writes it,
  // or TYPE/TEXT where it has a type ("Stimulus/S  1").
  // What the messages call the stimuli of `annotations`: "marker" for
  // BrainVision's, "annotation" for EDF+'s.
  static const char* noun(const std::vector<Annotation>& annotations) {
    return !annotations.empty() && !annotations.front().type.empty() ? "marker" : "annotation";
  }
  bool named(std::string_view name) const {
    return name == text ||
           (!type.empty() && name.size() == type.size() + 1 + text.size() && name.starts_with(type) &&
            name[type.size()] == '/' && name.ends_with(text));
  }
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

// The row (from 1) the stimulus stands for in a recording of `sampleCount`
// samples at `rate` with `annotations`; `path` names the file in errors.
std::int64_t resolveStimulusRow(const StimulusChoice& choice, std::string_view stimulus,
                                const std::vector<Annotation>& annotations,
                                const SampleRate& rate, std::int64_t sampleCount,
                                const std::string& path);

}  // namespace vexlan
