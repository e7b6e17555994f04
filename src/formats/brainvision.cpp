#include "formats/brainvision.h"

namespace vexlan {

std::unique_ptr<SampledRecording> openBrainVision(const std::string& path, const RecordingChannels&) {
  unreadable(path + ": BrainVision recordings are not read yet");
}

}  // namespace vexlan
