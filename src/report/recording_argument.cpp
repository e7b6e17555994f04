// One recording argument's window, read once with NaN as the values carried
// in, so that every pair can put its own carried values in their place.
#include <cmath>
#include <limits>

#include "report/recording_argument.h"

namespace vexlan::report {

Fault readEyeWindow(DataFileReader& reader, const RecordingArgument& argument, std::int32_t windowSamples,
                    EyeWindow& window) {
  constexpr float kNotYetSupplied = std::numeric_limits<float>::quiet_NaN();
  if (argument.edf) {
    // Read when the recording was opened; every value is supplied.
    for (int k = 1; k <= windowSamples; ++k) {
      window.recording.firstColumn[k] = argument.right[static_cast<std::size_t>(k - 1)];
      window.recording.secondColumn[k] = argument.left[static_cast<std::size_t>(k - 1)];
    }
    window.finalValues = RowValues{argument.right.back(), argument.left.back()};
    return Fault{};
  }
  window.finalValues = RowValues{kNotYetSupplied, kNotYetSupplied};
  return readRecordingWindowFromFile(reader, argument.file, argument.row, windowSamples, window.finalValues,
                                     window.recording);
}

void fillCarriedValues(const EyeWindow& window, std::int32_t windowSamples, RowValues carriedIn,
                       EyeRecording& recording, RowValues& finalValues) {
  const auto filled = [](float value, float carried) { return std::isnan(value) ? carried : value; };
  for (int k = 1; k <= windowSamples; ++k) {
    recording.firstColumn[k] = filled(window.recording.firstColumn[k], carriedIn.first);
    recording.secondColumn[k] = filled(window.recording.secondColumn[k], carriedIn.second);
  }
  finalValues = RowValues{filled(window.finalValues.first, carriedIn.first),
                          filled(window.finalValues.second, carriedIn.second)};
}

}  // namespace vexlan::report
