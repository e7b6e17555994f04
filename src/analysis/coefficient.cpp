#include "analysis/analysis.h"
namespace vexlan {
float computeVexlanCoefficient(const EyeRecording&, const EyeRecording&, std::int32_t, std::int32_t) {
  return 0.0f;  // placeholder until the analysis lands
}
}  // namespace vexlan
