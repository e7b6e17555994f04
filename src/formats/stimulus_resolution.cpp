// Which sample a stimulus argument stands for: a row, an annotation's onset
// or a time from the start, and the sample rate that turns times into
// samples.  Onsets are exact decimals of any length (annotations) or whole
// nanoseconds (typed times), so the first sample at or after a time is
// found in exact integer arithmetic, never through a rounded product.
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "export/export.h"
#include "formats/recording_format.h"
#include "formats/stimulus.h"
#include "support/exact_arithmetic.h"

namespace vexlan {
namespace {

// 128 bits hold every product below: a time of at most 10^18 units times a
// sample count per record below 2^31.
using Wide = Int128;

// The largest row the console program takes: a 32-bit signed row number.
constexpr std::int64_t kMaxRow = std::numeric_limits<std::int32_t>::max();
// A typed time: at most 9 digits of whole seconds and 9 decimals.
constexpr int kMaxSecondDigits = 9;
constexpr int kMaxDecimalDigits = 9;
constexpr std::int64_t kNanosecondsPerSecond = 1000000000;
constexpr std::int64_t kNanosecondsPerTimeUnit = 100;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool allDigits(std::string_view text) {
  if (text.empty()) return false;
  for (const char c : text) {
    if (!isDigit(c)) return false;
  }
  return true;
}

[[noreturn]] void badStimulus(std::string_view stimulus, const std::string& why) {
  unreadable(std::string("stimulus ") += vexlan::quoted(stimulus) += ": " + why);
}

// Digits to a number; false beyond `limit`.
bool digitsValue(std::string_view digits, std::int64_t limit, std::int64_t& value) {
  value = 0;
  for (const char c : digits) {
    if (value > (limit - (c - '0')) / 10) return false;  // beyond the limit?
    value = value * 10 + (c - '0');
  }
  return true;
}


// Digits as a number; "" for zero.
std::string decimalDigits(Wide value) {
  std::string digits;
  for (; value > 0; value /= 10) digits.insert(digits.begin(), static_cast<char>('0' + value % 10));
  return digits;
}

// < 0, 0 or > 0 as the onset (not negative) lies before, at or after the
// time of sample k, k * recordDuration / (samplesPerRecord * 10^7) seconds:
// the onset's digits against the quotient's, one by one.
int compareWithSampleTime(const ExactSeconds& onset, std::int64_t k, const SampleRate& rate) {
  const Wide numerator = static_cast<Wide>(k) * rate.recordDuration;
  const Wide denominator = static_cast<Wide>(rate.samplesPerRecord) * kTimeUnitsPerSecond;
  const std::string& digits = onset.digits;
  const std::size_t wholeCount = digits.size() > onset.decimals ? digits.size() - onset.decimals : 0;
  const std::string whole = digits.substr(0, wholeCount);
  const std::string quotientWhole = decimalDigits(numerator / denominator);
  if (whole.size() != quotientWhole.size()) return whole.size() < quotientWhole.size() ? -1 : 1;
  if (const int c = whole.compare(quotientWhole); c != 0) return c;
  const std::string fraction = std::string(onset.decimals - (digits.size() - wholeCount), '0') +
                               digits.substr(wholeCount);
  Wide remainder = numerator % denominator;
  for (const char digit : fraction) {
    remainder *= 10;
    const int quotientDigit = static_cast<int>(remainder / denominator);
    remainder %= denominator;
    if (digit - '0' != quotientDigit) return digit - '0' < quotientDigit ? -1 : 1;
  }
  return remainder > 0 ? -1 : 0;
}

// "2.9960937 s": the last sample's time, cut to units of 100 ns.
std::string lastSampleText(const SampleRate& rate, std::int64_t sampleCount) {
  return timeUnitsText(static_cast<std::int64_t>(static_cast<Wide>(sampleCount - 1) * rate.recordDuration /
                                                 rate.samplesPerRecord)) +
         " s";
}

}  // namespace

std::string timeUnitsText(std::int64_t units) {
  std::string text = units < 0 ? "-" : "";
  const std::uint64_t magnitude =
      units < 0 ? 0 - static_cast<std::uint64_t>(units) : static_cast<std::uint64_t>(units);
  text += std::to_string(magnitude / kTimeUnitsPerSecond);
  std::string fraction = std::to_string(magnitude % kTimeUnitsPerSecond + kTimeUnitsPerSecond);
  fraction.erase(0, 1);  // the 7 decimals with their leading zeros
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  if (!fraction.empty()) (text += '.') += fraction;
  return text;
}

std::string SampleRate::text() const { return shortestDataText(binary32()) + " Hz"; }

StimulusChoice parseStimulus(std::string_view stimulus) {
  StimulusChoice choice;
  if (stimulus.empty()) badStimulus(stimulus, "empty");

  // TEXT#K first, so that "12#1" and "+5#1" name annotations.
  const std::size_t hash = stimulus.rfind('#');
  if (hash != std::string_view::npos && hash > 0 && allDigits(stimulus.substr(hash + 1))) {
    choice.kind = StimulusChoice::Kind::Annotation;
    choice.text = std::string(stimulus.substr(0, hash));
    if (!digitsValue(stimulus.substr(hash + 1), kMaxRow, choice.occurrence)) {
      badStimulus(stimulus, "occurrence too large");
    }
    if (choice.occurrence < 1) badStimulus(stimulus, "occurrence must be at least 1");
    return choice;
  }

  if (allDigits(stimulus)) {
    choice.kind = StimulusChoice::Kind::Row;
    if (!digitsValue(stimulus, kMaxRow, choice.row)) {
      badStimulus(stimulus, std::string("row beyond ") += std::to_string(kMaxRow));
    }
    if (choice.row < 1) badStimulus(stimulus, "row must be at least 1");
    return choice;
  }

  if (stimulus.front() == '+') {
    choice.kind = StimulusChoice::Kind::Time;
    const std::string_view time = stimulus.substr(1);
    const std::size_t point = time.find('.');
    const std::string_view whole = time.substr(0, point);
    const std::string_view decimals =
        point == std::string_view::npos ? std::string_view() : time.substr(point + 1);
    const bool wellFormed = (whole.empty() || allDigits(whole)) &&
                            (decimals.empty() || allDigits(decimals)) &&
                            whole.size() + decimals.size() > 0;
    if (!wellFormed) badStimulus(stimulus, "a time is + and seconds, such as +1.5");
    if (whole.size() > kMaxSecondDigits || decimals.size() > kMaxDecimalDigits) {
      badStimulus(stimulus, "a time has at most 9 digits before and 9 after the point");
    }
    std::int64_t seconds = 0;
    std::int64_t fraction = 0;
    digitsValue(whole, kMaxRow * kNanosecondsPerSecond, seconds);
    digitsValue(decimals, kNanosecondsPerSecond, fraction);
    for (std::size_t d = decimals.size(); d < kMaxDecimalDigits; ++d) fraction *= 10;
    choice.nanoseconds = seconds * kNanosecondsPerSecond + fraction;
    return choice;
  }

  choice.kind = StimulusChoice::Kind::Annotation;
  choice.text = std::string(stimulus);
  return choice;
}

std::int64_t firstSampleAtOrAfter(const ExactSeconds& onset, const SampleRate& rate, std::int64_t sampleCount) {
  // The smallest k whose time is not before the onset, by halving.
  std::int64_t low = 0, high = sampleCount;
  while (low < high) {
    const std::int64_t middle = low + (high - low) / 2;
    if (compareWithSampleTime(onset, middle, rate) <= 0) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  return low;
}

std::int64_t resolveStimulusRow(const StimulusChoice& choice, std::string_view stimulus,
                                const std::vector<Annotation>& annotations,
                                const SampleRate& rate, std::int64_t sampleCount,
                                const std::string& path) {
  const std::string where = path + ": stimulus " + vexlan::quoted(stimulus);
  if (sampleCount < 1) unreadable(where + ": the recording has no samples");
  Wide sample = 0;  // from 0
  std::string when;
  switch (choice.kind) {
    case StimulusChoice::Kind::Row:
      sample = choice.row - 1;
      if (sample >= sampleCount) {
        unreadable(where + ": the recording has " + std::to_string(sampleCount) +
                   " rows");
      }
      return choice.row;
    case StimulusChoice::Kind::Time:
      sample = ceilingQuotient(static_cast<Wide>(choice.nanoseconds) * rate.samplesPerRecord,
                               static_cast<Wide>(rate.recordDuration) * kNanosecondsPerTimeUnit);
      when = "the time";
      break;
    case StimulusChoice::Kind::Annotation: {
      std::int64_t seen = 0;
      const Annotation* found = nullptr;
      for (const Annotation& annotation : annotations) {
        if (annotation.named(choice.text) && ++seen == choice.occurrence) {
          found = &annotation;
          break;
        }
      }
      const std::string noun = Annotation::noun(annotations);
      if (seen == 0) unreadable(where + ": no " + noun + " " + vexlan::quoted(choice.text));
      if (found == nullptr) {
        unreadable(where + ": " + noun + " " + vexlan::quoted(choice.text) + " occurs " +
                   std::to_string(seen) + (seen == 1 ? " time" : " times"));
      }
      // An onset before the first sample or at or after the last one is no
      // stimulus of this recording, however far out it lies.
      const std::string annotation = noun + " " + vexlan::quoted(choice.text) + " at " + found->onset.text() + " s";
      if (found->onset.negative) unreadable(where + ": " + annotation + " lies before the first sample");
      sample = found->row > 0 ? found->row - 1 : firstSampleAtOrAfter(found->onset, rate, sampleCount);
      if (found->row > 0 ? sample >= sampleCount : compareWithSampleTime(found->onset, sampleCount - 1, rate) >= 0) {
        unreadable(where + ": " + annotation + " lies at or after the last sample (" +
                   lastSampleText(rate, sampleCount) + ")");
      }
      break;
    }
  }
  if (sample >= sampleCount) {
    unreadable(where + ": " + when + " lies after the last sample (" + lastSampleText(rate, sampleCount) +
               ")");
  }
  if (sample + 1 > kMaxRow) {
    unreadable(where + ": row beyond " + std::to_string(kMaxRow));
  }
  return static_cast<std::int64_t>(sample) + 1;
}

}  // namespace vexlan
