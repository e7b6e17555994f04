// vexlan-report: the VEXLAN coefficient of every OD x OS pair of recordings,
// as a table, CSV or JSON, with an optional SVG page of the waveforms.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "report/report.h"

#ifndef VEXLAN_VERSION
#error "VEXLAN_VERSION must name the project version"
#endif

namespace {

constexpr std::string_view kProgramName = "vexlan-report";
constexpr int kAllPairsSucceeded = 0;
constexpr int kSomethingFailed = 1;
constexpr int kUsageError = 2;

// Writes all of `bytes`; false when the descriptor refuses them.
bool writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

// The one line of a message; names and texts from files in it are shown
// escaped, so that it stays one line.
void message(const std::string& text) {
  writeAll(STDERR_FILENO, std::string(kProgramName) + ": " + vexlan::report::shownText(text) + "\n");
}

// Writes what the program has to say on standard output; a refusal is a
// failure like any other, with its one line.
int writeOutput(std::string_view text) {
  if (writeAll(STDOUT_FILENO, text)) return kAllPairsSucceeded;
  message(std::string("cannot write to standard output: ") + std::strerror(errno));
  return kSomethingFailed;
}

// Renders the plot and writes each of its files (one per page for PNG),
// each whole or not at all; returns "" or the one line that says why not.
std::string writePlotFiles(const vexlan::report::ReportOptions& options, const vexlan::report::ReportResults& results) {
  using namespace vexlan::report;
  const PlotRequest request{options.plotFormat, options.plotPath, options.patient, options.recorded,
                            options.allProducts, VEXLAN_VERSION};
  std::vector<PlotFile> files;
  try {
    files = renderPlot(results, request);
  } catch (const PlotError& error) {
    return "cannot write the plot " + options.plotPath + ": " + error.what();
  }
  for (const PlotFile& file : files)
    if (std::string failure = writePlotFile(file.path, file.bytes, options); !failure.empty()) return failure;
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vexlan::report;
  const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  // Started without arguments, the program shows how it is called: the
  // usage lines that open the help text.
  if (arguments.empty()) {
    const std::string_view help = helpText();
    writeAll(STDERR_FILENO, help.substr(0, help.find("\n\n") + 1));
    return kUsageError;
  }
  const unsigned cores = std::thread::hardware_concurrency();
  const CommandLine commandLine = parseCommandLine(arguments, cores == 0 ? 1 : static_cast<int>(cores));
  switch (commandLine.action) {
    case CommandLine::Action::Help:
      return writeOutput(helpText());
    case CommandLine::Action::Version:
      return writeOutput(std::string(kProgramName) + " " + VEXLAN_VERSION + "\n");
    case CommandLine::Action::UsageError:
      message(commandLine.error + " (see " + std::string(kProgramName) + " --help)");
      return kUsageError;
    case CommandLine::Action::Report:
    case CommandLine::Action::Export:
      break;
  }

  ReportOptions options = commandLine.options;
  const std::string edfError = prepareRecordings(options);
  if (!edfError.empty()) {
    message(edfError);
    return kSomethingFailed;
  }
  if (commandLine.action == CommandLine::Action::Export) {
    try {
      return writeOutput(writeExport(options));
    } catch (const vexlan::FormatError& error) {
      message(error.what());
      return kSomethingFailed;
    }
  }

  const ReportResults results = computeReport(options, !options.plotPath.empty());
  int status = kAllPairsSucceeded;
  for (const PairResult& pair : results.pairs) {
    if (pair.ok) continue;
    status = kSomethingFailed;
    const PairFailure& failure = pair.failure;
    std::string where = failure.file.empty() ? std::string() : " (" + failure.file;
    if (!failure.file.empty()) where += failure.row > 0 ? ", row " + std::to_string(failure.row) + ")" : ")";
    message("OD " + results.od[pair.od].text + " x OS " + results.os[pair.os].text + ": error " + failure.number +
            ": " + failure.message + where);
  }

  std::string report;
  switch (options.format) {
    case OutputFormat::Table: report = writeTable(results); break;
    case OutputFormat::Csv: report = writeCsv(results); break;
    case OutputFormat::Json: report = writeJson(results); break;
  }
  if (!writeAll(STDOUT_FILENO, report)) {
    message(std::string("cannot write the report: ") + std::strerror(errno));
    status = kSomethingFailed;
  }
  if (!options.plotPath.empty()) {
    if (const std::string failure = writePlotFiles(options, results); !failure.empty()) {
      message(failure);
      status = kSomethingFailed;
    }
  }
  return status;
}
