// EEG recordings as the recording systems store them: EDF, EDF+, BDF and
// BDF+ files, and text tables with a header line of channel labels; how a
// stimulus argument names its sample.
//
//   detectRecordingFormat("od.edf")             -> RecordingFormat::Edf (by its header)
//   EdfRecording::open("od.edf", {"O4", "O3"})  -> the channels labelled " o4 " and "O3"
//   parseStimulus("flash#2")                    -> the onset of the 2nd "flash" annotation
//   parseStimulus("+1.5") at 256 Hz             -> row 385 (t = 1.5 s is sample 384 from 0)
//   parseStimulus("301")                        -> row 301 (row 1 is the first sample)
//   openTable("n170.csv", {{"TP10", "TP9"}, "Marker0"})
//     -> rows 1.. (the lines after the header) of TP10 and TP9, markers of Marker0
//
// A sample is the exact physical value of its digital value under the
// header's scaling texts, rounded once to the nearest binary32; zero is +0,
// as the console program's reader stores it.  A digital value outside the
// header's digital range is scaled by the same formula, never clamped.  An
// onset, taken at the full precision of its text, stands for the first
// sample at or after it.  Discontinuous recordings (EDF+D, BDF+D) are
// refused: a window never spans a gap.  Every failure throws Error
// (RecordingUnreadable) with a message that names the file (and the label
// or the stimulus concerned); a refused header names the field, its byte
// and its text.
#pragma once

#include "formats/brainvision.h"
#include "formats/edf.h"
#include "formats/recording_format.h"
#include "formats/sampled_recording.h"
#include "formats/stimulus.h"
#include "formats/table.h"
