// The dropped-row scan in plain C++, for every processor: each byte's kind
// looked up in a table, the kinds of 16 bytes gathered in one word, and
// the words of the rules added with their carries chained in C++.  It is
// the scan of the processors with no form of their own (riscv64, ...), and
// the reference the other forms are compared with, bit for bit, on every
// processor.
#include <array>
#include <cstdint>

#include "textio/dropped_row_rules.h"
#include "textio/dropped_row_scan.h"

namespace vexlan {
namespace {

// Each byte's kind as four bits, one a plane: a digit has plane 0 (and
// plane 1 when it is 0 or 1); any other byte of a kind has planes 1 to 3 as
// its number from 1 to 7, every other byte none.  A byte's entry holds
// plane j's bit at bit 16j, so that 16 entries, each shifted up by its
// byte's place, fill four 16-bit lanes of a word without meeting.
constexpr std::uint64_t kDigit = 1;
constexpr std::uint64_t kPlane1 = std::uint64_t{1} << 16;
constexpr std::uint64_t kPlane2 = std::uint64_t{1} << 32;
constexpr std::uint64_t kPlane3 = std::uint64_t{1} << 48;
constexpr std::uint64_t kLineFeedCode = kPlane3;
constexpr std::uint64_t kBlankCode = kPlane2;
constexpr std::uint64_t kCommaCode = kPlane2 | kPlane3;
constexpr std::uint64_t kCarriageReturnCode = kPlane1;
constexpr std::uint64_t kPointCode = kPlane1 | kPlane3;
constexpr std::uint64_t kSignCode = kPlane1 | kPlane2;
constexpr std::uint64_t kLetterCode = kPlane1 | kPlane2 | kPlane3;

constexpr std::array<std::uint64_t, 256> kCodes = [] {
  std::array<std::uint64_t, 256> codes{};
  for (int b = '0'; b <= '9'; ++b) codes[b] = kDigit | (b <= '1' ? kPlane1 : 0);
  codes['\n'] = kLineFeedCode;
  codes[' '] = codes['\t'] = kBlankCode;
  codes[','] = kCommaCode;
  codes['\r'] = kCarriageReturnCode;
  codes['.'] = kPointCode;
  codes['+'] = codes['-'] = kSignCode;
  codes['e'] = codes['E'] = codes['d'] = codes['D'] = kLetterCode;
  return codes;
}();

struct PortableBytes {
  static ByteKinds kinds(const unsigned char* p) {
    // lanes[g]: the four planes of bytes 16g to 16g+15, plane j in bits 16j
    // to 16j+15.
    std::uint64_t lanes[4];
    for (int g = 0; g < 4; ++g) {
      std::uint64_t lane = 0;
      for (int i = 0; i < 16; ++i) lane |= kCodes[p[16 * g + i]] << i;
      lanes[g] = lane;
    }
    std::uint64_t planes[4];
    for (int j = 0; j < 4; ++j) {
      planes[j] = 0;
      for (int g = 0; g < 4; ++g) planes[j] |= ((lanes[g] >> (16 * j)) & 0xFFFF) << (16 * g);
    }
    const std::uint64_t other = ~planes[0];
    const std::uint64_t none1 = other & ~planes[1], with1 = other & planes[1];
    const std::uint64_t none12 = none1 & ~planes[2], only2 = none1 & planes[2];
    const std::uint64_t only1 = with1 & ~planes[2], with12 = with1 & planes[2];
    ByteKinds kinds;
    kinds.digit = planes[0];
    kinds.lowDigit = planes[0] & planes[1];
    kinds.lineFeed = none12 & planes[3];
    kinds.blank = only2 & ~planes[3];
    kinds.comma = only2 & planes[3];
    kinds.carriageReturn = only1 & ~planes[3];
    kinds.point = only1 & planes[3];
    kinds.sign = with12 & ~planes[3];
    kinds.letter = with12 & planes[3];
    return kinds;
  }
};

}  // namespace

DroppedRowScan scanDroppedRowsPortable(const unsigned char* p, const unsigned char* end, std::int64_t limit) {
  return scanWith<PortableBytes, PortableWords>(p, end, limit);
}

void droppedRowMasksPortable(const unsigned char* p, std::size_t steps, DroppedRowMasks* masks) {
  masksWith<PortableBytes, PortableWords>(p, steps, masks);
}

}  // namespace vexlan
