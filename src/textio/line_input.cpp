// Line input: how a source hands out its bytes, the refill of a data file,
// and the statements' beginning and end; a device (the console's keyboard)
// adds its own rules through its SourceDevice.
//
//   readLineText(s, out, 30) on "  data.txt\n" -> 10, "  data.txt"
//   a data file's last line "1 2" (no LF)    -> handed out as "1 2\n"
//   a source with neither file nor memory    -> throws ReadingFault{NotOpenForReading}
//
// A source hands out bytes from one buffer and refills it with one read
// request at a time.  A last line without a line end is given one, so every
// line a read sees ends in LF.
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <string_view>

#include <unistd.h>

#include "textio/textio_internal.h"

namespace vexlan {

void setUnitName(InputSource& source, std::string_view name) {
  const std::size_t length = name.size() < sizeof source.unitName ? name.size() : sizeof source.unitName;
  std::memcpy(source.unitName, name.data(), length);
  source.unitNameLength = static_cast<int>(length);
}

long readSourceRequest(InputSource& source, unsigned char* into) { return readRequest(source, into); }

int refillSource(InputSource& source) {
  if (source.fd < 0 && source.memory == nullptr) stopReading(source, ErrorNumber::NotOpenForReading);
  const SourceDevice* device = source.device;
  if (device != nullptr) {
    if (device->beforeRequest != nullptr) device->beforeRequest(source);
    if (device->refill != nullptr) return device->refill(source);
  }
  // The data file's bytes are not followed one by one; whether its last
  // block ended a line is all its end needs to know.
  if (device == nullptr && source.validEnd > 0) {
    source.atLineStart = source.buffer[source.validEnd - 1] == '\n';
  }
  source.position = source.validEnd = 0;
  long count = 0;
  switch (source.heldRead) {
    case HeldRead::None: count = readRequest(source, source.buffer); break;
    case HeldRead::End: count = 0; break;
    case HeldRead::Failure: count = -1; break;
  }
  source.heldRead = HeldRead::None;
  if (count < 0) stopReading(source, ErrorNumber::NotOpenForReading);
  if (count == 0) {
    if (source.atLineStart || source.endedWithoutLineFeed) stopReading(source, ErrorNumber::EndOfFile);
    // The last line had no line end: it ends here.
    source.endedWithoutLineFeed = true;
    if (device != nullptr) return device->handOut(source, kLineFeed);
    source.atLineStart = true;
    return kLineFeed;
  }
  source.validEnd = static_cast<int>(count);
  return nextSourceCharacter(source);
}

void beginReadStatement(InputSource& source) {
  if (source.device != nullptr && source.device->statementBegins != nullptr) {
    source.device->statementBegins(source);
  }
}

void endReadStatement(InputSource& source, bool lineEndEndedValue) {
  if (!lineEndEndedValue) {
    while (nextSourceCharacter(source) != '\n') {
    }
  }
  if (source.device != nullptr && source.device->statementEnded != nullptr) {
    source.device->statementEnded(source);
  }
}

void finishLineBeforeStop(InputSource& source) {
  if (source.device == nullptr || !source.device->readsLineBeforeStop) return;
  while (!source.atLineStart) nextSourceCharacter(source);
}

int readLineText(InputSource& source, char* out, int capacity) {
  int stored = 0;
  bool lineEnded = false;
  while (stored < capacity) {
    const int character = nextSourceCharacter(source);
    if (character == '\n') {
      lineEnded = true;
      break;
    }
    if (character == '\r') break;  // left for the end of the statement
    out[stored++] = static_cast<char>(character);
  }
  endReadStatement(source, lineEnded);
  return stored;
}

}  // namespace vexlan
