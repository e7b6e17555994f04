#include "analysis/analysis.h"
namespace vexlan {
void writeResultReport(float) {}  // placeholder until the analysis lands
}  // namespace vexlan
