#!/usr/bin/env bash
# Writes the two example recordings od.dat and os.dat beside this script:
#   ./make_examples.sh            -> od.dat, os.dat (800 rows each + notes)
#   rows 1-300 pre-stimulus baseline, stimulus at row 301, 1000 Hz,
#   column 1 right hemisphere (O4-Fz), column 2 left hemisphere (O3-Fz), in uV.
# The output is the same on every run and machine: the noise comes from a
# fixed-seed integer generator, not from awk's rand().
set -euo pipefail
cd "$(dirname "$0")"
export LC_ALL=C

# One recording.  The pattern-onset response (positive peak near 75 ms,
# negative near 125 ms, positive near 180 ms) is scaled per hemisphere; the
# stimulated eye's crossed asymmetry puts the larger response over the
# opposite hemisphere.  Ongoing EEG (alpha rhythm, slow drift) is largely
# common to both electrodes; each channel adds its own amplifier noise.
make_recording() {
  local output=$1 seed=$2 rightGain=$3 leftGain=$4 latencyShift=$5 eye=$6
  awk -v seed="$seed" -v rightGain="$rightGain" -v leftGain="$leftGain" \
      -v latencyShift="$latencyShift" -v eye="$eye" '
    # Park-Miller minimal standard generator; every product stays below 2^53,
    # so the sequence is exact in awk numbers.
    function uniform() { state = (state * 16807) % 2147483647; return state / 2147483647 }
    # Sum of four uniforms: a bell-shaped value with mean 0 and variance 1.
    function noise() { return (uniform() + uniform() + uniform() + uniform() - 2) * 1.7320508 }
    function peak(t, centre, width) { return exp(-0.5 * ((t - centre) / width) ^ 2) }
    function response(t, shift) {
      if (t < 0) return 0
      return 6.0 * peak(t, 75 + shift, 11) - 11.0 * peak(t, 124 + shift, 17) \
             + 7.5 * peak(t, 182 + shift, 30) - 2.0 * peak(t, 260 + shift, 45)
    }
    function micro(v,   text) {
      text = sprintf("%.3f", v)
      return text == "-0.000" ? "0.000" : text
    }
    BEGIN {
      state = seed
      sampleFrequency = 1000; baselineRows = 300; totalRows = 800
      pi = 3.14159265358979
      alphaPhase = uniform() * 2 * pi
      for (row = 1; row <= totalRows; row++) {
        t = (row - baselineRows - 1) * 1000 / sampleFrequency   # ms after the stimulus
        common = 2.2 * sin(2 * pi * 10.3 * t / 1000 + alphaPhase) \
                 + 1.5 * sin(2 * pi * 0.7 * t / 1000) + 0.6 * noise()
        right = rightGain * response(t, latencyShift) + common + 1.4 * noise()
        left = leftGain * response(t, -latencyShift) + 0.85 * common + 1.4 * noise()
        print micro(right) " " micro(left)
      }
      print "patient: example patient (made-up data), age 9, albinism suspected"
      print "stimulus: pattern onset, checks 50 arcmin, 40 ms on / 460 ms off, " eye " stimulated"
      print "recording: column 1 O4-Fz (right), column 2 O3-Fz (left), 1000 Hz, uV"
      print "stimulus given at row 301 (rows 1-300 pre-stimulus baseline), 800 rows"
    }' > "$output"
}

# Crossed asymmetry: stimulating OD gives the larger response over the left
# hemisphere, stimulating OS over the right, so the coefficient comes out
# clearly negative.
make_recording od.dat 20240517 0.60 1.00 3 OD
make_recording os.dat 19830211 1.00 0.62 -2 OS
