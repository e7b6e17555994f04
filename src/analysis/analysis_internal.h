// The working data of the last coefficient calculation, for the tests to
// inspect; the rest of the program uses analysis.h only.
//
//   computeVexlanCoefficient(od, os, 30, 6);
//   coefficientWorkingData().odMovingMean[6]   -> 1.33333337f (0x3FAAAAAB)
//   coefficientWorkingData().productSignal[6]  -> 0.50000006f (0x3F000001)
#pragma once

#include "analysis/analysis.h"

namespace vexlan {

// Elements 1 to N of the differences, M to N of everything else.
struct CoefficientWorkingData {
  SampleArray odDifferenceSignal;
  SampleArray osDifferenceSignal;
  // Each sample's moving mean as it stood after its M terms were added.
  SampleArray odMovingMean;
  SampleArray osMovingMean;
  SampleArray odDetrendedSignal;
  SampleArray osDetrendedSignal;
  SampleArray productSignal;
  float productSum = 0.0f;
  float absoluteProductSum = 0.0f;
  float vexlanCoefficient = 0.0f;
};

const CoefficientWorkingData& coefficientWorkingData();

}  // namespace vexlan
