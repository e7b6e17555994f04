// vexlan-report: the VEXLAN coefficient of every OD x OS pair of recordings,
// as a table, CSV or JSON, with optional pages of the waveforms.
//
// One error lane: whatever ends a run is thrown as vexlan::Error and printed
// here as its failure's one line; anything else that escapes (memory
// exhausted, a thread that cannot be started) becomes a failure of its own,
// printed the same way.  A usage error gives status 2, any other failure 1.
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "pages/pages.h"
#include "report/command_line.h"
#include "report/report.h"
#include "report/request.h"
#include "report/writers.h"

#ifndef VEXLAN_VERSION
#error "VEXLAN_VERSION must name the project version"
#endif

namespace {

using namespace vexlan::report;

constexpr std::string_view kProgramName = "vexlan-report";
constexpr int kAllPairsSucceeded = 0;
constexpr int kSomethingFailed = 1;
constexpr int kUsageError = 2;

// The one line of a message; names and texts from files in it are shown
// escaped, so that it stays one line.
void message(const std::string& text) {
  vexlan::writeAll(STDERR_FILENO, std::string(kProgramName) + ": " + shownText(text) + "\n");
}

// Prints the failure that ends the run; returns the exit status it gives.
int stop(const vexlan::Failure& failure) {
  if (failure.is(vexlan::ErrorNumber::UsageError)) {
    message(failure.line() + " (see " + std::string(kProgramName) + " --help)");
    return kUsageError;
  }
  message(failure.line());
  return kSomethingFailed;
}

// Writes what the program has to say on standard output; a refusal is a
// failure like any other, with its one line.
void writeOutput(std::string_view text) {
  if (!vexlan::writeAll(STDOUT_FILENO, text))
    throw vexlan::Error(vexlan::ErrorNumber::OutputFailed,
                        std::string("cannot write to standard output: ") + std::strerror(errno));
}

// The line a failed pair gets on standard error.
std::string pairFailureLine(const ReportResults& results, const PairResult& pair) {
  return "OD " + results.od[pair.od].text + " x OS " + results.os[pair.os].text + ": " + failureText(pair.failure);
}

// The plot the command line asks for.
PlotRequest plotRequest(const ReportOptions& options) {
  return {options.plotFormat, options.plotPath, options.patient, options.recorded, options.allProducts,
          VEXLAN_VERSION};
}

// Renders the plot and writes its files (one per page for PNG), all whole
// or none; says which files beyond its last page it left.
void writePlotFiles(const ReportOptions& options, const ReportResults& results) {
  for (const std::string& line : writePlot(results, plotRequest(options), options)) message(line);
}

// Every pair, the report on standard output, then the plot.  A PDF or PNG
// plot's renderer is loaded first: one that cannot be ends the run before
// the pairs are computed.
int report(const CommandLine& commandLine) {
  const ReportOptions& options = commandLine.options;
  if (!options.plotPath.empty()) loadPageRenderer(plotRequest(options));
  const ReportResults results = computeReport(commandLine.request);
  int status = kAllPairsSucceeded;
  for (const PairResult& pair : results.pairs) {
    if (pair.ok) continue;
    status = kSomethingFailed;
    message(pairFailureLine(results, pair));
  }
  std::string text;
  switch (options.format) {
    case OutputFormat::Table: text = writeTable(results); break;
    case OutputFormat::Csv: text = writeCsv(results); break;
    case OutputFormat::Json: text = writeJson(results); break;
  }
  // A report that cannot be written still leaves the plot to be written.
  if (!vexlan::writeAll(STDOUT_FILENO, text))
    status = stop(vexlan::Failure(vexlan::ErrorNumber::OutputFailed,
                                  std::string("cannot write the report: ") + std::strerror(errno)));
  if (!options.plotPath.empty()) writePlotFiles(options, results);
  return status;
}

int run(const std::vector<std::string_view>& arguments) {
  // Started without arguments, the program shows how it is called: the
  // usage lines that open the help text.
  if (arguments.empty()) {
    const std::string_view help = helpText();
    vexlan::writeAll(STDERR_FILENO, help.substr(0, help.find("\n\n") + 1));
    return kUsageError;
  }
  const unsigned cores = std::thread::hardware_concurrency();
  const CommandLine commandLine = parseCommandLine(arguments, cores == 0 ? 1 : static_cast<int>(cores));
  switch (commandLine.action) {
    case CommandLine::Action::Help: writeOutput(helpText()); return kAllPairsSucceeded;
    case CommandLine::Action::Version:
      writeOutput(std::string(kProgramName) + " " + VEXLAN_VERSION + "\n");
      return kAllPairsSucceeded;
    case CommandLine::Action::UsageError: throw vexlan::Error(commandLine.error);
    case CommandLine::Action::Report:
    case CommandLine::Action::Export:
      break;
  }
  if (commandLine.action == CommandLine::Action::Report) return report(commandLine);
  const RecordingRequest& exported = commandLine.exported;
  const std::string line = writeExport(commandLine.options.exportPath, exported, readRecording(exported));
  // The export is whole by now: a retry would be refused, so say so.
  if (!vexlan::writeAll(STDOUT_FILENO, line))
    throw vexlan::Error(vexlan::ErrorNumber::OutputFailed,
                        std::string("cannot write to standard output: ") + std::strerror(errno) + "; the export " +
                            commandLine.options.exportPath + " is complete");
  return kAllPairsSucceeded;
}

}  // namespace

int main(int argc, char** argv) {
  // A file grown past the file-size limit is a write that fails (EFBIG),
  // reported and cleaned up like any other, not a silent kill.
  std::signal(SIGXFSZ, SIG_IGN);
  const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  try {
    return run(arguments);
  } catch (const vexlan::Error& error) {
    return stop(error.failure());
  } catch (const std::bad_alloc&) {
    return stop(vexlan::Failure(vexlan::ErrorNumber::HeapLimit, "out of memory"));
  } catch (const std::exception& error) {
    return stop(vexlan::Failure(vexlan::ErrorNumber::RunFailed, std::string("cannot go on: ") + error.what()));
  }
}
