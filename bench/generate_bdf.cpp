// Writes the EEG benchmark's recording through edflib: a BDF+ file of
// 32 EEG channels and a BioSemi-style "Status" channel at 1024 Hz in
// records of one second, every EEG channel a few sines plus noise in 24-bit
// steps, with a stimulus annotation "face" or "house" every 3.6 s on average
// (jittered), about 1000 in an hour, and the same stimuli as codes 1 and 2
// in the low 16 bits of Status.
//
//   vexlan_bench_bdf OUT.bdf 3600 7   -> one hour, seed 7, 1000 annotations
//
// Written record by record, so the generator needs little memory.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <edflib.h>

namespace {

constexpr int kRate = 1024;
// The 10-20 positions of a 32-channel cap, with O3, O4 and Fz among them.
constexpr const char* kLabels[] = {"Fp1", "Fp2", "AF3", "AF4", "F7",  "F3",  "Fz",  "F4",
                                   "F8",  "FC5", "FC1", "FC2", "FC6", "T7",  "C3",  "Cz",
                                   "C4",  "T8",  "CP5", "CP1", "CP2", "CP6", "P7",  "P3",
                                   "Pz",  "P4",  "P8",  "PO3", "PO4", "O3",  "Oz",  "O4"};
constexpr int kChannels = static_cast<int>(sizeof kLabels / sizeof kLabels[0]);
// +-262.144 mV in 24-bit steps of 31.25 nV, a usual BDF scale.
constexpr int kDigitalMaximum = 8388607;
constexpr double kPhysicalMaximum = 262143.97;
// Status as BioSemi writes it: the whole 24-bit range, physical = digital.
constexpr int kStatusMinimum = -8388608;
constexpr int kStatusMaximum = 8388607;
// The amplifier's state bits above the codes: set all the time, save
// bit 16 ("new epoch"), which drops now and then with no stimulus; MNE keeps
// bit 16 when it reads Status, so only a mask of 0xFFFF leaves the codes.
constexpr int kStatusBits = 0x7F0000;
constexpr int kEpochBit = 0x010000;
// Bit 16 drops about every 5 s, for 1 to 400 samples.
constexpr double kEpochBitChancePerSample = 1.0 / (5 * kRate);
constexpr int kEpochBitLongest = 400;
// A stimulus code stays on for 8 samples (about 8 ms), as a trigger pulse.
constexpr int kCodeSamples = 8;
constexpr int kFaceCode = 1;
constexpr int kHouseCode = 2;
// Mean spacing of the stimuli, in units of 100 us (edflib's for annotations).
constexpr long long kStimulusSpacing = 36000;
constexpr long long kUnitsPerSecond = 10000;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "vexlan_bench_bdf: %s\n", what);
  std::exit(1);
}

struct Stimulus {
  long long onset;     // in units of 100 us
  long long sample;    // the first sample at or after the onset, from 0
  bool face;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s OUT.bdf SECONDS SEED\n", argv[0]);
    return 2;
  }
  const int seconds = std::atoi(argv[2]);
  const unsigned seed = static_cast<unsigned>(std::atoi(argv[3]));
  std::mt19937 random(seed);
  std::normal_distribution<double> noise(0.0, 600.0);

  // The jitter of the onsets follows the noise of every EEG sample in one
  // stream, so the EEG channels and the annotations are those the
  // generator wrote before it had a Status channel, and earlier tables of
  // the annotation jobs stay comparable.  The stimuli are needed before the
  // samples now, so a copy of the stream runs ahead over the noise first.
  std::vector<Stimulus> stimuli;
  {
    std::mt19937 ahead = random;
    std::normal_distribution<double> aheadNoise = noise;
    for (long long k = 0; k < static_cast<long long>(seconds) * kChannels * kRate; ++k) aheadNoise(ahead);
    std::uniform_int_distribution<long long> jitter(-kStimulusSpacing / 4, kStimulusSpacing / 4);
    const long long end = static_cast<long long>(seconds) * kUnitsPerSecond - 2 * kStimulusSpacing;
    bool face = true;
    for (long long onset = kStimulusSpacing; onset < end; onset += kStimulusSpacing, face = !face) {
      const long long at = onset + jitter(ahead);
      stimuli.push_back({at, (at * kRate + kUnitsPerSecond - 1) / kUnitsPerSecond, face});
    }
  }

  const int handle = edfopen_file_writeonly(argv[1], EDFLIB_FILETYPE_BDFPLUS, kChannels + 1);
  if (handle < 0) fail("cannot create the file");
  for (int c = 0; c < kChannels; ++c) {
    if (edf_set_samplefrequency(handle, c, kRate) != 0 ||
        edf_set_physical_maximum(handle, c, kPhysicalMaximum) != 0 ||
        edf_set_physical_minimum(handle, c, -kPhysicalMaximum) != 0 ||
        edf_set_digital_maximum(handle, c, kDigitalMaximum) != 0 ||
        edf_set_digital_minimum(handle, c, -kDigitalMaximum) != 0 || edf_set_label(handle, c, kLabels[c]) != 0 ||
        edf_set_physical_dimension(handle, c, "uV") != 0)
      fail("cannot set a channel's header");
  }
  if (edf_set_samplefrequency(handle, kChannels, kRate) != 0 ||
      edf_set_physical_maximum(handle, kChannels, kStatusMaximum) != 0 ||
      edf_set_physical_minimum(handle, kChannels, kStatusMinimum) != 0 ||
      edf_set_digital_maximum(handle, kChannels, kStatusMaximum) != 0 ||
      edf_set_digital_minimum(handle, kChannels, kStatusMinimum) != 0 ||
      edf_set_label(handle, kChannels, "Status") != 0 ||
      edf_set_transducer(handle, kChannels, "Triggers and Status") != 0 ||
      edf_set_physical_dimension(handle, kChannels, "Boolean") != 0)
    fail("cannot set the Status channel's header");

  // The state bits' own stream, apart from the noise's.
  std::mt19937 state(seed + 1);
  std::bernoulli_distribution epochBitDrops(kEpochBitChancePerSample);
  std::uniform_int_distribution<int> epochBitLength(1, kEpochBitLongest);
  int epochBitOff = 0;  // samples left with bit 16 clear
  std::size_t next = 0;  // the first stimulus whose code has not ended
  std::vector<int> block(kRate);
  for (int second = 0; second < seconds; ++second) {
    for (int c = 0; c < kChannels; ++c) {
      for (int i = 0; i < kRate; ++i) {
        const double t = second + static_cast<double>(i) / kRate;
        const double wave = 8000.0 * std::sin(2 * M_PI * (9.5 + 0.1 * c) * t + c) +
                            3000.0 * std::sin(2 * M_PI * 1.3 * t + 0.5 * c);
        block[static_cast<std::size_t>(i)] = static_cast<int>(std::lround(wave + noise(random)));
      }
      if (edfwrite_digital_samples(handle, block.data()) != 0) fail("cannot write samples");
    }
    for (int i = 0; i < kRate; ++i) {
      const long long sample = static_cast<long long>(second) * kRate + i;
      if (epochBitOff > 0) {
        --epochBitOff;
      } else if (epochBitDrops(state)) {
        epochBitOff = epochBitLength(state);
      }
      while (next < stimuli.size() && sample >= stimuli[next].sample + kCodeSamples) ++next;
      int code = 0;
      if (next < stimuli.size() && sample >= stimuli[next].sample) code = stimuli[next].face ? kFaceCode : kHouseCode;
      block[static_cast<std::size_t>(i)] = (epochBitOff > 0 ? kStatusBits & ~kEpochBit : kStatusBits) | code;
    }
    if (edfwrite_digital_samples(handle, block.data()) != 0) fail("cannot write the Status samples");
  }
  for (const Stimulus& stimulus : stimuli) {
    if (edfwrite_annotation_utf8(handle, stimulus.onset, -1, stimulus.face ? "face" : "house") != 0)
      fail("cannot write an annotation");
  }
  if (edfclose_file(handle) != 0) fail("cannot close the file");
  return 0;
}
