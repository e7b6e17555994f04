// The command line of vexlan-report: its options read and checked, as far
// as that needs no data file, into the typed request of a report or an
// export (report/request.h) and the ReportOptions of its output.
//
//   parseCommandLine({"--frequency", "1000", "--od", "od.dat@301", "--os", "os.dat@301"}, 4)
//     -> Action::Report, one OD and one OS recording, 4 jobs
//   parseCommandLine({"--frequency", "99", ...}, 1)  -> a usage error naming --frequency
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "report/report.h"
#include "report/request.h"

namespace vexlan::report {

struct CommandLine {
  enum class Action { Report, Export, Help, Version, UsageError };
  Action action = Action::UsageError;
  ReportOptions options;     // everything the line says, its recordings checked but not read
  ReportRequest request;     // Report: what computeReport(request) computes
  RecordingRequest exported; // Export: what readRecording(exported) reads
  Failure error;             // UsageError: its one line (detail), without the program name
};

// Reads the arguments after the program name.  Checks everything that needs
// no file: the frequency's syntax and its range 100..2000 Hz, FILE@ROW, the
// number of jobs, that --plot names no data file.  `defaultJobs` is the
// number of cores.
CommandLine parseCommandLine(const std::vector<std::string_view>& arguments, int defaultJobs);

// The text --help prints, and whether this build can write JSON.
std::string_view helpText();
bool jsonAvailable();

// Every option the command line takes, "--help" to "--resample", in the
// order of its table; the help text and the manual page are checked
// against it.
std::vector<std::string_view> optionNames();

}  // namespace vexlan::report
