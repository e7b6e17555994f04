// Shared parts of the whole-program fuzz driver: the options, the random
// source, the scenario of one run (its data files, arguments and typed
// lines) and what the run left behind.
//
//   Scenario s = makeScenario(runSeed(7, 123));   // the same run every time
//   confinementFault(s)                           -> "" when every name stays
//                                                    in the scratch folder
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace program_fuzz {

namespace fs = std::filesystem;

// A run that takes longer than this has hung (a sanitizer build included).
inline constexpr int kDefaultTimeoutSeconds = 20;

// Which of /dev and /tmp each run's program sees as folders of its run
// (dev/ and tmp/ beside files/), decided once by a trial; a place the
// program cannot be given privately is not watched, for why.
struct PrivatePlaces {
  bool devices = false;
  bool temporary = false;
  std::string why;
};

struct Options {
  std::string program;
  PrivatePlaces places;
  std::uint64_t seed = 0;
  bool seedGiven = false;
  long runs = -1;
  double seconds = 0;
  int jobs = 1;
  long onlyRun = -1;
  std::string keep;
  int timeoutSeconds = kDefaultTimeoutSeconds;
};

class Random {
 public:
  explicit Random(std::uint64_t seed) : engine_(seed) {}
  int below(int n) { return static_cast<int>(engine_() % static_cast<std::uint64_t>(n)); }
  int between(int low, int high) { return low + below(high - low + 1); }
  bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(engine_) < p; }
  double real(double low, double high) { return std::uniform_real_distribution<double>(low, high)(engine_); }
  template <typename T>
  const T& pick(const std::vector<T>& items) { return items[static_cast<std::size_t>(below(static_cast<int>(items.size())))]; }
  std::string bytes(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += static_cast<char>(below(256));
    return text;
  }
  // Random bytes for a typed line: any byte but '/' and '.', so that a line
  // the program takes for a name can neither start at the root nor climb out
  // of the scratch folder with "..".
  std::string typedBytes(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
      int byte = below(254);
      if (byte >= '.') ++byte;
      if (byte >= '/') ++byte;
      text += static_cast<char>(byte);
    }
    return text;
  }

 private:
  std::mt19937_64 engine_;
};

struct DataFile {
  std::string path;      // relative to the run's directory
  std::string contents;
  int usableRows = 0;    // rows from the top that keep to the format
  mode_t mode = 0644;
};

struct Scenario {
  std::vector<DataFile> files;
  std::vector<std::string> directories;
  std::vector<std::string> arguments;
  std::vector<std::string> lines;  // typed lines, without their line ends
  std::string input;               // the bytes of standard input
  std::set<std::string> namesUsed; // every name typed or passed, as given
};

std::string trimBlanks(std::string_view text);

// The scenario of one run, all drawn from `seed`.
Scenario makeScenario(std::uint64_t seed);
// Every spelling under which a name of the run may show up: as typed, cut
// to a field, without its blanks, and as a device's base name.
std::set<std::string> spellings(const Scenario& scenario);
// Why a spelling would reach outside the scratch folder (an absolute name,
// a ".." part); empty when none does.
std::string confinementFault(const Scenario& scenario);

// Files and directories under a root, by relative name.
struct Entry {
  bool directory;
  bool link;
  std::string contents;
};
using Snapshot = std::map<std::string, Entry>;
Snapshot snapshot(const fs::path& root);
std::string readWhole(const fs::path& path);

// The places around a run where a name that got out of the scratch folder
// would have created a file, each one only this run's program writes in:
// its /dev and /tmp (the run's dev/ and tmp/, where private), the run's
// directory and the driver's base folder.
struct Surroundings {
  std::set<std::string> devices;       // entries of the run's /dev
  std::set<std::string> temporary;     // entries of the run's /tmp
  std::set<std::string> runDirectory;  // entries beside files/
  std::set<std::string> base;          // entries in the driver's folder
};
Surroundings surroundings(const fs::path& base, const fs::path& runDirectory);
// The trial of a private /dev (and /tmp) in a scratch run directory.
PrivatePlaces tryPrivatePlaces(const fs::path& scratch);
// The run's dev/ (an empty file for each device, the links to the streams)
// and tmp/, as far as they are private.
void preparePlaces(const PrivatePlaces& places, const fs::path& runDirectory);

struct Outcome {
  bool timedOut = false;
  int status = -1;
  int signal = 0;
  std::string output;
  std::string errors;
};

void prepareFiles(const Scenario& scenario, const fs::path& files);
Outcome runProgram(const Options& options, const Scenario& scenario, const fs::path& runDirectory);
// The first invariant the run broke, or empty; counts what it saw in `tally`.
std::string checkOutcome(const Outcome& outcome, const Scenario& scenario, const Snapshot& before,
                         const fs::path& files, std::map<std::string, long>& tally);
// The first place around the run where something appeared that a name of
// the run could have created, or empty.
std::string checkSurroundings(const Surroundings& before, const Surroundings& after, const Scenario& scenario);

}  // namespace program_fuzz
