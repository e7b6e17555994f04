// Fuzz target for BrainVision recordings: one input holds the three files,
// the header, then "\n%%vmrk\n" and the marker file, then "\n%%eeg\n" and
// the data file, written as r.vhdr, r.vmrk and r.eeg into one folder.
//
//   any bytes          -> opened, or refused with an Error that names a file
//                         of the recording's folder, never a crash
//   an opened file     -> markers in row order; every marker's stimulus
//                         resolves to a row or a named error; rows 1 to 600
//                         read as finite binary32 values (zero as +0) or a
//                         named error
// each with the sides O4, O3; O4-Fz, O3-Fz with Fz as a trigger channel;
// FP1, O1-Fz.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "formats/formats.h"
#include "memory_file.h"

namespace {

constexpr std::int64_t kRowsRead = 600;

const std::string& folder() {
  static const std::string made = [] {
    char pattern[] = "/tmp/vexlan-fuzz-brainvision-XXXXXX";
    check(mkdtemp(pattern) != nullptr, "a scratch folder");
    return std::string(pattern);
  }();
  return made;
}

void writeFile(const std::string& path, std::string_view bytes) {
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  check(static_cast<bool>(file), "a scratch file written");
}

bool namesTheFolder(const vexlan::Error& error) {
  return std::string(error.what()).rfind(folder() + "/", 0) == 0;
}

void exercise(const vexlan::SampledRecording& recording) {
  const std::vector<vexlan::Annotation>& markers = recording.annotations();
  for (std::size_t i = 0; i < markers.size(); ++i) {
    check(markers[i].row >= 1, "a marker has its row");
    check(i == 0 || markers[i - 1].row <= markers[i].row, "markers in row order");
    if (i >= 8) continue;
    try {
      const std::int64_t row = recording.resolveStimulus(markers[i].type + "/" + markers[i].text + "#1");
      check(row >= 1 && row <= recording.sampleCount(), "a resolved row lies in the recording");
    } catch (const vexlan::Error& error) {
      check(namesTheFolder(error), "a stimulus error names the file");
    }
  }
  for (const vexlan::Marker& marker : recording.markers())
    check(marker.row >= 1 && marker.row <= recording.sampleCount() && marker.code != "0", "a trigger marker");
  std::vector<float> right, left;
  try {
    recording.readRows(1, std::min(kRowsRead, recording.sampleCount()), right, left);
    check(right.size() == left.size(), "both sides read alike");
    for (std::size_t i = 0; i < right.size(); ++i) {
      check(std::isfinite(right[i]) && std::isfinite(left[i]), "finite samples");
      check((!std::signbit(right[i]) || right[i] != 0.0f) && (!std::signbit(left[i]) || left[i] != 0.0f),
            "zero is +0");
    }
  } catch (const vexlan::Error& error) {
    check(namesTheFolder(error), "a reading error names the file");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  constexpr std::string_view kMarkers = "\n%%vmrk\n", kData = "\n%%eeg\n";
  const std::size_t markersAt = std::min(input.find(kMarkers), input.size());
  const std::size_t dataAt = std::min(input.find(kData, markersAt), input.size());
  const std::string_view header = input.substr(0, markersAt);
  const std::string_view markers = input.substr(std::min(markersAt + kMarkers.size(), input.size()),
                                                dataAt - std::min(markersAt + kMarkers.size(), dataAt));
  const std::string_view samples = input.substr(std::min(dataAt + kData.size(), input.size()));
  writeFile(folder() + "/r.vhdr", header);
  writeFile(folder() + "/r.vmrk", markers);
  writeFile(folder() + "/r.eeg", samples);
  for (const vexlan::RecordingChannels& channels :
       {vexlan::RecordingChannels{}, vexlan::RecordingChannels{{"O4-Fz", "O3-Fz"}, "Fz", -1, 0.0f},
        vexlan::RecordingChannels{{"FP1", "O1-Fz"}, "", -1, 0.0f}}) {
    try {
      exercise(*vexlan::openBrainVision(folder() + "/r.vhdr", channels));
    } catch (const vexlan::Error& error) {
      check(namesTheFolder(error), "an opening error names the file");
    }
  }
  return 0;
}
