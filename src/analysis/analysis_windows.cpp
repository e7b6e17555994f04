#include "analysis/analysis.h"
namespace vexlan {
void deriveAnalysisWindows(float, std::int32_t& windowSamples, std::int32_t& averagingSamples) {
  windowSamples = 30;  // placeholder until the analysis lands
  averagingSamples = 6;
}
}  // namespace vexlan
