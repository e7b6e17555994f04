// Analysis: the window sizes, the VEXLAN coefficient, and one OD x OS pair
// computed as a fresh console session would.  Core side: no console in it.
//
//   deriveAnalysisWindows(1000.0f, n, m)  -> n == 300, m == 60
//   deriveAnalysisWindows(125.0f, n, m)   -> n == 37,  m == 7 (0.06f lies below 0.06)
//   computeVexlanCoefficient(work, od, os, 30, 6) on the rows k mod 5, k mod 2
//     (OD) and k mod 3, k mod 4 (OS)      -> 0.36477387f (bits 0x3EBAC3A4)
//
// Every stored real is binary32; each operation between two stores runs in
// a 64-bit significand (analysis/extended.h), with the same bits on every
// machine.  All products zero (0/0) is an invalid operation (M6101), a
// stored result beyond binary32 an overflow (M6104); both come back as the
// Fault of the outcome, and the console program turns it into its stop.
#pragma once

#include <cstdint>
#include <string_view>

#include "analysis/extended.h"
#include "analysis/moving_means.h"
#include "recording/recording.h"

namespace vexlan {

// 0.3 s and 0.06 s as binary32 (0x3E99999A, slightly above 0.3, and
// 0x3D75C28F, slightly below 0.06); their double values give other windows.
inline constexpr float kWindowSeconds = 0.3f;
inline constexpr float kAveragingSeconds = 0.06f;

// The accepted sample frequencies in Hz, both bounds included; 2000 Hz keeps
// the 0.3 s window at kMaxWindowSamples (600) samples.
inline constexpr float kMinSampleFrequency = 100.0f;
inline constexpr float kMaxSampleFrequency = 2000.0f;

// Whether the stored binary32 frequency lies in that range: 2000.00001 is
// stored as 2000.0 and passes, 2000.0001 does not; a NaN never passes.
constexpr bool isAcceptedSampleFrequency(float sampleFrequency) {
  return sampleFrequency >= kMinSampleFrequency && sampleFrequency <= kMaxSampleFrequency;
}

// windowSamples = trunc(f * 0.3f), averagingSamples = round(f * 0.06f), both
// products exact.
void deriveAnalysisWindows(float sampleFrequency, std::int32_t& windowSamples,
                           std::int32_t& averagingSamples);

// The coefficient's working data, owned by the caller; after a computation
// its arrays hold the calculation's signals (elements 1..N of the
// differences, M..N of the rest), as far as it got before a fault.
//
//   the worked example above -> odMovingMean[6] 1.33333337f (0x3FAAAAAB),
//                               productSignal[6] 0.50000006f (0x3F000001),
//                               productSum 10.5277786f (0x412871C8),
//                               absoluteProductSum 28.8611107f (0x41E6E38E)
struct CoefficientWork {
  SampleArray odDifferenceSignal, osDifferenceSignal;
  SampleArray odMovingMean, osMovingMean;  // each sample's mean after its M terms
  SampleArray odDetrendedSignal, osDetrendedSignal;
  SampleArray productSignal;
  float productSum = 0.0f, absoluteProductSum = 0.0f, vexlanCoefficient = 0.0f;

 private:
  friend struct CoefficientCalculation;
  // Each difference divided by M, kept in extended precision, indexed like
  // the samples.
  Extended odQuotients_[kMaxWindowSamples + 1];
  Extended osQuotients_[kMaxWindowSamples + 1];
  MeanTerms meanTerms_;  // scratch of the means, one eye after the other
};

struct CoefficientOutcome {
  float coefficient = 0.0f;
  Fault fault;  // kind None, or Math with Invalid (0/0) or Overflow
};

// The sum of the products of both eyes' detrended differences over the sum
// of their absolute values.  Needs 1 <= averagingSamples < windowSamples <=
// kMaxWindowSamples, as deriveAnalysisWindows gives for every accepted
// frequency.  Reentrant: it touches `work` and reads the recordings only.
CoefficientOutcome computeVexlanCoefficient(CoefficientWork& work, const EyeRecording& od,
                                            const EyeRecording& os, std::int32_t windowSamples,
                                            std::int32_t averagingSamples);

// One pair as a fresh console session would compute it: the windows of
// `sampleFrequency`, last-row values (0, 0) at the start, the OD window read
// first, the OS window second with the values carried over, then the
// coefficient.  The result never depends on what was computed before.  The
// first fault ends the pair and is the outcome's.  Needs rows of at least 1
// and an accepted sample frequency (isAcceptedSampleFrequency); any other
// frequency is the caller's mistake and aborts the process.
//
// Worked example, at 100 Hz (N = 30, M = 6), with stimulus row 1 for both:
//   od.dat, rows k = 1..30: "k mod 5  k mod 2"; os.dat: "k mod 3  k mod 4"
//     -> coefficient 0.36477387f (0x3EBAC3A4), no fault
//   os.dat's row 1 ",1" (its first value left out) -> that value is the
//     first value of od.dat's row 30, read just before, as in a session that
//     has just read od.dat; a value the pair before left behind never enters
//   os.dat cut to 29 rows  -> fault F6501 "end of file encountered",
//                             unit "os.dat", row 30
//   od.dat's columns equal -> fault M6101 "floating-point error: invalid"
//
// PairWork is large (tens of kB): allocate one per thread, not on a small
// stack.
struct PairWork {
  DataFileReader reader;
  EyeRecording od, os;
  CoefficientWork coefficient;
};
struct PairOutcome {
  float coefficient = 0.0f;
  Fault fault;
};
PairOutcome computePairAsFreshSession(PairWork& work, float sampleFrequency,
                                      std::string_view odPath, std::int32_t odRow,
                                      std::string_view osPath, std::int32_t osRow);

}  // namespace vexlan
