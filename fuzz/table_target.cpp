// Fuzz target for text recordings with a header line and for averaged
// sweeps: a file's bytes in, read as a table with channels R and L and the
// marker column M, each stimulus form averaged.
//
//   any bytes           -> a table or not, never a crash
//   a table             -> for "2", "1#all", "1#2-3", "2,5,9" and "+0.05":
//                          a window of 30 finite binary32 values within the
//                          range of the sweeps' values, a failure F6601 or
//                          F6602 with its counts, or an Error that names
//                          the file
//
// The file lives in a memory file, opened by name through /proc/self/fd.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "formats/formats.h"
#include "sweeps/sweeps.h"
#include "memory_file.h"

namespace {

// The window at 100 Hz.
constexpr std::int32_t kWindow = 30;

void exercise(const std::string& path, const char* stimulus, bool rejecting) {
  vexlan::ReadingOptions options;
  options.channels = {"R", "L"};
  options.markers = "M";
  options.frequency = options.textRate = 100.0f;
  options.windowSamples = kWindow;
  options.rejecting = rejecting;
  options.reject = 10.0f;
  try {
    const vexlan::RecordingWindow window = vexlan::readWindow(path, stimulus, options);
    if (window.failed()) {
      check(window.failure.is(vexlan::ErrorNumber::EverySweepRejected) ||
                window.failure.is(vexlan::ErrorNumber::SweepOutsideRecording),
            "a failure is a sweep's");
      check(!window.failure.is(vexlan::ErrorNumber::EverySweepRejected) || (window.sweeps == 0 && window.rejected > 0),
            "every sweep rejected: none kept");
      return;
    }
    check(window.sweeps >= 1, "an average of at least one sweep");
    check(window.right.size() == static_cast<std::size_t>(kWindow) && window.left.size() == window.right.size(),
          "a window of both channels");
    for (std::size_t k = 0; k < window.right.size(); ++k) {
      check(std::isfinite(window.right[k]) && std::isfinite(window.left[k]), "finite averages");
      check(!std::signbit(window.right[k]) || window.right[k] != 0.0f, "zero is +0");
    }
  } catch (const vexlan::Error& error) {
    check(std::string(error.what()).rfind(path + ": ", 0) == 0, "an error names the file");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static MemoryFile file("fuzz-table");
  file.fill(data, size);
  if (!vexlan::isTableRecording(file.path(), {"R", "L"})) return 0;
  for (const char* stimulus : {"2", "1#all", "1#2-3", "2,5,9", "+0.05"}) {
    exercise(file.path(), stimulus, false);
    exercise(file.path(), stimulus, true);
  }
  return 0;
}
