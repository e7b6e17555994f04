// Text recordings whose first line holds column labels: tables as
// headsets and research software export them, read by label.
//
//   isTableRecording("eeg.csv", {"TP10", "TP9"}) on "timestamps,TP9,AF7,AF8,TP10" -> true
//   readTable("n170.csv", {TP10, TP9}, "Marker0")
//     -> rows 1.. (the lines after the header) of TP10, TP9 and Marker0
#pragma once

#include <string>
#include <vector>

#include <memory>

#include "formats/recording_format.h"
#include "formats/sampled_recording.h"

namespace vexlan {

// A recording whose first line holds column labels (fields separated by
// commas, tabs or semicolons) instead of numbers: a table, read by label.
//   "timestamps,TP9,AF7,AF8,TP10,Right AUX,Marker0"  -> a table with 7 columns
//   "1.5 2.5"                                        -> not a table
// Only the first line is read.  A table is told by its first line holding
// both labels of `labels` (as channel labels match).
bool isTableRecording(const std::string& path, const ChannelLabels& labels);

// The columns a table recording gives: the right and the left channel and,
// when asked for, the markers; element 0 is row 1.
struct TableColumns {
  std::vector<float> right, left, markers;
};

// Reads the whole table; throws Error naming the file, the row and
// the column of a value that is not a number.
TableColumns readTable(const std::string& path, const ChannelLabels& labels, const std::string& markers);

// The table at `path` as a recording read by row, its markers from the
// column `channels.markers` where one is named.
std::unique_ptr<SampledRecording> openTable(const std::string& path, const RecordingChannels& channels);

}  // namespace vexlan
