// BrainVision recordings: a ".vhdr" header, its ".vmrk" markers and the
// binary ".eeg" samples, every sample in µV.
//
//   INT_16 -3 of "Ch1=O4,,0.1,µV"        -> -0.3f (the exact product, rounded once)
//   "Mk2=Stimulus,S  1,487,1,0" at 1000 Hz -> annotation "S  1", type "Stimulus", row 487, 0.486 s
//   "DataFile=../x.eeg"                   -> refused: names stay within the header's folder
//   a second "New Segment" marker          -> refused: a discontinuous recording
#pragma once

#include <memory>
#include <string>

#include "formats/sampled_recording.h"

namespace vexlan {

// The BrainVision recording whose header is `path` (a ".vhdr" file).
// Throws Error (RecordingUnreadable) naming the file.
std::unique_ptr<SampledRecording> openBrainVision(const std::string& path, const RecordingChannels& channels);

}  // namespace vexlan
