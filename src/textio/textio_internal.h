// Names the files of src/textio share among themselves (core side); every
// other module includes textio.h only.
//
//   nextSourceCharacter(s)            -> the next byte of the source s
#pragma once

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#include <unistd.h>

#include "textio/textio.h"

namespace vexlan {

// A read request made ahead of its refill, whose result the refill takes
// instead of reading again.
using HeldRead = InputSource::Held;

// The character a refill hands out after the last line of a source when
// that line has no line end of its own.
inline constexpr int kLineFeed = '\n';

// Refills `source` and hands out its next byte; stops the read (stopReading)
// on the end of the source or a failed read.  Called by nextSourceCharacter
// only.
int refillSource(InputSource& source);
// readSourceRequest, inline in the refills: a refill of the rows before a
// window does little else, and every return after the system call costs.
inline long readRequest(InputSource& source, unsigned char* into) {
  if (source.memory != nullptr) {
    std::size_t count = source.memoryLength - source.memoryPosition;
    if (count > static_cast<std::size_t>(source.capacity)) count = static_cast<std::size_t>(source.capacity);
    if (source.memoryChunk != 0 && count > source.memoryChunk) count = source.memoryChunk;
    std::memcpy(into, source.memory + source.memoryPosition, count);
    source.memoryPosition += count;
    return static_cast<long>(count);
  }
  for (;;) {
    const ssize_t count = ::read(source.fd, into, static_cast<std::size_t>(source.capacity));
    if (count >= 0 || errno != EINTR) return static_cast<long>(count);
  }
}

// Copies the `count` bytes at `from` to `to` 64 at a time, so as many more
// as fill the last 64 (both places must have room for them): without a call
// to the C library for a few bytes.  Each 64 is read before it is written,
// front to back, so the bytes may move towards the front of one buffer.
//   copyIn64s(buffer, buffer + 900, 20) -> bytes 900..963 at 0..63
inline void copyIn64s(unsigned char* to, const unsigned char* from, int count) {
  for (int at = 0; at < count; at += 64) {
    unsigned char chunk[64];
    std::memcpy(chunk, from + at, sizeof chunk);
    std::memcpy(to + at, chunk, sizeof chunk);
  }
}

// Moves the bytes not yet handed out to the front of the buffer and reads
// the next request (the same size as any refill's) right behind them, so the
// bytes stand as one block would hold them.  False when nothing was added:
// the unused bytes are more than kRowCarryRoom, the source ended or failed
// (the next refill then reports that without reading again), or the source
// is one a refill refuses.
//   "..1.5 2." + read "5\n3 4\n.." -> buffer "1.5 2.5\n3 4\n..", position 0
inline bool refillKeepingTail(InputSource& source) {
  if (source.device != nullptr || (source.fd < 0 && source.memory == nullptr) ||
      source.heldRead != HeldRead::None) {
    return false;
  }
  const int tail = source.validEnd - source.position;
  if (tail > kRowCarryRoom) return false;
  // What the refill that reads after these bytes would note about its block.
  if (source.validEnd > 0) source.atLineStart = source.buffer[source.validEnd - 1] == '\n';
  // The buffer's scan slack leaves room for the last 64's bytes past the end.
  static_assert(kScanSlack >= 64 && kRowCarryRoom % 64 == 0, "the tail moves 64 bytes at a time");
  copyIn64s(source.buffer, source.buffer + source.position, tail);
  source.position = 0;
  source.validEnd = tail;
  const long count = readRequest(source, source.buffer + tail);
  if (count <= 0) {
    source.heldRead = count == 0 ? HeldRead::End : HeldRead::Failure;
    return false;
  }
  source.validEnd = tail + static_cast<int>(count);
  return true;
}

// The next byte of a source, 0 to 255.  Never returns an end: the end of the
// source stops the read (after a last line without line end has been given
// its LF).
inline int nextSourceCharacter(InputSource& source) {
  if (source.position < source.validEnd) {
    const int character = source.buffer[source.position++];
    if (source.device != nullptr) return source.device->handOut(source, character);
    return character;
  }
  return refillSource(source);
}

// Characters of one value the general scanner's value buffer holds; the
// data-row shortcut leaves a longer value to it.
inline constexpr int kMaxValueLength = 256;

// How every character of a value is seen by the scanner of free-format
// values; the data-row shortcut takes the same view.
enum CharacterClass : unsigned char {
  kValueCharacter, kBlank, kComma, kSlash, kAsterisk, kLineEnd, kApostrophe, kLeftParenthesis,
};
inline constexpr auto kCharacterClasses = [] {
  std::array<CharacterClass, 256> classes{};
  classes[' '] = classes['\t'] = kBlank;
  classes[','] = kComma;
  classes['/'] = kSlash;
  classes['*'] = kAsterisk;
  classes['\r'] = classes['\n'] = kLineEnd;
  classes['\''] = kApostrophe;
  classes['('] = kLeftParenthesis;
  return classes;
}();

// The common data row, "value blanks-or-comma value" through its LF, read
// straight out of the data file's buffer into `first` and `second`, with the
// values, stops and position the general scanner would give.  False, with
// nothing changed but the buffer's arrangement, when the row is one for the
// general scanner (row_shortcut.cpp).
bool readPlainRow(InputSource& source, float& first, float& second);

// Ends a read statement.  Unless the line end ended its last value, the rest
// of the current line is skipped, so the next statement starts on a new line.
void endReadStatement(InputSource& source, bool lineEndEndedValue);
// Before a conversion stop on a device that asks for it (the keyboard): reads
// the rest of the current line, so that a line ending in the end-of-file
// character stops with F6501 first, as it would before any of its characters
// were used.
void finishLineBeforeStop(InputSource& source);

// Every integer up to 2^53 is a double, as is every power of ten up to 1e22;
// their product or quotient is then rounded once, correctly.  The conversion
// takes this path for every value that fits it, and so does the data-row
// shortcut, so both give the same bits.
inline constexpr std::uint64_t kMaxExactMantissa = std::uint64_t{1} << 53;
inline constexpr int kMaxExactPower = 22;
inline constexpr double kExactPowersOfTen[kMaxExactPower + 1] = {
    1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
//   exactDecimal(12345, -3) -> 12.345 (the double nearest to it)
// Needs mantissa <= kMaxExactMantissa and |power| <= kMaxExactPower.
inline double exactDecimal(std::uint64_t mantissa, int power) {
  // Through the signed type, which the processor converts in one step.
  const double exact = static_cast<double>(static_cast<std::int64_t>(mantissa));
  return power >= 0 ? exact * kExactPowersOfTen[power] : exact / kExactPowersOfTen[-power];
}
// The largest binary32 value, FLT_MAX, written as the double it equals.
inline constexpr double kLargestSingle = 3.4028234663852886e38;

// Stops a read of `source` with `number`: throws ReadingFault to the entry
// point, which names the source's unit (see textio.h).
[[noreturn]] void stopReading(InputSource& source, ErrorNumber number);

}  // namespace vexlan
