// The dropped-row scan on aarch64, whose every processor has NEON: the
// bytes sorted into their kinds 64 at a look, in four 16-byte registers,
// and each kind's marks gathered into its 64-bit word by pairwise
// additions (NEON has no instruction that takes a bit from every byte).
// The rules and the adding of their words are the portable ones.
#include "textio/dropped_row_scan.h"

#if defined(__aarch64__)

#include <arm_neon.h>

#include <cstdint>

#include "textio/dropped_row_rules.h"

namespace vexlan {
namespace {

// 64 bytes at a look.
struct NeonBytes {
  static constexpr int kWidth = 64;
  using Vector = uint8x16x4_t;

  // `f` on each of the four registers.
  template <class F>
  static Vector each(const Vector& bytes, F f) {
    return {{f(bytes.val[0]), f(bytes.val[1]), f(bytes.val[2]), f(bytes.val[3])}};
  }
  static Vector load(const unsigned char* p) {
    return {{vld1q_u8(p), vld1q_u8(p + 16), vld1q_u8(p + 32), vld1q_u8(p + 48)}};
  }
  static Vector equal(const Vector& bytes, char c) {
    const uint8x16_t wanted = vdupq_n_u8(static_cast<std::uint8_t>(c));
    return each(bytes, [&](uint8x16_t b) { return vceqq_u8(b, wanted); });
  }
  static Vector either(const Vector& a, const Vector& b) {
    return {{vorrq_u8(a.val[0], b.val[0]), vorrq_u8(a.val[1], b.val[1]), vorrq_u8(a.val[2], b.val[2]),
             vorrq_u8(a.val[3], b.val[3])}};
  }
  static Vector withBits(const Vector& bytes, char bits) {
    const uint8x16_t set = vdupq_n_u8(static_cast<std::uint8_t>(bits));
    return each(bytes, [&](uint8x16_t b) { return vorrq_u8(b, set); });
  }
  // The digits: a byte minus '0' that is at most 9, unsigned.
  static Vector digits(const Vector& bytes) {
    const uint8x16_t zero = vdupq_n_u8('0');
    const uint8x16_t nine = vdupq_n_u8(9);
    return each(bytes, [&](uint8x16_t b) { return vcleq_u8(vsubq_u8(b, zero), nine); });
  }
  // Each byte's mark (all ones or zero) kept as its own bit of its group of
  // eight, then the groups summed pairwise three times over: the low eight
  // bytes of the result are the 64 bits, byte i's mark in bit i.
  static std::uint64_t mask(const Vector& marks) {
    constexpr std::uint8_t kBits[16] = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
    const uint8x16_t bits = vld1q_u8(kBits);
    const uint8x16_t pairs01 = vpaddq_u8(vandq_u8(marks.val[0], bits), vandq_u8(marks.val[1], bits));
    const uint8x16_t pairs23 = vpaddq_u8(vandq_u8(marks.val[2], bits), vandq_u8(marks.val[3], bits));
    const uint8x16_t quads = vpaddq_u8(pairs01, pairs23);
    return vgetq_lane_u64(vreinterpretq_u64_u8(vpaddq_u8(quads, quads)), 0);
  }
};

}  // namespace

DroppedRowScan scanDroppedRowsNeon(const unsigned char* p, const unsigned char* end, std::int64_t limit) {
  return scanWith<NeonBytes, PortableWords>(p, end, limit);
}

void droppedRowMasksNeon(const unsigned char* p, std::size_t steps, DroppedRowMasks* masks) {
  masksWith<NeonBytes, PortableWords>(p, steps, masks);
}

}  // namespace vexlan

#endif
