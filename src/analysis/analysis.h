// Analysis: the window sizes, the VEXLAN coefficient and its report.
//
//   deriveAnalysisWindows(1000.0f, n, m)  -> n == 300, m == 60
//   deriveAnalysisWindows(125.0f, n, m)   -> n == 37,  m == 7 (0.06f lies below 0.06)
//   computeVexlanCoefficient(od, os, 30, 6) on the rows k mod 5, k mod 2 (OD)
//     and k mod 3, k mod 4 (OS)           -> 0.36477387f (bits 0x3EBAC3A4)
//   writeResultReport(0.36477387f)        -> "vexlan coefficient is   .36"
//
// Every stored real is binary32; each operation between two stores runs in
// a 64-bit significand (analysis/extended.h), with the same bits on every
// machine.  All products zero (0/0) stops the program as an invalid
// operation, a stored result beyond binary32 as an overflow.
#pragma once

#include <cstdint>

#include "recording/recording.h"

namespace vexlan {

// 0.3 s and 0.06 s as binary32 (0x3E99999A, slightly above 0.3, and
// 0x3D75C28F, slightly below 0.06); their double values give other windows.
inline constexpr float kWindowSeconds = 0.3f;
inline constexpr float kAveragingSeconds = 0.06f;

// windowSamples = trunc(f * 0.3f), averagingSamples = round(f * 0.06f), both
// products exact.
void deriveAnalysisWindows(float sampleFrequency, std::int32_t& windowSamples,
                           std::int32_t& averagingSamples);

// The sum of the products of both eyes' detrended differences over the sum
// of their absolute values.
float computeVexlanCoefficient(const EyeRecording& od, const EyeRecording& os,
                               std::int32_t windowSamples, std::int32_t averagingSamples);

// The seven-line result block.
void writeResultReport(float vexlanCoefficient);

}  // namespace vexlan
