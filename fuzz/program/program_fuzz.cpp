// Whole-program fuzz driver: random dialogues over random data files, each
// run against the built program in a scratch directory of its own.
//
//   vexlan_program_fuzz --program build/vexlan --runs 400 --seed 7
//   vexlan_program_fuzz --program build-sanitize/vexlan --seconds 150 --jobs 8
//   vexlan_program_fuzz --program build/vexlan --seed 7 --run 123 --keep /tmp/case
//
// Every run must end with status 0, 1, 129 or 132 and no signal; standard
// error empty or exactly one well-formed stop message that fits the status;
// standard output ending in CR LF (the closing screen exactly when the
// status is 0); every file that was there byte for byte unchanged; and
// nothing new but empty files under names the run typed or passed.  Every
// name typed or passed is relative and stays in the run's folder; the
// program's /dev and /tmp (folders of the run, in a mount namespace of its
// own, where one can be had) and the folders around the run's must hold
// nothing new from it.  A failed run leaves its directory behind and prints
// the command that replays it.
//
// The parts: fuzz_scenarios.cpp draws the files and the dialogue,
// fuzz_checks.cpp runs the program and checks what it left; this file
// drives the runs over its workers.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "program_fuzz.h"

namespace program_fuzz {
namespace {

using Clock = std::chrono::steady_clock;

std::uint64_t splitMix(std::uint64_t x) {
  x += 0x9e3779b97f4a7c15ull;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
  return x ^ (x >> 31);
}

std::uint64_t runSeed(std::uint64_t seed, long run) { return splitMix(seed ^ splitMix(static_cast<std::uint64_t>(run))); }

// One run; false when it broke an invariant (its directory is then kept).
bool fuzzOnce(const Options& options, const fs::path& base, long run, std::map<std::string, long>& tally) {
  const Scenario scenario = makeScenario(runSeed(options.seed, run));
  const fs::path runDirectory = base / ("run-" + std::to_string(run));
  fs::remove_all(runDirectory);
  const fs::path files = runDirectory / "files";
  prepareFiles(scenario, files);
  preparePlaces(options.places, runDirectory);
  const Snapshot before = snapshot(files);
  // The program is started only when no name of the run can leave its
  // folder; a scenario that breaks this is a fault of the driver.
  std::string failure = confinementFault(scenario);
  for (const auto& [path, entry] : before) {
    if (entry.link && failure.empty()) failure = "a link in the run's folder: " + path;
  }
  if (!failure.empty()) {
    failure = "not run, a name could leave the folder: " + failure;
  } else {
    const Surroundings around = surroundings(base, runDirectory);
    const Outcome outcome = runProgram(options, scenario, runDirectory);
    failure = checkOutcome(outcome, scenario, before, files, tally);
    if (failure.empty()) failure = checkSurroundings(around, surroundings(base, runDirectory), scenario);
  }
  if (failure.empty() && options.onlyRun < 0) {
    fs::remove_all(runDirectory);
    return true;
  }
  {
    std::ofstream arguments(runDirectory / "arguments", std::ios::binary);
    for (const std::string& argument : scenario.arguments) arguments << argument << '\n';
  }
  std::printf("%s run %ld (seed %" PRIu64 "): %s\n  kept in %s (stdin, arguments, stdout, stderr, files/ after the run)\n"
              "  replay: %s --program %s --seed %" PRIu64 " --run %ld\n",
              failure.empty() ? "PASS" : "FAIL", run, options.seed, failure.empty() ? "all invariants hold" : failure.c_str(),
              runDirectory.c_str(), "vexlan_program_fuzz", options.program.c_str(), options.seed, run);
  std::fflush(stdout);
  return failure.empty();
}

bool parse(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view flag = argv[i];
    if (i + 1 >= argc) return false;
    const char* value = argv[++i];
    if (flag == "--program") options.program = fs::absolute(value).string();
    else if (flag == "--seed") options.seed = std::strtoull(value, nullptr, 10), options.seedGiven = true;
    else if (flag == "--runs") options.runs = std::strtol(value, nullptr, 10);
    else if (flag == "--seconds") options.seconds = std::strtod(value, nullptr);
    else if (flag == "--jobs") options.jobs = std::max(1, static_cast<int>(std::strtol(value, nullptr, 10)));
    else if (flag == "--run") options.onlyRun = std::strtol(value, nullptr, 10);
    else if (flag == "--keep") options.keep = value;
    else if (flag == "--timeout") options.timeoutSeconds = static_cast<int>(std::strtol(value, nullptr, 10));
    else return false;
  }
  return !options.program.empty() && (options.runs >= 0 || options.seconds > 0 || options.onlyRun >= 0);
}

}  // namespace
}  // namespace program_fuzz

int main(int argc, char** argv) {
  using namespace program_fuzz;
  Options options;
  if (!parse(argc, argv, options)) {
    std::fprintf(stderr,
                 "usage: vexlan_program_fuzz --program PATH (--runs N | --seconds S | --run K)\n"
                 "       [--seed N] [--jobs N] [--keep DIR] [--timeout S]\n");
    return 2;
  }
  if (access(options.program.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "cannot run %s\n", options.program.c_str());
    return 2;
  }
  if (!options.seedGiven) options.seed = static_cast<std::uint64_t>(std::time(nullptr));
  fs::path base;
  if (!options.keep.empty()) {
    base = fs::absolute(options.keep);
    fs::create_directories(base);
  } else {
    char pattern[] = "/tmp/vexlan-program-fuzz-XXXXXX";
    base = mkdtemp(pattern);
  }
  std::printf("program fuzz: seed %" PRIu64 ", program %s, work in %s\n", options.seed, options.program.c_str(),
              base.c_str());
  std::fflush(stdout);
  options.places = tryPrivatePlaces(base / "trial");
  if (!options.places.why.empty()) std::printf("SKIP: program fuzz: %s\n", options.places.why.c_str());
  std::fflush(stdout);

  if (options.onlyRun >= 0) {
    std::map<std::string, long> tally;
    return fuzzOnce(options, base, options.onlyRun, tally) ? 0 : 1;
  }

  // Workers take every jobs-th run; each reports its tally through a pipe.
  const Clock::time_point deadline =
      Clock::now() + std::chrono::milliseconds(static_cast<long>(options.seconds * 1000));
  std::vector<std::pair<pid_t, int>> workers;
  for (int w = 0; w < options.jobs; ++w) {
    int channel[2];
    if (pipe(channel) != 0) return 2;
    const pid_t worker = fork();
    if (worker == 0) {
      close(channel[0]);
      std::map<std::string, long> tally;
      long failures = 0;
      for (long run = w;; run += options.jobs) {
        if (options.runs >= 0 && run >= options.runs) break;
        if (options.seconds > 0 && Clock::now() > deadline) break;
        if (!fuzzOnce(options, base, run, tally)) ++failures;
        tally["runs"]++;
      }
      tally["failures"] += failures;
      std::string report;
      for (const auto& [key, count] : tally) report += key + "=" + std::to_string(count) + "\n";
      const ssize_t written = write(channel[1], report.data(), report.size());
      (void)written;
      _exit(failures == 0 ? 0 : 1);
    }
    close(channel[1]);
    workers.emplace_back(worker, channel[0]);
  }
  std::map<std::string, long> total;
  bool passed = true;
  for (const auto& [worker, channel] : workers) {
    std::string report;
    char block[4096];
    for (ssize_t count; (count = read(channel, block, sizeof block)) > 0;) report.append(block, static_cast<std::size_t>(count));
    close(channel);
    int status = 0;
    waitpid(worker, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) passed = false;
    for (std::size_t at = 0; at < report.size();) {
      const std::size_t end = report.find('\n', at);
      const std::string line = report.substr(at, end - at);
      const std::size_t equals = line.find('=');
      if (equals != std::string::npos) total[line.substr(0, equals)] += std::stol(line.substr(equals + 1));
      at = end == std::string::npos ? report.size() : end + 1;
    }
  }
  std::printf("program fuzz: %ld runs, %ld failures\n", total["runs"], total["failures"]);
  for (const auto& [key, count] : total) {
    if (key != "runs" && key != "failures") std::printf("  %-24s %ld\n", key.c_str(), count);
  }
  if (passed && options.keep.empty()) fs::remove_all(base);
  return passed ? 0 : 1;
}

