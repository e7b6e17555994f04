// Text recordings whose header line holds column labels: tables as
// headsets, spreadsheets and research software export them, read by label
// as a stream.
//
//   isTableRecording("eeg.csv", {"TP10", "TP9"}) on "timestamps,TP9,AF7,AF8,TP10" -> true
//   isTableRecording("od.dat", {"O4", "O3"}) on "-5 -17.383" or "-5,-17.383"  -> false
//   openTable("n170.csv", {{"TP10-AF8", "TP9"}, "Marker0", ...})
//     -> rows 1.. (the lines after the header) of TP10 minus AF8 and of TP9,
//        and the rows whose Marker0 cell is set
#pragma once

#include <memory>
#include <string>

#include "formats/recording_format.h"
#include "formats/sampled_recording.h"

namespace vexlan {

// Whether the file at `path` is a table.  The lines before the header are
// skipped: a first line "sep=;" (or "sep=," or "sep=" and a tab), which
// names the separator, and lines starting with "%" or "#".  The next line
// is the header when it holds a separator (the named one, else a tab, a
// semicolon or a comma) and
//   - its first two values are not both numbers, neither split at the
//     separator (blanks and the quotes of a quoted field dropped) nor split
//     as the data-file reader splits a row (blanks or a comma between
//     them); an empty value counts as a number, one left out.  So a data
//     file's first row ("1.5 2.5", "-5,-17.383", ",7", "1 2, notes") is
//     never a header, while a header lacking a label asked for is still
//     read as a table, and the label named as missing; or
//   - both labels of `labels` are among its fields (labels that are numbers).
// Only a regular file, and only its first MB, is looked at.
bool isTableRecording(const std::string& path, const ChannelLabels& labels);

// The table at `path` as a recording read by row, at `channels.textRate`.
// Each side is a column or the difference of two ("O4-Fz"), found as
// findSide finds it; a difference is worked out from the two cells'
// decimal values exactly and rounded once.  With `channels.markers`, the
// rows whose cell in that column is set are markers, in row order: a cell
// that is empty or a number equal to zero is not set, any other text is
// the marker's code ("2", "face").
//
// The file is read once when opened, for the header, the markers and the
// place of every so many rows; readRows reads from the nearest such place
// on.  The memory it takes stays below 1 MB for a file of any size, plus
// its longest line, plus each marker's Marker.  A value is converted when
// it is read: one that is not a number throws then, naming the file, its
// row and its column.
std::unique_ptr<SampledRecording> openTable(const std::string& path, const RecordingChannels& channels);

}  // namespace vexlan
