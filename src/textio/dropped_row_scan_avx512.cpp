// The dropped-row scan for processors with AVX-512 (with VBMI, VBMI2,
// VPOPCNTDQ and GFNI): eight 64s at a time, each rule of
// dropped_row_rules.h worked out on the eight words of a kind at once, one
// 64-bit lane of a 512-bit register for each 64 bytes.  Only
// scanDroppedRows and droppedRowScanForms() call it, after
// avx512ScanAvailable(); nothing else in this unit is seen outside it.
//
//   512 bytes of plain rows, none past the end  -> their rows in one step
//   a fault, the end or the limit among them      -> the 64s one by one, as
//                                                    the other scans take them
#include "textio/dropped_row_scan.h"

#if defined(__x86_64__)

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <immintrin.h>

#if defined(__clang__)
#pragma clang attribute push(                                                                 \
    __attribute__((target("avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,avx512vpopcntdq," \
                          "gfni,bmi,bmi2,popcnt"))),                                         \
    apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx512f,avx512bw,avx512vl,avx512vbmi,avx512vbmi2,avx512vpopcntdq,gfni,bmi,bmi2,popcnt")
// GCC's intrinsics leave the unused source of a shuffle undefined on
// purpose, which some of its builds (instrumented, or optimised with
// debugging information) take for a value used unset.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

namespace vexlan {
namespace {

// The words of eight 64s in a row, lane j for the bytes 64j to 64j + 63.
using Lanes = std::uint64_t __attribute__((vector_size(64)));

inline __m512i asVector(Lanes x) { return reinterpret_cast<__m512i>(x); }
inline Lanes asLanes(__m512i x) { return reinterpret_cast<Lanes>(x); }

// `x` moved `k` bits up, each lane's top bits going into the next, and the
// last lane's of the eight before into the first.
template <int k>
inline Lanes up(Lanes x, Lanes before) {
  const __m512i below = _mm512_alignr_epi64(asVector(x), asVector(before), 7);
  return asLanes(_mm512_shldi_epi64(asVector(x), below, k));
}

// The carries of the additions below, one in each lane: lane j is 1 when
// the sum of lane j carried out of it; the last lane's goes into the next
// eight.
struct LaneCarries {
  Lanes out{};
};

// a + b as one 512-bit number, with the carry out of the eight before; keeps
// the carries for the next.  Each lane takes in the carry the lane below
// made, unless some lane added up to all ones, which would pass on a carry
// it takes in: then, rarely, the carries run through the lanes as through
// the bits of a byte, by one addition.
struct LaneWords {
  static Lanes addCarrying(Lanes a, Lanes b, LaneCarries& carries);
};
inline Lanes LaneWords::addCarrying(Lanes a, Lanes b, LaneCarries& carries) {
  const Lanes sum = a + b;
  const Lanes made = ((a & b) | ((a | b) & ~sum)) >> 63;
  const __m512i allOnes = _mm512_set1_epi64(-1);
  const __mmask8 passing = _mm512_cmpeq_epi64_mask(asVector(sum), allOnes);
  if (passing == 0) [[likely]] {
    const Lanes taken = asLanes(_mm512_alignr_epi64(asVector(made), asVector(carries.out), 7));
    carries.out = made;
    return sum + taken;
  }
  const unsigned madeMask = _mm512_test_epi64_mask(asVector(made), asVector(made));
  const auto arriving = (madeMask << 1) | static_cast<unsigned>(carries.out[7]);
  const auto taken = static_cast<unsigned>((arriving + passing) ^ passing);
  carries.out = Lanes{0, 0, 0, 0, 0, 0, 0, taken >> 8};
  return asLanes(_mm512_mask_sub_epi64(asVector(sum), static_cast<__mmask8>(taken), asVector(sum), allOnes));
}

}  // namespace
}  // namespace vexlan

#include "textio/dropped_row_rules.h"

namespace vexlan {
namespace {

// The kinds as the bits of one byte, bit c of the byte of each character
// for the kind c below; a CR is both a line end and a blank.
constexpr unsigned char kLineEndBit = 1, kBlankBit = 2, kCommaBit = 4, kDigitBit = 8,
                        kPointBit = 16, kSignBit = 32, kLetterBit = 64, kLowDigitBit = 128;
// The byte of each character below 128; those from 128 up have none.
constexpr auto kKindBytes = [] {
  struct Table {
    alignas(64) unsigned char bytes[128];
  } table{};
  const auto give = [&table](const char* characters, int bits) {
    for (; *characters != '\0'; ++characters) {
      table.bytes[static_cast<unsigned char>(*characters)] = static_cast<unsigned char>(bits);
    }
  };
  give("\n", kLineEndBit);
  give("\r", kLineEndBit | kBlankBit);
  give(" \t", kBlankBit);
  give(",", kCommaBit);
  give("23456789", kDigitBit);
  give("01", kDigitBit | kLowDigitBit);
  give(".", kPointBit);
  give("+-", kSignBit);
  give("eEdD", kLetterBit);
  return table;
}();

// The bytes of the 64 at `p` as their kinds, then each 8 of them as a
// matrix of bits, transposed: byte c of each 8 holds the bits c of those 8
// bytes, the first byte's lowest.
inline __m512i kindMatricesOf(const unsigned char* p) {
  const __m512i bytes = _mm512_loadu_si512(p);
  // Each 8 in the opposite order, since the transposition counts them from
  // the top.
  const __m512i reverse = _mm512_set_epi64(0x08090A0B0C0D0E0F, 0x0001020304050607, 0x08090A0B0C0D0E0F,
                                           0x0001020304050607, 0x08090A0B0C0D0E0F, 0x0001020304050607,
                                           0x08090A0B0C0D0E0F, 0x0001020304050607);
  const __m512i reversed = _mm512_shuffle_epi8(bytes, reverse);
  const __m512i kinds = _mm512_maskz_permutex2var_epi8(
      _mm512_testn_epi8_mask(reversed, _mm512_set1_epi8(static_cast<char>(0x80))),
      _mm512_load_si512(kKindBytes.bytes), reversed, _mm512_load_si512(kKindBytes.bytes + 64));
  return _mm512_gf2p8affine_epi64_epi8(_mm512_set1_epi64(0x8040201008040201), kinds, 0);
}

// The byte indices of a transposition's first step (below): word c of the
// first result gathers the bytes c of the eight 8s of the first matrices
// when c is even, of the second's when it is odd, with the bytes c - 1;
// the second result the bytes c + 1 of the first, c of the second.
constexpr auto firstStepIndices(bool second) {
  struct Indices {
    alignas(64) unsigned char bytes[64];
  } indices{};
  for (int c = 0; c < 8; ++c) {
    for (int q = 0; q < 8; ++q) {
      const bool odd = c % 2 != 0;
      const int kind = second ? (odd ? c : c + 1) : (odd ? c - 1 : c);
      indices.bytes[8 * c + q] = static_cast<unsigned char>((odd ? 64 : 0) + 8 * q + kind);
    }
  }
  return indices;
}
constexpr auto kFirstStepLow = firstStepIndices(false);
constexpr auto kFirstStepHigh = firstStepIndices(true);

// The kinds of the eight 64s at `chunks`: the bits of each kind gathered
// from the eight into one register, lane j for the 64 at chunks[j].
inline ByteKindsOf<Lanes> kindsOfEight(const unsigned char* const* chunks) {
  __m512i w[8];
  for (int j = 0; j < 8; ++j) w[j] = kindMatricesOf(chunks[j]);
  // Blocks of one word (with the bytes of each kind gathered into its
  // word on the way), two and four swapped across the diagonal.
  const __m512i firstLow = _mm512_load_si512(kFirstStepLow.bytes);
  const __m512i firstHigh = _mm512_load_si512(kFirstStepHigh.bytes);
  for (int j = 0; j < 8; j += 2) {
    const __m512i low = _mm512_permutex2var_epi8(w[j], firstLow, w[j + 1]);
    w[j + 1] = _mm512_permutex2var_epi8(w[j], firstHigh, w[j + 1]);
    w[j] = low;
  }
  const __m512i lowPairs = _mm512_set_epi64(13, 12, 5, 4, 9, 8, 1, 0);
  const __m512i highPairs = _mm512_set_epi64(15, 14, 7, 6, 11, 10, 3, 2);
  for (const int j : {0, 1, 4, 5}) {
    const __m512i low = _mm512_permutex2var_epi64(w[j], lowPairs, w[j + 2]);
    w[j + 2] = _mm512_permutex2var_epi64(w[j], highPairs, w[j + 2]);
    w[j] = low;
  }
  for (int j = 0; j < 4; ++j) {
    const __m512i low = _mm512_shuffle_i64x2(w[j], w[j + 4], 0x44);
    w[j + 4] = _mm512_shuffle_i64x2(w[j], w[j + 4], 0xEE);
    w[j] = low;
  }
  const Lanes lineEnd = asLanes(w[0]), blank = asLanes(w[1]);
  ByteKindsOf<Lanes> kinds;
  kinds.lineFeed = lineEnd & ~blank;
  kinds.blank = blank & ~lineEnd;
  kinds.carriageReturn = lineEnd & blank;
  kinds.comma = asLanes(w[2]);
  kinds.digit = asLanes(w[3]);
  kinds.point = asLanes(w[4]);
  kinds.sign = asLanes(w[5]);
  kinds.letter = asLanes(w[6]);
  kinds.lowDigit = asLanes(w[7]);
  return kinds;
}

// 64 bytes at a look, for the last 64s of the bytes, fewer than eight: the
// rules of one 64 at a time then cost less than those of eight.
struct Avx512Bytes {
  static constexpr int kWidth = 64;
  using Vector = __m512i;
  static Vector load(const unsigned char* p) { return _mm512_loadu_si512(p); }
  static __mmask64 equal(Vector bytes, char c) { return _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(c)); }
  static __mmask64 either(__mmask64 a, __mmask64 b) { return a | b; }
  static Vector withBits(Vector bytes, char bits) { return _mm512_or_si512(bytes, _mm512_set1_epi8(bits)); }
  static __mmask64 digits(Vector bytes) {
    return _mm512_cmple_epu8_mask(_mm512_sub_epi8(bytes, _mm512_set1_epi8('0')), _mm512_set1_epi8(9));
  }
  static std::uint64_t mask(__mmask64 marks) { return marks; }
};

inline unsigned char carryOf(const LaneCarries& carries) { return static_cast<unsigned char>(carries.out[7]); }

// What the eight 64s hand on, as one 64 hands it.
inline Carried lastOfEight(const CarriedOf<Lanes, LaneCarries>& c) {
  Carried last;
  last.value = c.value[7], last.digit = c.digit[7], last.point = c.point[7], last.letter = c.letter[7];
  last.lowDigit = c.lowDigit[7], last.leadingSign = c.leadingSign[7];
  last.exponentStart = c.exponentStart[7], last.firstExponentDigit = c.firstExponentDigit[7];
  last.secondExponentDigit = c.secondExponentDigit[7];
  last.lineFeed = c.lineFeed[7], last.firstValue = c.firstValue[7], last.comma = c.comma[7];
  last.run2 = c.run2[7], last.run4 = c.run4[7], last.run8 = c.run8[7];
  last.firstValueCarry = carryOf(c.firstValueCarry), last.secondValueCarry = carryOf(c.secondValueCarry);
  last.secondEndCarry = carryOf(c.secondEndCarry), last.restCarry = carryOf(c.restCarry);
  last.commaCarry = carryOf(c.commaCarry), last.pointCarry = carryOf(c.pointCarry);
  return last;
}

// The line feeds of the eight 64s at `base` as the ends of rows taken:
// `scan.next` just past the last, `scan.lastRow` at the start of its row.
inline void placeRows(DroppedRowScan& scan, const unsigned char* base, Lanes lineFeed) {
  const __m512i lineFeeds = asVector(lineFeed);
  const unsigned withRows = _mm512_test_epi64_mask(lineFeeds, lineFeeds);
  if (withRows == 0) return;
  alignas(64) std::uint64_t words[8];
  _mm512_store_si512(words, lineFeeds);
  const int lastLane = 31 - __builtin_clz(withRows);
  const std::uint64_t lastWord = words[lastLane];
  const int last = X86Words::highestBit(lastWord);
  const std::uint64_t before = lastWord & ~(std::uint64_t{1} << last);
  const unsigned earlierLanes = withRows & ~(1u << lastLane);
  if (before != 0) {
    scan.lastRow = base + 64 * lastLane + X86Words::highestBit(before) + 1;
  } else if (earlierLanes != 0) {
    const int lane = 31 - __builtin_clz(earlierLanes);
    scan.lastRow = base + 64 * lane + X86Words::highestBit(words[lane]) + 1;
  } else {
    scan.lastRow = scan.next;
  }
  scan.next = base + 64 * lastLane + last + 1;
}

inline std::int64_t rowsOf(Lanes lineFeed) {
  return static_cast<std::int64_t>(_mm512_reduce_add_epi64(_mm512_popcnt_epi64(asVector(lineFeed))));
}

// The eight 64s at `base`, all of them read and with no fault, added to
// `scan` whole when they hold fewer rows than are still wanted.
inline bool takeEight(DroppedRowScan& scan, const unsigned char* base, Lanes lineFeed,
                      std::int64_t limit) {
  const std::int64_t found = rowsOf(lineFeed);
  if (found >= limit - scan.rows) return false;
  placeRows(scan, base, lineFeed);
  scan.rows += found;
  return true;
}

// Eights of 64s taken whole while the limit lies beyond every line feed
// of the bytes, settled into the scan only when it needs them: their line
// feeds counted lane by lane, and the last two eights with any line feed.
struct TakenEights {
  Lanes counted{};
  const unsigned char* lastBase = nullptr;
  Lanes last{};
  const unsigned char* previousBase = nullptr;
  Lanes previous{};

  void take(const unsigned char* base, Lanes lineFeed) {
    counted += asLanes(_mm512_popcnt_epi64(asVector(lineFeed)));
    if (_mm512_test_epi64_mask(asVector(lineFeed), asVector(lineFeed)) == 0) return;
    previousBase = lastBase, previous = last;
    lastBase = base, last = lineFeed;
  }
  void settle(DroppedRowScan& scan) {
    scan.rows += static_cast<std::int64_t>(_mm512_reduce_add_epi64(asVector(counted)));
    if (previousBase != nullptr) placeRows(scan, previousBase, previous);
    if (lastBase != nullptr) placeRows(scan, lastBase, last);
    *this = TakenEights{};
  }
};

using LaneState = CarriedOf<Lanes, LaneCarries>;
static_assert(sizeof(LaneState) <= sizeof(DroppedRowScanCarry::state), "the carry holds the eight 64s' state");

inline Lanes last(std::uint64_t word) { return Lanes{0, 0, 0, 0, 0, 0, 0, word}; }
inline LaneCarries carries(unsigned char carry) { return LaneCarries{last(carry)}; }

// What one 64 hands on, as the last of eight would.
inline LaneState asLastLane(const Carried& c) {
  LaneState state;
  state.value = last(c.value), state.digit = last(c.digit), state.point = last(c.point);
  state.letter = last(c.letter), state.lowDigit = last(c.lowDigit), state.leadingSign = last(c.leadingSign);
  state.exponentStart = last(c.exponentStart), state.firstExponentDigit = last(c.firstExponentDigit);
  state.secondExponentDigit = last(c.secondExponentDigit), state.lineFeed = last(c.lineFeed);
  state.firstValue = last(c.firstValue), state.comma = last(c.comma);
  state.run2 = last(c.run2), state.run4 = last(c.run4), state.run8 = last(c.run8);
  state.firstValueCarry = carries(c.firstValueCarry), state.secondValueCarry = carries(c.secondValueCarry);
  state.secondEndCarry = carries(c.secondEndCarry), state.restCarry = carries(c.restCarry);
  state.commaCarry = carries(c.commaCarry), state.pointCarry = carries(c.pointCarry);
  return state;
}

// The kinds of the eight 64s from `at` bytes from `p` on, the first of them
// in `firstBytes` when `at` is below 0.
inline ByteKindsOf<Lanes> kindsOfEightAt(const unsigned char* p, std::ptrdiff_t at,
                                         const unsigned char* firstBytes) {
  const unsigned char* chunks[8];
  for (int j = 0; j < 8; ++j) chunks[j] = at + 64 * j < 0 ? firstBytes : p + at + 64 * j;
  return kindsOfEight(chunks);
}

// The rows of the 64 at `at` bytes from `p` (`at` below 0 for a first 64
// that begins before p, whose bits before p count for nothing).
inline bool takeRowsAt(DroppedRowScan& scan, const unsigned char* p, std::ptrdiff_t at,
                       const unsigned char* end, std::uint64_t lineFeed, std::uint64_t faults,
                       std::int64_t limit) {
  if (at >= 0) return takeRows<X86Words>(scan, p + at, end, lineFeed, faults, limit);
  const auto before = static_cast<int>(-at);
  return takeRows<X86Words>(scan, p, end, lineFeed >> before, faults >> before, limit);
}

}  // namespace

DroppedRowScan scanDroppedRowsAvx512(const unsigned char* p, const unsigned char* from,
                                     const unsigned char* end, std::int64_t limit,
                                     DroppedRowScanCarry& carry) {
  DroppedRowScan scan{0, p, nullptr, false};
  LaneState carried;
  // The 64s are counted from `p`; the first begins at `at`.
  std::ptrdiff_t at = 0;
  alignas(64) unsigned char firstBytes[64];
  if (carry.held) {
    // On from the end of the last scan, whose bytes from p on are this
    // row's first.
    std::memcpy(&carried, carry.state, sizeof carried);
    at = from - p;
  } else {
    // The 64s end where the bytes end, so that a scan that goes to the end
    // hands on the state there.  The first begins before p, with nothing
    // there but the line feed before the row: as the scan at p would begin.
    const auto before = static_cast<int>(static_cast<std::uint64_t>(-(end - p)) & 63u);
    at = -before;
    if (before == 0) {
      carried.lineFeed = Lanes{0, 0, 0, 0, 0, 0, 0, std::uint64_t{1} << 63};
    } else {
      const auto* const chunk =
          reinterpret_cast<const unsigned char*>(reinterpret_cast<std::uintptr_t>(p) - before);
      const __m512i bytes = _mm512_maskz_loadu_epi8(~std::uint64_t{0} << before, chunk);
      _mm512_store_si512(firstBytes, _mm512_mask_set1_epi8(bytes, std::uint64_t{1} << (before - 1), '\n'));
    }
  }
  const std::ptrdiff_t firstAt = at;
  const std::ptrdiff_t length = end - p;
  carry.held = false;
  if (length - at >= 512) {
    // No more rows than line feeds, no more line feeds than bytes: with
    // the limit beyond them, the eights are counted without a look at it.
    const bool limitBeyond = limit - scan.rows > length;
    TakenEights taken;
    // The kinds of the next eight 64s are sorted out before the rules of
    // these are worked out, so that the processor has both at hand at once.
    ByteKindsOf<Lanes> kinds = kindsOfEightAt(p, at, firstBytes);
    for (;;) {
      const bool more = length - at >= 1024;
      ByteKindsOf<Lanes> next;
      if (more) next = kindsOfEightAt(p, at + 512, firstBytes);
      const Lanes faults = faultsOf<LaneWords>(kinds, carried);
      const bool faultless = _mm512_test_epi64_mask(asVector(faults), asVector(faults)) == 0;
      if (limitBeyond && faultless && at >= 0) {
        taken.take(p + at, kinds.lineFeed);
      } else if (at < 0 || !faultless || !takeEight(scan, p + at, kinds.lineFeed, limit)) {
        // A fault, the limit or the bytes before p among them: the 64s one
        // by one.
        taken.settle(scan);
        alignas(64) std::uint64_t lineFeeds[8], faultWords[8];
        _mm512_store_si512(lineFeeds, asVector(kinds.lineFeed));
        _mm512_store_si512(faultWords, asVector(faults));
        for (int j = 0; j < 8; ++j) {
          if (takeRowsAt(scan, p, at + 64 * j, end, lineFeeds[j], faultWords[j], limit)) return scan;
        }
      }
      at += 512;
      if (!more) break;
      kinds = next;
    }
    taken.settle(scan);
    if (at == length) {
      std::memcpy(carry.state, &carried, sizeof carried);
      carry.held = true;
      return scan;
    }
  }
  // Fewer than eight 64s left: one at a time.
  Carried last = lastOfEight(carried);
  for (; at < length; at += 64) {
    const ByteKinds kinds = kindsOf<Avx512Bytes>(at < 0 ? firstBytes : p + at);
    if (takeRowsAt(scan, p, at, end, kinds.lineFeed, faultsOf<X86Words>(kinds, last), limit)) return scan;
  }
  if ((length - firstAt) % 64 == 0) {
    const LaneState state = asLastLane(last);
    std::memcpy(carry.state, &state, sizeof state);
    carry.held = true;
  }
  return scan;
}

DroppedRowScan scanDroppedRowsAvx512(const unsigned char* p, const unsigned char* end, std::int64_t limit) {
  DroppedRowScanCarry carry;
  return scanDroppedRowsAvx512(p, p, end, limit, carry);
}

void droppedRowMasksAvx512(const unsigned char* p, std::size_t steps, DroppedRowMasks* masks) {
  // Eight 64s at once as the scan takes them, the last fewer than eight one
  // by one.
  LaneState carried;
  carried.lineFeed = last(std::uint64_t{1} << 63);  // the line feed before the first row
  std::size_t step = 0;
  for (; step + 8 <= steps; step += 8) {
    const unsigned char* chunks[8];
    for (int j = 0; j < 8; ++j) chunks[j] = p + 64 * (step + static_cast<std::size_t>(j));
    const ByteKindsOf<Lanes> k = kindsOfEight(chunks);
    const Lanes faults = faultsOf<LaneWords>(k, carried);
    for (int j = 0; j < 8; ++j) {
      masks[step + static_cast<std::size_t>(j)] = {k.lineFeed[j], k.blank[j], k.comma[j], k.carriageReturn[j],
                                                   k.digit[j],    k.point[j], k.sign[j],  k.letter[j],
                                                   k.lowDigit[j], faults[j]};
    }
  }
  Carried one = lastOfEight(carried);
  for (; step < steps; ++step) {
    const ByteKinds k = kindsOf<Avx512Bytes>(p + 64 * step);
    const std::uint64_t faults = faultsOf<X86Words>(k, one);
    masks[step] = {k.lineFeed, k.blank, k.comma, k.carriageReturn, k.digit, k.point,
                   k.sign,     k.letter, k.lowDigit, faults};
  }
}

}  // namespace vexlan

#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC diagnostic pop
#pragma GCC pop_options
#endif

#endif
