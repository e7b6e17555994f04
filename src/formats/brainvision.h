// BrainVision recordings: a ".vhdr" header, its ".vmrk" markers and the
// binary ".eeg" samples.
#pragma once

#include <memory>
#include <string>

#include "formats/sampled_recording.h"

namespace vexlan {

// The BrainVision recording whose header is `path` (a ".vhdr" file).
// Throws Error (RecordingUnreadable) naming the file.
std::unique_ptr<SampledRecording> openBrainVision(const std::string& path, const RecordingChannels& channels);

}  // namespace vexlan
