// Fuzz target for EDF/BDF recordings: a file's bytes in, through the
// program's own reading of the header, the scaling texts, the samples and
// the annotation lists.
//
//   any bytes          -> detected as EDF, BDF or neither, never a crash
//   an EDF/BDF file    -> opened with its O4 and O3 channels, or refused
//                         with an Error that names the file
//   an opened file     -> every annotation resolves to a row or a named
//                         error; rows 1 to 600 read as finite binary32
//                         values or a named error; the annotations in the
//                         order of their onsets
//   the same file with sides O4-Fp1 and O3-Fp1 and O3 as its trigger
//                      -> the same promises, and markers in row order
//                         within the recording, each code non-zero
//
// The file lives in a memory file, opened by name through /proc/self/fd.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "formats/formats.h"
#include "memory_file.h"

namespace {

// Rows read from an opened recording: a window at the highest rate.
constexpr std::int64_t kRowsRead = 600;

// Every Error names the file it is about.
bool namesTheFile(const vexlan::Error& error, const std::string& path) {
  return std::string(error.what()).rfind(path + ": ", 0) == 0;
}

void exercise(const vexlan::EdfRecording& recording, const std::string& path) {
  const std::vector<vexlan::Marker>& markers = recording.markers();
  for (std::size_t i = 0; i < markers.size(); ++i) {
    check(markers[i].row >= 1 && markers[i].row <= recording.sampleCount(), "a marker lies in the recording");
    check(i == 0 || markers[i - 1].row <= markers[i].row, "markers in row order");
    check(markers[i].code != "0", "a marker's code is not zero");
  }
  const std::vector<vexlan::Annotation>& annotations = recording.annotations();
  for (std::size_t i = 1; i < annotations.size(); ++i) {
    check(vexlan::compareSeconds(annotations[i - 1].onset, annotations[i].onset) <= 0, "annotations in order");
  }
  std::vector<std::string> stimuli = {"1", "+0.5", "+1", "flash"};
  for (std::size_t i = 0; i < annotations.size() && i < 8; ++i) stimuli.push_back(annotations[i].text + "#1");
  for (const std::string& stimulus : stimuli) {
    try {
      const std::int64_t row = recording.resolveStimulus(stimulus);
      check(row >= 1 && row <= recording.sampleCount(), "a resolved row lies in the recording");
    } catch (const vexlan::Error& error) {
      check(namesTheFile(error, path), "a stimulus error names the file");
    }
  }
  std::vector<float> right, left;
  try {
    recording.readRows(1, std::min(kRowsRead, recording.sampleCount()), right, left);
    check(right.size() == left.size(), "both channels read alike");
    for (std::size_t i = 0; i < right.size(); ++i) {
      check(std::isfinite(right[i]) && std::isfinite(left[i]), "finite samples");
      check(!std::signbit(right[i]) || right[i] != 0.0f, "zero is +0");
    }
  } catch (const vexlan::Error& error) {
    check(namesTheFile(error, path), "a reading error names the file");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static MemoryFile file("fuzz-edf");
  file.fill(data, size);
  if (vexlan::detectRecordingFormat(file.path()) == vexlan::RecordingFormat::Other) return 0;
  for (const vexlan::RecordingChannels& channels :
       {vexlan::RecordingChannels{}, vexlan::RecordingChannels{{"O4-Fp1", "O3-Fp1"}, "O3", -1, 0.0f}}) {
    try {
      const vexlan::EdfRecording recording(file.path(), channels);
      exercise(recording, file.path());
    } catch (const vexlan::Error& error) {
      check(namesTheFile(error, file.path()), "an opening error names the file");
    }
  }
  return 0;
}
