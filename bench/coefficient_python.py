#!/usr/bin/python3
"""One coefficient at 2000 Hz (N = 600, M = 120) through the Python module,
against the same method as a float64 NumPy formula, in interleaved rounds.

    PYTHONPATH=build-tests/gcc/python bench/coefficient_python.py [--rounds N]

Prints the median time of each per round (microseconds per coefficient)
and the ratio NumPy / vexlan, median and smallest."""
import argparse
import statistics
import timeit

import numpy as np
import vexlan

N, M = 600, 120


def numpy_coefficient(od, os_):
    """The method in float64: differences, each sample's trailing mean of M,
    detrended differences, their products, sum over sum of magnitudes."""
    def detrended(eye):
        d = eye[:, 0].astype(np.float64) - eye[:, 1]
        c = np.concatenate(([0.0], np.cumsum(d)))
        means = (c[M:] - c[:-M]) / M  # means of d[i-M+1..i], i = M..N
        return d[M - 1:] - means
    p = detrended(od) * detrended(os_)
    return p.sum() / np.abs(p).sum()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--rounds", type=int, default=9)
    parser.add_argument("--number", type=int, default=2000)
    args = parser.parse_args()
    rng = np.random.default_rng(1)
    od = (rng.standard_normal((N, 2)) * 20).astype(np.float32)
    os_ = (rng.standard_normal((N, 2)) * 20).astype(np.float32)
    exact = vexlan.coefficient(od, os_, 2000.0).value
    approx = numpy_coefficient(od, os_)
    assert abs(exact - approx) < 1e-4, (exact, approx)
    ours, theirs = [], []
    for _ in range(args.rounds):
        ours.append(timeit.timeit(lambda: vexlan.coefficient(od, os_, 2000.0), number=args.number)
                    / args.number * 1e6)
        theirs.append(timeit.timeit(lambda: numpy_coefficient(od, os_), number=args.number)
                      / args.number * 1e6)
    ratios = [t / o for o, t in zip(ours, theirs)]
    print(f"vexlan.coefficient at 2000 Hz     {statistics.median(ours):7.2f} us (min {min(ours):.2f})")
    print(f"NumPy float64 formula             {statistics.median(theirs):7.2f} us (min {min(theirs):.2f})")
    print(f"NumPy / vexlan                    {statistics.median(ratios):7.2f} (smallest {min(ratios):.2f})")
    print(f"coefficients: vexlan {exact:.7f}, NumPy {approx:.7f}")


if __name__ == "__main__":
    main()
