/*
 * Defines selectRecording with an empty body, so a call changes none of its arguments.
 */
#include "recording/recording.h"
namespace vexlan {
void selectRecording(SelectionVariant, RecordingChoice&, char&, std::int32_t, EyeRecording&) {}  // placeholder
}  // namespace vexlan
