// Writes the shared EDF+/BDF+ test recordings into a folder, and the two
// made from the real recordings when their folder is given.
//
//   vexlan_edf_fixtures OUT [REAL_RECORDINGS]   -> OUT/pair.edf, OUT/stress.bdf,
//                                                  OUT/twice.edf [, OUT/n170.bdf, OUT/p300.edf]
//
// OUT is made, with its parents, when it does not exist yet; REAL_RECORDINGS
// is the folder of data/real/eeg-notebooks_v0.1 (the build's
// VEXLAN_REAL_RECORDINGS).
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "edf_fixtures.h"

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: vexlan_edf_fixtures OUT [REAL_RECORDINGS]\n");
    return 2;
  }
  try {
    std::filesystem::create_directories(argv[1]);
    vexlan::testing::writeSyntheticFixtures(argv[1]);
    if (argc == 3) vexlan::testing::writeRealRecordingFixtures(argv[2], argv[1]);
  } catch (const std::exception& error) {
    std::fprintf(stderr, "vexlan_edf_fixtures: %s\n", error.what());
    return 1;
  }
  return 0;
}
