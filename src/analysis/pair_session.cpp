// One OD x OS pair as a fresh console session computes it.
//
//   computePairAsFreshSession(work, 100.0f, "od.dat", 1, "os.dat", 1)
//     -> the coefficient the console shows after "1", "100", "od.dat", "1",
//        "2", "os.dat", "1" as the first calculation of its run
#include <cstdint>
#include <string_view>

#include "analysis/analysis.h"
#include "recording/recording.h"

namespace vexlan {

PairOutcome computePairAsFreshSession(PairWork& work, float sampleFrequency,
                                      std::string_view odPath, std::int32_t odRow,
                                      std::string_view osPath, std::int32_t osRow) {
  // Outside the range the window would not fit its arrays.
  if (!isAcceptedSampleFrequency(sampleFrequency)) __builtin_trap();
  std::int32_t windowSamples = 0;
  std::int32_t averagingSamples = 0;
  deriveAnalysisWindows(sampleFrequency, windowSamples, averagingSamples);
  RowValues lastRowValues;  // (0, 0), as at the start of a run
  PairOutcome outcome;
  outcome.fault = readRecordingWindowFromFile(work.reader, odPath, odRow, windowSamples,
                                              lastRowValues, work.od);
  if (outcome.fault) return outcome;
  outcome.fault = readRecordingWindowFromFile(work.reader, osPath, osRow, windowSamples,
                                              lastRowValues, work.os);
  if (outcome.fault) return outcome;
  const CoefficientOutcome result =
      computeVexlanCoefficient(work.coefficient, work.od, work.os, windowSamples, averagingSamples);
  outcome.coefficient = result.coefficient;
  outcome.fault = result.fault;
  return outcome;
}

}  // namespace vexlan
