// Names the files of src/formats share among themselves; other modules use
// formats.h only.
//
//   readTable("n170.csv", {TP10, TP9}, "Marker0")
//     -> rows 1.. (the lines after the header) of TP10, TP9 and Marker0
//   resampleChannel(values at 256 Hz, 256, 1000) -> the same span at 1000 Hz
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "formats/formats.h"

namespace vexlan {

// The columns a table recording gives: the right and the left channel and,
// when asked for, the markers; element 0 is row 1.
struct TableColumns {
  std::vector<float> right, left, markers;
};

// Reads the whole table; throws FormatError naming the file, the row and
// the column of a value that is not a number.
TableColumns readTable(const std::string& path, const ChannelLabels& labels, const std::string& markers);

// The samples of one channel at `toRate` (Hz), converted from `fromRate` by
// the best sinc converter: sample j of the result lies at time j / toRate,
// the last one at or before the last sample's time.
std::vector<float> resampleChannel(std::span<const float> values, double fromRate, double toRate,
                                   const std::string& path);

}  // namespace vexlan
