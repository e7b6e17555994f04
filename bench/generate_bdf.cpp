// Writes the EEG benchmark's recording through edflib: a BDF+ file of
// 32 channels at 1024 Hz in records of one second, every channel a few
// sines plus noise in 24-bit steps, with a stimulus annotation "face" or
// "house" every 3.6 s on average (jittered), about 1000 in an hour.
//
//   vexlan_bench_bdf OUT.bdf 3600 7   -> one hour, seed 7, 1000 annotations
//
// Written record by record, so the generator needs little memory.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <edflib.h>

namespace {

constexpr int kRate = 1024;
// The 10-20 positions of a 32-channel cap, with O3 and O4 among them.
constexpr const char* kLabels[] = {"Fp1", "Fp2", "AF3", "AF4", "F7",  "F3",  "Fz",  "F4",
                                   "F8",  "FC5", "FC1", "FC2", "FC6", "T7",  "C3",  "Cz",
                                   "C4",  "T8",  "CP5", "CP1", "CP2", "CP6", "P7",  "P3",
                                   "Pz",  "P4",  "P8",  "PO3", "PO4", "O3",  "Oz",  "O4"};
constexpr int kChannels = static_cast<int>(sizeof kLabels / sizeof kLabels[0]);
// +-262.144 mV in 24-bit steps of 31.25 nV, a usual BDF scale.
constexpr int kDigitalMaximum = 8388607;
constexpr double kPhysicalMaximum = 262143.97;
// Mean spacing of the stimuli, in units of 100 us (edflib's for annotations).
constexpr long long kStimulusSpacing = 36000;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "vexlan_bench_bdf: %s\n", what);
  std::exit(1);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s OUT.bdf SECONDS SEED\n", argv[0]);
    return 2;
  }
  const int seconds = std::atoi(argv[2]);
  std::mt19937 random(static_cast<unsigned>(std::atoi(argv[3])));
  const int handle = edfopen_file_writeonly(argv[1], EDFLIB_FILETYPE_BDFPLUS, kChannels);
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
  // One record of annotations holds at most a few; one signal is plenty.
  std::normal_distribution<double> noise(0.0, 600.0);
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
  }
  std::uniform_int_distribution<long long> jitter(-kStimulusSpacing / 4, kStimulusSpacing / 4);
  const long long end = static_cast<long long>(seconds) * 10000 - 2 * kStimulusSpacing;
  int count = 0;
  for (long long onset = kStimulusSpacing; onset < end; onset += kStimulusSpacing, ++count) {
    if (edfwrite_annotation_utf8(handle, onset + jitter(random), -1, count % 2 == 0 ? "face" : "house") != 0)
      fail("cannot write an annotation");
  }
  if (edfclose_file(handle) != 0) fail("cannot close the file");
  return 0;
}
