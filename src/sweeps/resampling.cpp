// Sample-rate conversion through libsamplerate's best sinc converter, so
// that recordings made at any rate (BDF at 2048 Hz, say) can be analysed at
// a rate the analysis takes.  The converted values are the library's own
// arithmetic: the same on every run of one build, not promised bit for bit
// from one processor or library version to another.
//
//   resampleChannel(512 samples at 256 Hz, 256, 1000) -> 1997 samples at 1000 Hz
#include <cmath>
#include <string>
#include <vector>

#include "formats/formats.h"
#include "sweeps/sweeps.h"

#ifdef VEXLAN_HAVE_SAMPLERATE
#include <samplerate.h>
#endif

namespace vexlan {

bool resamplingBuiltIn() {
#ifdef VEXLAN_HAVE_SAMPLERATE
  return true;
#else
  return false;
#endif
}

std::vector<float> resampleChannel(std::span<const float> values, double fromRate, double toRate,
                                   const std::string& path) {
#ifdef VEXLAN_HAVE_SAMPLERATE
  const double ratio = toRate / fromRate;
  if (src_is_valid_ratio(ratio) == 0)
    unreadable(path + ": a conversion from " + std::to_string(fromRate) + " Hz to " +
               std::to_string(toRate) + " Hz is beyond the converter's range (a factor of 256)");
  if (values.empty()) return {};
  // Sample j at time j / toRate, up to the time of the last sample given.
  const auto count = static_cast<long>(std::floor(static_cast<double>(values.size() - 1) * ratio)) + 1;
  std::vector<float> converted(static_cast<std::size_t>(count) + 1);
  SRC_DATA data{};
  data.data_in = values.data();
  data.input_frames = static_cast<long>(values.size());
  data.data_out = converted.data();
  data.output_frames = static_cast<long>(converted.size());
  data.src_ratio = ratio;
  const int error = src_simple(&data, SRC_SINC_BEST_QUALITY, 1);
  if (error != 0) unreadable(path + ": the sample-rate conversion failed (" + src_strerror(error) + ")");
  converted.resize(static_cast<std::size_t>(std::min(count, data.output_frames_gen)));
  for (float& value : converted)
    if (value == 0.0f) value = 0.0f;  // zero is +0, as every reader stores it
  return converted;
#else
  (void)values;
  (void)fromRate;
  (void)toRate;
  unreadable(path + ": sample-rate conversion is missing (this program was built without libsamplerate)");
#endif
}

}  // namespace vexlan
