// An input source over bytes in memory, for the core's own tests: no
// console behind it, a fault caught as the entry points catch it.
//
//   MemorySource file("1 2\n3 4\n");           // a data file "data.txt"
//   float a = 0, b = 0;
//   file.stopOf([&] { readRowPair(file.source, a, b); })  -> kNoError, a 1, b 2
//   MemorySource general("1 2\n", MemorySource::kGeneralScanner);  // no shortcut
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "textio/textio.h"

namespace vexlan::testing {

class MemorySource {
 public:
  enum Reading { kDataFile, kGeneralScanner };

  // `bytes` (copied) under the unit name `unit`; with a `chunk`, each read
  // gives at most that many bytes, as a pipe may.  kGeneralScanner reads
  // every row through the general scanner, as no data file is read.
  explicit MemorySource(std::string_view bytes, Reading reading = kDataFile, std::size_t chunk = 0,
                        std::string_view unit = "data.txt")
      : bytes_(bytes) {
    source.buffer = buffer_;
    source.capacity = kDataFileBlockSize;
    source.memory = reinterpret_cast<const unsigned char*>(bytes_.data());
    source.memoryLength = bytes_.size();
    source.memoryChunk = chunk;
    if (reading == kGeneralScanner) source.device = &kGeneralScannerDevice;
    setUnitName(source, unit);
  }
  MemorySource(const MemorySource&) = delete;
  MemorySource& operator=(const MemorySource&) = delete;

  // Runs `read`: the number of the fault that ended it, kNoError when it
  // returned.
  template <typename Read>
  static ErrorNumber stopOf(Read read) {
    try {
      read();
    } catch (const ReadingFault& fault) {
      return fault.number;
    }
    return kNoError;
  }

  InputSource source;

 private:
  // A device with no rules of its own: each byte passes, and being a device
  // keeps the source off the data-row shortcut.
  static int passByte(InputSource& source, int character) {
    source.atLineStart = character == '\n';
    return character;
  }
  static constexpr SourceDevice kGeneralScannerDevice = {passByte, nullptr, nullptr,
                                                         nullptr, nullptr, false};

  std::string bytes_;
  unsigned char buffer_[kDataFileBufferSize] = {};
};

}  // namespace vexlan::testing
