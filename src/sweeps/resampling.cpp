// Sample-rate conversion through libsamplerate's best sinc converter, so
// that recordings made at any rate (BDF at 2048 Hz, say) can be analysed at
// a rate the analysis takes.  The converted values are the library's own
// arithmetic: the same on every run of one build, not promised bit for bit
// from one processor or library version to another.
//
//   resampleChannel(512 samples at 256 Hz, 256, 1000) -> 1997 samples at 1000 Hz
//   no libsamplerate.so.0 on the machine -> throws "x.bdf: sample-rate conversion is missing (...)"
//
// The library is loaded by the first conversion, not with the program:
// loading it took a sixth of a short run's time.
#include <cmath>
#include <string>
#include <vector>

#include "formats/formats.h"
#include "sweeps/sweeps.h"

#ifdef VEXLAN_HAVE_SAMPLERATE
#include <dlfcn.h>
#include <samplerate.h>
#endif

namespace vexlan {

#ifdef VEXLAN_HAVE_SAMPLERATE
namespace {

// The name of libsamplerate's interface, which the loader finds as it
// would find the library linked: unchanged since its version 0.1.
constexpr const char* kSampleRateLibrary = "libsamplerate.so.0";

// The three functions used, or why the library is missing.
struct SampleRateLibrary {
  decltype(&src_is_valid_ratio) isValidRatio = nullptr;
  decltype(&src_simple) simple = nullptr;
  decltype(&src_strerror) strerror = nullptr;
  std::string problem;
};

SampleRateLibrary loadSampleRate() {
  SampleRateLibrary library;
  void* module = dlopen(kSampleRateLibrary, RTLD_NOW | RTLD_LOCAL);
  if (module != nullptr) {
    library.isValidRatio = reinterpret_cast<decltype(&src_is_valid_ratio)>(dlsym(module, "src_is_valid_ratio"));
    library.simple = reinterpret_cast<decltype(&src_simple)>(dlsym(module, "src_simple"));
    library.strerror = reinterpret_cast<decltype(&src_strerror)>(dlsym(module, "src_strerror"));
  }
  if (library.isValidRatio == nullptr || library.simple == nullptr || library.strerror == nullptr) {
    const char* why = dlerror();
    library.problem = why != nullptr ? why : kSampleRateLibrary;
  }
  return library;
}

// Loaded once for the process, by the first call, however many threads
// convert: a function-local static (src/CMakeLists.txt says why not
// std::call_once).
const SampleRateLibrary& sampleRate(const std::string& path) {
  static const SampleRateLibrary library = loadSampleRate();
  if (!library.problem.empty()) unreadable(path + ": sample-rate conversion is missing (" + library.problem + ")");
  return library;
}

}  // namespace
#endif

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
  const SampleRateLibrary& library = sampleRate(path);
  const double ratio = toRate / fromRate;
  if (library.isValidRatio(ratio) == 0)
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
  const int error = library.simple(&data, SRC_SINC_BEST_QUALITY, 1);
  if (error != 0) unreadable(path + ": the sample-rate conversion failed (" + library.strerror(error) + ")");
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
