// Every OD x OS pair, each as a fresh console session computes it.
//
//   --od a@301 --od b@301 --os c@301 --os d@301
//     -> a, b, c, d read once each; pairs (a,c) (a,d) (b,c) (b,d)
//
// A fresh session starts with last-row values (0, 0), reads the OD window,
// then the OS window with the values the OD file left, then computes.  The
// values carried in matter only where a file leaves a value out before it
// supplies one, so each recording argument is read once with NaN carried
// in, and each pair puts 0 (OD) or the OD file's last values (OS) in the
// NaN places.  Reading and pairs run on `jobs` threads, each with its own
// reader and working data; results land in fixed slots, so the report does
// not depend on the number of threads.
#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <tuple>
#include <utility>

#include "report/recording_argument.h"

namespace vexlan::report {
namespace {

// Runs work(index, slot) for every index below `count` on up to `jobs`
// threads, the calling one among them; `slot` is the thread's own number,
// for its working data.  A thread that cannot be started (a process or
// memory limit) leaves the work to those that are: the results are the same
// on any number.  What a thread throws (memory exhausted) ends the others'
// work at their next index; every thread started is joined, and the first
// exception is thrown on here, to end the run.
template <class Work>
void forEachIndex(std::size_t count, int jobs, Work work) {
  const std::size_t threads = std::max<std::size_t>(1, std::min<std::size_t>(static_cast<std::size_t>(jobs), count));
  std::atomic<std::size_t> next{0};
  std::mutex failureLock;
  std::exception_ptr failure;
  const auto fail = [&](std::exception_ptr thrown) {
    const std::lock_guard<std::mutex> hold(failureLock);
    if (!failure) failure = thrown;
    next = count;  // no index is handed out any more
  };
  const auto run = [&](std::size_t slot) {
    try {
      for (std::size_t index = next++; index < count; index = next++) work(index, slot);
    } catch (...) {
      fail(std::current_exception());
    }
  };
  std::vector<std::thread> pool;
  if (threads > 1) {
    try {
      pool.reserve(threads - 1);
      for (std::size_t slot = 1; slot < threads; ++slot) pool.emplace_back(run, slot);
    } catch (const std::system_error&) {
      // Fewer threads: the ones started and this one do the work.
    } catch (const std::bad_alloc&) {
    }
  }
  run(0);
  for (std::thread& thread : pool) thread.join();
  if (failure) std::rethrow_exception(failure);
}

// What one thread computes with (tens of kB: kept on the heap).
struct PairWorkspace {
  EyeRecording od, os;
  CoefficientWork coefficient;
};

// Samples first..last of an array as a vector (0-based), NaN below `from`.
std::vector<float> samples(const SampleArray& values, int from, int first, int last) {
  std::vector<float> out;
  out.reserve(static_cast<std::size_t>(last - first + 1));
  for (int k = first; k <= last; ++k)
    out.push_back(k < from ? std::numeric_limits<float>::quiet_NaN() : values[k]);
  return out;
}

struct PairSignals {
  EyeSignals od, os;
  std::vector<float> product;
};

// The recordings to read: each distinct FILE@ROW (or read-before stimulus)
// once, whichever eyes and pairs it serves; a pipe or device once under all
// its names (/dev/stdin, /dev/fd/0), since it cannot give its rows twice.
struct DistinctRecordings {
  std::vector<const RecordingArgument*> toRead;
  std::vector<std::size_t> odSource, osSource;  // per argument, its index in toRead
};

DistinctRecordings distinctRecordings(const ReportOptions& options) {
  DistinctRecordings found;
  std::map<std::tuple<std::string, std::string, std::int32_t>, std::size_t> distinct;
  const auto sourceOf = [&](const RecordingArgument& argument) {
    const std::string stimulus = argument.readAhead ? argument.locator : std::string();
    std::string key = "name " + argument.file;
    struct stat status {};
    if (::stat(argument.file.c_str(), &status) == 0 && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode))
      key = "stream " + std::to_string(status.st_dev) + ":" + std::to_string(status.st_ino);
    const auto [entry, added] = distinct.try_emplace({key, stimulus, argument.row}, found.toRead.size());
    if (added) found.toRead.push_back(&argument);
    return entry->second;
  };
  for (const RecordingArgument& od : options.od) found.odSource.push_back(sourceOf(od));
  for (const RecordingArgument& os : options.os) found.osSource.push_back(sourceOf(os));
  return found;
}

// Reads every distinct recording's window on the threads, each with its
// own reader.
std::vector<ArgumentWindow> readRecordings(const ReportOptions& options, const DistinctRecordings& found,
                                          std::int32_t n) {
  std::vector<ArgumentWindow> recordings(found.toRead.size());
  std::vector<std::unique_ptr<DataFileReader>> readers(static_cast<std::size_t>(std::max(1, options.jobs)));
  forEachIndex(found.toRead.size(), options.jobs, [&](std::size_t index, std::size_t slot) {
    if (!readers[slot]) readers[slot] = std::make_unique<DataFileReader>();
    readArgumentWindow(*readers[slot], *found.toRead[index], n, options, recordings[index]);
  });
  return recordings;
}

// Each recording's counts of sweeps, as read, and whether the report shows
// them.
void noteSweeps(const ReportOptions& options, const DistinctRecordings& found,
                const std::vector<ArgumentWindow>& recordings, ReportResults& results) {
  for (std::size_t i = 0; i < options.od.size(); ++i) {
    results.od[i].sweeps = recordings[found.odSource[i]].sweeps;
    results.od[i].rejected = recordings[found.odSource[i]].rejected;
  }
  for (std::size_t j = 0; j < options.os.size(); ++j) {
    results.os[j].sweeps = recordings[found.osSource[j]].sweeps;
    results.os[j].rejected = recordings[found.osSource[j]].rejected;
  }
  results.showSweeps = options.rejecting;
  for (const auto* eye : {&options.od, &options.os})
    for (const RecordingArgument& argument : *eye) results.showSweeps = results.showSweeps || argument.averaged;
}

// One pair as a fresh session computes it from the windows read.
void computePair(const ArgumentWindow& od, const ArgumentWindow& os, std::int32_t n, std::int32_t m,
                 PairWorkspace& work, PairResult& pair, PairSignals* kept) {
  // As the session: the OD file's fault ends it before the OS file is read.
  if (!od.ok()) {
    pair.failure = od.failure;
    return;
  }
  RowValues afterOd, afterOs;
  fillCarriedValues(od.window, n, RowValues{0.0f, 0.0f}, work.od, afterOd);
  if (!os.ok()) {
    pair.failure = os.failure;
    return;
  }
  fillCarriedValues(os.window, n, afterOd, work.os, afterOs);
  const CoefficientOutcome outcome = computeVexlanCoefficient(work.coefficient, work.od, work.os, n, m);
  if (outcome.fault) {
    pair.failure = Failure(outcome.fault);
    return;
  }
  pair.ok = true;
  pair.coefficient = outcome.coefficient;
  if (kept != nullptr) {
    const CoefficientWork& c = work.coefficient;
    kept->od = {true, samples(work.od.firstColumn, 1, 1, n), samples(work.od.secondColumn, 1, 1, n),
                samples(c.odDifferenceSignal, 1, 1, n), samples(c.odMovingMean, m, 1, n),
                samples(c.odDetrendedSignal, m, 1, n), {}};
    kept->os = {true, samples(work.os.firstColumn, 1, 1, n), samples(work.os.secondColumn, 1, 1, n),
                samples(c.osDifferenceSignal, 1, 1, n), samples(c.osMovingMean, m, 1, n),
                samples(c.osDetrendedSignal, m, 1, n), {}};
    kept->product = samples(c.productSignal, m, m, n);
  }
}

// Each recording drawn as its first successful pair computed it (the values
// carried into an OS window may differ from pair to pair); a recording that
// could not be read says why.
void keepDrawnSignals(const ReportOptions& options, const DistinctRecordings& found,
                      const std::vector<ArgumentWindow>& recordings, std::vector<PairSignals>& signals,
                      ReportResults& results) {
  results.odSignals.resize(options.od.size());
  results.osSignals.resize(options.os.size());
  results.productSignals.resize(results.pairs.size());
  for (std::size_t p = 0; p < results.pairs.size(); ++p) {
    const PairResult& pair = results.pairs[p];
    if (!pair.ok) continue;
    if (!results.odSignals[pair.od].available) results.odSignals[pair.od] = std::move(signals[p].od);
    if (!results.osSignals[pair.os].available) results.osSignals[pair.os] = std::move(signals[p].os);
    results.productSignals[p] = std::move(signals[p].product);
  }
  for (std::size_t i = 0; i < options.od.size(); ++i)
    if (!recordings[found.odSource[i]].ok()) results.odSignals[i].failure = recordings[found.odSource[i]].failure;
  for (std::size_t j = 0; j < options.os.size(); ++j)
    if (!recordings[found.osSource[j]].ok()) results.osSignals[j].failure = recordings[found.osSource[j]].failure;
}

}  // namespace

ReportResults computeReport(const ReportOptions& options, bool keepSignals) {
  ReportResults results;
  results.sampleFrequency = options.sampleFrequency;
  results.settings = {options.frequencyGiven, options.channels,  options.markers, options.markerMask,
                      options.rejecting,      options.reject,    options.resample, options.textFrequency};
  results.od = options.od;
  results.os = options.os;
  results.channels = options.channels;
  deriveAnalysisWindows(options.sampleFrequency, results.windowSamples, results.averagingSamples);
  const std::int32_t n = results.windowSamples;
  const std::int32_t m = results.averagingSamples;

  const DistinctRecordings found = distinctRecordings(options);
  const std::vector<ArgumentWindow> recordings = readRecordings(options, found, n);
  noteSweeps(options, found, recordings, results);

  const std::size_t pairCount = options.od.size() * options.os.size();
  results.pairs.resize(pairCount);
  std::vector<PairSignals> signals(keepSignals ? pairCount : 0);
  std::vector<std::unique_ptr<PairWorkspace>> workspaces(static_cast<std::size_t>(std::max(1, options.jobs)));
  forEachIndex(pairCount, options.jobs, [&](std::size_t p, std::size_t slot) {
    if (!workspaces[slot]) workspaces[slot] = std::make_unique<PairWorkspace>();
    PairResult& pair = results.pairs[p];
    pair.od = p / options.os.size();
    pair.os = p % options.os.size();
    computePair(recordings[found.odSource[pair.od]], recordings[found.osSource[pair.os]], n, m,
                *workspaces[slot], pair, keepSignals ? &signals[p] : nullptr);
  });
  if (keepSignals) keepDrawnSignals(options, found, recordings, signals, results);
  return results;
}
}  // namespace vexlan::report
