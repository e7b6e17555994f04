// What every recording format shares: telling the formats apart by a
// file's first bytes, the labels of the two channels, and the one way a
// recording that cannot be read as asked ends its reading.
//
//   detectRecordingFormat("od.edf")   -> RecordingFormat::Edf (by its header, whatever its name)
//   detectRecordingFormat("od.vhdr")  -> RecordingFormat::BrainVision (by its name)
//   detectRecordingFormat("od.dat")   -> RecordingFormat::Other
//   ChannelLabels{}                   -> right "O4", left "O3": the VEP montage
#pragma once

#include <string>
#include <string_view>

#include "support/support.h"

namespace vexlan {

// Ends the reading of a recording that cannot be read as asked: throws
// Error (RecordingUnreadable) with `why`, which names the file.
[[noreturn]] void unreadable(std::string why);

enum class RecordingFormat {
  Edf,    // EDF or EDF+: version field "0" and blanks
  Bdf,    // BDF or BDF+: byte 0xFF and "BIOSEMI"
  BrainVision,  // a BrainVision header: a name ending in ".vhdr"
  Other,  // anything else, a text data file for instance (or no such file)
};

// A name ending in ".vhdr" (in any case) is BrainVision, whatever the
// file holds (its reader says what is wrong with it).  Otherwise looks at
// the first 256 bytes: the version field and a header size that
// fits the number of signals, so that a text file starting with "0" and
// blanks is not taken for an EDF file.
RecordingFormat detectRecordingFormat(const std::string& path);

// The labels of the right and the left hemisphere channel.  A label matches
// without regard to case and blanks around it.
struct ChannelLabels {
  std::string right = "O4";
  std::string left = "O3";
};

}  // namespace vexlan
