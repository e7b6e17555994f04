// What every recording read by row shares: the montage's sides found by
// label, the comparison of marker codes and the check of the rate.
#include <string>
#include <string_view>

#include "export/export.h"
#include "formats/sampled_recording.h"
#include "textio/textio.h"

namespace vexlan {
namespace {

// The largest std::size_t, which no index into a list of labels reaches.
constexpr std::size_t kNone = static_cast<std::size_t>(-1);

// The one channel labelled `key` (a labelKey); kNone for none, and
// `twice` set where two are.
std::size_t findLabel(std::span<const std::string> labels, const std::string& key, bool& twice) {
  std::size_t found = kNone;
  for (std::size_t n = 0; n < labels.size(); ++n) {
    if (labelKey(labels[n]) != key) continue;
    // `twice` is only ever set here, so the caller passes it in as false; with two matches the
    // later index is returned.
    if (found != kNone) twice = true;
    found = n;
  }
  return found;
}

std::string labelList(std::span<const std::string> labels) {
  std::string list;
  for (const std::string& label : labels) {
    if (!list.empty()) list += ", ";
    // Blanks around a label are dropped but its case is kept, so the message shows names close to
    // the file's own.
    list += trimmed(label);
  }
  return list;
}

}  // namespace

Side findSide(std::span<const std::string> labels, std::string_view wanted, const std::string& path,
              std::string_view noun) {
  const std::string plural = std::string(noun) + "s";
  const auto twoOf = [&](std::string_view label) {
    unreadable(path + ": two " + plural + " are labelled " + quoted(label));
  };
  bool twice = false;
  const std::size_t whole = findLabel(labels, labelKey(wanted), twice);
  if (twice) twoOf(wanted);
  // Returning before any split keeps a '-' inside a channel's own label from being read as a
  // minus.
  if (whole != kNone) return {whole, false, 0};

  // LABEL-LABEL: the split whose both parts name a channel.
  Side side;
  int readings = 0;
  // Each '-' is tried in turn: with channels "A", "B-C", "A-B" and "C", the text "A-B-C" splits
  // both ways, `readings` reaches 2 and the choice is refused below.
  for (std::size_t dash = wanted.find('-'); dash != std::string_view::npos; dash = wanted.find('-', dash + 1)) {
    const std::string_view plus = wanted.substr(0, dash), minus = wanted.substr(dash + 1);
    if (trimmed(plus).empty() || trimmed(minus).empty()) continue;
    bool plusTwice = false, minusTwice = false;
    const std::size_t p = findLabel(labels, labelKey(plus), plusTwice);
    const std::size_t m = findLabel(labels, labelKey(minus), minusTwice);
    if (p == kNone || m == kNone) continue;
    // Duplicates count only once both parts are found, so a split that names no pair of channels
    // cannot raise this error.
    if (plusTwice) twoOf(plus);
    if (minusTwice) twoOf(minus);
    side = {p, true, m};
    ++readings;
  }
  if (readings > 1)
    unreadable(path + ": " + quoted(wanted) + " reads as more than one difference of " + plural +
               " (the " + plural + " are " + labelList(labels) + ")");
  if (readings == 0)
    unreadable(path + ": no " + std::string(noun) + " labelled " + quoted(wanted) + " (the " + plural + " are " +
               labelList(labels) + ")");
  // Must follow the check for no readings: an untouched Side has plus and minus both 0 and would
  // pass for a channel minus itself.
  if (side.plus == side.minus)
    unreadable(path + ": " + quoted(wanted) + " is a " + std::string(noun) + " minus itself");
  return side;
}

bool markerMatches(std::string_view code, std::string_view wanted) {
  const RealConversion a = convertRealValue(code), b = convertRealValue(wanted);
  // One side that is not a number sends both to the text comparison, where case and blanks count.
  if (a.error == kNoError && b.error == kNoError) return a.value == b.value;
  return code == wanted;
}

void SampledRecording::requireFrequency(float frequency) const {
  // Exact comparison without tolerance: the rate is first rounded to binary32, the precision
  // `frequency` has.
  if (rate_.binary32() != frequency) {
    unreadable(path_ + ": channels " + quoted(labels_.right) + " and " + quoted(labels_.left) +
               " are sampled at " + rate_.text() + ", not at the requested " + shortestDataText(frequency) + " Hz");
  }
}

std::int64_t SampledRecording::resolveStimulus(std::string_view stimulus) const {
  StimulusChoice choice;
  try {
    choice = parseStimulus(stimulus);
  } catch (const Error& error) {
    // parseStimulus is not given the path, so the file is named here.
    throw error.within(path_ + ": ");
  }
  // Only annotations are searched; the codes in markers_ play no part.
  return resolveStimulusRow(choice, stimulus, annotations_, rate_, sampleCount_, path_);
}

}  // namespace vexlan
