#!/usr/bin/env python3
"""Writes exact_value_cases.inc: samples' exact values, their differences and
the binary32 bits each rounds to, worked out here with Python's fractions so
that the expected bits owe nothing to the C++ they test.

    python3 tests/unit/support/exact_value_cases.py > tests/unit/support/exact_value_cases.inc

A value is (numerator, denominator, binary exponent, decimal exponent):
numerator / denominator * 2^binary * 10^decimal.  Each row gives the bits of
a, of b, of a - b rounded once, and of a and b each rounded first and then
subtracted in binary32 (omitted where either is infinite).
"""
from fractions import Fraction

P24 = 2**24
TINY = (1, 1, -400, -400)  # 2^-400 * 10^-400: below any binary32's rounding step
D66A = 2**66 - 5          # two EDF scalings' denominators near 2^66: their product passes 2^128
D66B = 2**66 + 3 * 5**7
LARGEST = 2**127 - 1

CASES = [
    # name, a, b
    ("one scaling: EDF 1001 - 1000 under {0, 100, 0, 1000}", (100100, 1000, 0, 0), (100000, 1000, 0, 0)),
    ("one scaling, negative numerators", (-7, 3, 0, 0), (-12, 3, 0, 0)),
    ("BrainVision INT_16 at resolution 0.1", (-3, 1, 0, -1), (7, 1, 0, -1)),
    ("a float's 1.5 less the text 2.5e-3", (3, 1, -1, 0), (25, 1, 0, -4)),
    ("2^24 + 1 is a tie: to even below", (P24 + 1, 1, 0, 0), (0, 1, 0, 0)),
    ("2^24 + 3 is a tie: to even above", (P24 + 3, 1, 0, 0), (0, 1, 0, 0)),
    ("an exact tie from one scaling, to even below", (10**20 + P24 + 1, 1, 0, 0), (10**20, 1, 0, 0)),
    ("an exact tie from two scalings, to even above",
     ((P24 + 3) * D66A + 1, D66A, 0, 0), (5, 5 * D66A, 0, 0)),
    ("an exact tie from decimals: 16777217.25 - 1/4, to even below", (1677721725, 1, 0, -2), (1, 4, 0, 0)),
    ("rounding first loses the tie: 2^24 + 1 - 1", (P24 + 1, 1, 0, 0), (1, 1, 0, 0)),
    ("rounding first: 0.3 - 0.1 in tenths, unlike scalings", (3, 1, 0, -1), (1, 1, 0, -1)),
    ("rounding first: two EDF scalings near 2^66",
     (3 * 10**25 + 7, D66A, 0, 0), (3 * 10**25 - 11, D66B, 0, 0)),
    ("cancels to exact zero: +0 from negative terms", (-6, 2, 0, 0), (-3, 1, 0, 0)),
    ("cancels to exact zero in one scaling", (-5, 7, 0, -3), (-5, 7, 0, -3)),
    ("cancels across forms: 0.5 - 2^-1", (5, 1, 0, -1), (1, 1, -1, 0)),
    ("subnormal: 3 * 2^-149", (3, 1, -149, 0), (0, 1, 0, 0)),
    ("subnormal difference: 2^-126 - 2^-127", (1, 1, -126, 0), (1, 1, -127, 0)),
    ("subnormal tie 2^-150 to even zero; a negative one to -0", (1, 1, -150, 0), (-1, 1, -150, 0)),
    ("subnormal tie 3 * 2^-150 to even 2 * 2^-149", (3, 1, -150, 0), (0, 1, 0, 0)),
    ("1e-45 rounds to the least subnormal, 7e-46 to zero", (1, 1, 0, -45), (7, 1, 0, -46)),
    ("-7e-46 rounds to -0", (0, 1, 0, 0), (7, 1, 0, -46)),
    ("the least normal from a difference of decimals", (11754943508222875080, 1, 0, -57), (1, 1, 0, -57)),
    ("overflow: 2^128", (1, 1, 128, 0), (0, 1, 0, 0)),
    ("overflow: a sum beyond the range", (3, 1, 0, 38), (-3, 1, 0, 38)),
    ("overflow negative", (-3, 1, 0, 38), (3, 1, 0, 38)),
    ("the tie above the largest binary32 goes to infinity", (2**25 - 1, 1, 103, 0), (0, 1, 0, 0)),
    ("that tie less a negligible amount: the largest binary32", (2**25 - 1, 1, 103, 0), TINY),
    ("3.4e38 is finite", (34, 1, 0, 37), (0, 1, 0, 0)),
    ("a gap of 2^1600: 1 less a negligible amount is 1", (1, 1, 0, 0), TINY),
    ("a tie less a negligible amount: rounds down", (P24 + 1, 1, 0, 0), TINY),
    ("a tie plus a negligible amount: rounds up", (P24 + 1, 1, 0, 0), (-1, 1, -400, -400)),
    ("an odd tie less a negligible amount: down to even", (P24 + 3, 1, 0, 0), TINY),
    ("the least subnormal's half, less a negligible amount, to +0", (1, 1, -150, 0), TINY),
    ("the least subnormal's half, plus a negligible amount, up", (1, 1, -150, 0), (-1, 1, -400, -400)),
    ("the widest terms: a huge sum overflows", (LARGEST, 1, 400, 400), (-LARGEST, LARGEST, -400, -400)),
    ("the narrowest terms: a negative difference underflows to -0",
     (1, LARGEST, -400, -400), (2, LARGEST, -400, -400)),
    ("5^-400 (2^400 * 10^-400) underflows to +0", (1, 1, 400, -400), (0, 1, 0, 0)),
    ("5^-400 less -5^400 overflows", (1, 1, 400, -400), (-1, 1, -400, 400)),
    ("large exponents of both kinds that nearly cancel", (LARGEST, 1, -400, 120), (1, 3, 0, 0)),
    ("negative numerators over unlike denominators", (-(2**100) - 12345, D66A, 0, 0), (-(2**99), D66B, 0, 0)),
    ("unlike denominators: a sum across signs", (2**110 + 1, D66A, 0, 0), (-(2**110) - 7, D66B, 0, 0)),
    ("unlike denominators near cancellation", (D66A * 10**15 + 1, D66A, 0, 0), (D66B * 10**15 - 1, D66B, 0, 0)),
    ("denominators beyond the shortcut's 2^100", (2**120 + 1, 2**110 + 1, 0, 0), (2**119 - 3, 2**109 + 5, 0, 0)),
    ("one scaling whose numerators' difference overflows 128 bits", (LARGEST, 3, 0, 0), (-LARGEST, 3, 0, 0)),
    ("one scaling whose difference would be -2^127", (-(2**126), 1, 0, 0), (2**126, 1, 0, 0)),
    ("binary exponents apart, decimal ones too", (5, 3, 7, -2), (-11, 13, -5, 1)),
    ("a third, less a third in other terms", (1, 3, 0, 0), (10, 3, 0, -1)),
    ("large denominators, each value exact in binary32", (3 * 2**100, 2**100, 0, 0), (1, 2**126, 126, 0)),
]


def value(v):
    numerator, denominator, two, ten = v
    assert abs(numerator) < 2**127 and 0 < denominator < 2**127 and abs(two) <= 400 and abs(ten) <= 400, v
    return Fraction(numerator, denominator) * Fraction(2) ** two * Fraction(10) ** ten


def nearest_bits(x):
    """x rounded to the nearest binary32, ties to even, as its bits."""
    if x == 0:
        return 0
    sign = 0x80000000 if x < 0 else 0
    x = abs(x)
    e = x.numerator.bit_length() - x.denominator.bit_length()
    while Fraction(2) ** e > x:
        e -= 1
    while Fraction(2) ** (e + 1) <= x:
        e += 1
    q = max(e - 23, -149)
    scaled = x / Fraction(2) ** q
    n = scaled.numerator // scaled.denominator
    rest = scaled - n
    if rest > Fraction(1, 2) or (rest == Fraction(1, 2) and n % 2 == 1):
        n += 1
    if n == 2**24:
        n, q = 2**23, q + 1
    if n * Fraction(2) ** q >= 2**128:
        return sign | 0x7F800000
    if n < 2**23:
        return sign | n  # a subnormal (or zero), q is -149
    return sign | ((q + 150) << 23) | (n - 2**23)


def from_bits(bits):
    sign = -1 if bits & 0x80000000 else 1
    exponent, fraction = (bits >> 23) & 0xFF, bits & 0x7FFFFF
    if exponent == 0xFF:
        return None
    if exponent == 0:
        return sign * fraction * Fraction(2) ** -149
    return sign * (fraction + 2**23) * Fraction(2) ** (exponent - 150)


def main():
    print("// Generated by exact_value_cases.py beside it, which says how to rerun it: do not edit.")
    print("// name, a, b, bits of a, of b, of a - b rounded once, of a and b rounded first and then subtracted.")
    rounded_first_differs = 0
    for name, a, b in CASES:
        a_bits, b_bits = nearest_bits(value(a)), nearest_bits(value(b))
        exact_bits = nearest_bits(value(a) - value(b))
        fa, fb = from_bits(a_bits), from_bits(b_bits)
        first = "std::nullopt" if fa is None or fb is None else "0x%08Xu" % nearest_bits(fa - fb)
        if first != "std::nullopt" and first != "0x%08Xu" % exact_bits:
            rounded_first_differs += 1

        def text(v):
            return '{"%d", "%d", %d, %d}' % v

        print('{"%s", %s, %s, 0x%08Xu, 0x%08Xu, 0x%08Xu, %s},' %
              (name, text(a), text(b), a_bits, b_bits, exact_bits, first))
    assert rounded_first_differs >= 2, "the table must show rounding first going wrong"


if __name__ == "__main__":
    main()
