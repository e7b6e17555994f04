// The compiled half of the Python package vexlan: the window sizes, the
// coefficient of two windows, one recording read as vexlan-report reads it,
// and the JSON report, all on the core library.
//
//   _window_sizes(1000.0)                         -> (300, 60)
//   _coefficient(odRight, odLeft, osRight, osLeft, 100.0, "od right", ...)
//     on the rows k mod 5, k mod 2 and k mod 3, k mod 4 -> (0x3EBAC3A4, "  .36", None)
//   the same with odLeft equal to odRight              -> (None, None,
//                                       Failure M6101 "floating-point error: invalid")
//   _report(["--frequency", "1000", "--od", "od.dat@301", ...]) -> (the --json text, None)
//
// Arguments arrive checked for type and shape by vexlan/__init__.py; what
// needs the values themselves (NaN, the binary32 range, too few rows, the
// frequency's range) is checked here, where they are read.  Sample arrays
// are read where they lie, through their strides, one value at a time:
// float32 as it is, float64 rounded to the nearest binary32.  The GIL is
// released while the core reads files and computes; each thread has its own
// working data, so calls from several threads never share any.
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "analysis/analysis.h"
#include "recording/recording.h"
#include "report/recording_argument.h"
#include "report/command_line.h"
#include "report/report.h"
#include "report/writers.h"
#include "textio/textio.h"

#ifndef VEXLAN_VERSION
#error "VEXLAN_VERSION must name the project version"
#endif

namespace py = pybind11;

namespace {

using vexlan::EyeRecording;
using vexlan::Failure;
using vexlan::Fault;

// The frequency as binary32, nearest to the double Python gives, as the
// console stores the typed text's value; refused outside 100 to 2000 Hz.
float sampleFrequencyOf(double frequency) {
  // Beyond this the conversion to float would leave the binary32 range.
  const bool finite = std::fabs(frequency) <= static_cast<double>(FLT_MAX);
  const float stored = finite ? static_cast<float>(frequency) : 0.0f;
  if (!finite || !vexlan::isAcceptedSampleFrequency(stored))
    throw py::value_error("the sample frequency " + py::repr(py::float_(frequency)).cast<std::string>() +
                          " Hz lies outside 100 to 2000 Hz");
  return stored;
}

// One channel of one eye: a 1-D float32 or float64 array of at least
// `windowSamples` values; its first `windowSamples` go into `column`.
void readChannel(const py::array& values, std::int32_t windowSamples, const char* label,
                 vexlan::SampleArray& column) {
  if (values.ndim() != 1) throw py::value_error(std::string(label) + ": a 1-D array is needed");
  if (values.shape(0) < windowSamples)
    throw py::value_error(std::string(label) + ": " + std::to_string(values.shape(0)) +
                          " samples, the window needs " + std::to_string(windowSamples));
  const bool single = values.dtype().is(py::dtype::of<float>());
  if (!single && !values.dtype().is(py::dtype::of<double>()))
    throw py::type_error(std::string(label) + ": float32 or float64 samples are needed");
  const auto* base = static_cast<const unsigned char*>(values.data());
  const py::ssize_t stride = values.strides(0);
  for (std::int32_t k = 1; k <= windowSamples; ++k) {
    const unsigned char* at = base + (k - 1) * stride;
    double value;
    if (single) {
      float stored;
      std::memcpy(&stored, at, sizeof stored);  // an array may be unaligned
      value = stored;
    } else {
      std::memcpy(&value, at, sizeof value);
    }
    // The data-file reader refuses a magnitude above the largest binary32
    // (compared in double), and no text reads as NaN.
    if (std::isnan(value) || std::fabs(value) > static_cast<double>(FLT_MAX))
      throw py::value_error(std::string(label) + ", sample " + std::to_string(k) + ": " +
                            py::repr(py::float_(value)).cast<std::string>() +
                            (std::isnan(value) ? " is not a number" : " lies beyond the binary32 range"));
    // Every zero as +0, as the reader stores it.
    column[k] = value == 0.0 ? 0.0f : static_cast<float>(value);
  }
}

// Each Python thread's own windows and working data (tens of kB).
struct CoefficientScratch {
  EyeRecording od, os;
  vexlan::CoefficientWork work;
};
CoefficientScratch& coefficientScratch() {
  thread_local auto scratch = std::make_unique<CoefficientScratch>();
  return *scratch;
}

std::tuple<std::int32_t, std::int32_t> windowSizes(double frequency) {
  std::int32_t windowSamples = 0, averagingSamples = 0;
  vexlan::deriveAnalysisWindows(sampleFrequencyOf(frequency), windowSamples, averagingSamples);
  return {windowSamples, averagingSamples};
}

using CoefficientTuple =
    std::tuple<std::optional<std::uint32_t>, std::optional<std::string>, std::optional<Failure>>;

CoefficientTuple coefficient(const py::array& odRight, const py::array& odLeft, const py::array& osRight,
                             const py::array& osLeft, double frequency) {
  std::int32_t windowSamples = 0, averagingSamples = 0;
  vexlan::deriveAnalysisWindows(sampleFrequencyOf(frequency), windowSamples, averagingSamples);
  CoefficientScratch& scratch = coefficientScratch();
  readChannel(odRight, windowSamples, "od right", scratch.od.firstColumn);
  readChannel(odLeft, windowSamples, "od left", scratch.od.secondColumn);
  readChannel(osRight, windowSamples, "os right", scratch.os.firstColumn);
  readChannel(osLeft, windowSamples, "os left", scratch.os.secondColumn);
  vexlan::CoefficientOutcome outcome;
  {
    py::gil_scoped_release released;
    outcome = vexlan::computeVexlanCoefficient(scratch.work, scratch.od, scratch.os, windowSamples,
                                               averagingSamples);
  }
  if (outcome.fault) return {std::nullopt, std::nullopt, Failure(outcome.fault)};
  std::uint32_t bits;
  std::memcpy(&bits, &outcome.coefficient, sizeof bits);
  return {bits, std::string(vexlan::formatFixed(outcome.coefficient, 5, 2).view()), std::nullopt};
}

// The command line of vexlan-report, from the Python side's arguments.
vexlan::report::CommandLine parsed(const std::vector<std::string>& arguments) {
  const std::vector<std::string_view> views(arguments.begin(), arguments.end());
  vexlan::report::CommandLine commandLine = vexlan::report::parseCommandLine(views, 1);
  if (commandLine.action == vexlan::report::CommandLine::Action::UsageError)
    throw py::value_error(commandLine.error.line());
  return commandLine;
}

// Reads every recording of the options that the report reads before its
// pairs; returns why one cannot be read as asked (naming the file), if so.
Failure preparedRecordings(vexlan::report::ReportOptions& options) {
  try {
    vexlan::report::prepareRecordings(options);
  } catch (const vexlan::Error& error) {
    return error.failure();
  }
  return {};
}

// What reading one recording gave, before it becomes Python objects.
struct RecordingRead {
  // Why there is no window: the recording cannot be read as asked, a data
  // file's stop or its sweeps.
  Failure failure;
  std::int32_t windowSamples = 0, averagingSamples = 0;
  std::int64_t sweeps = 0, rejected = 0;
  EyeRecording recording;
};

// Reads the one --od recording of the options as the report reads it for its
// pairs, with the last-row values (0, 0) a session starts from.
void readOdRecording(vexlan::report::ReportOptions& options, RecordingRead& read) {
  read.failure = preparedRecordings(options);
  if (read.failure) return;
  vexlan::deriveAnalysisWindows(options.sampleFrequency, read.windowSamples, read.averagingSamples);
  auto reader = std::make_unique<vexlan::DataFileReader>();
  auto window = std::make_unique<vexlan::report::ArgumentWindow>();
  vexlan::report::readArgumentWindow(*reader, options.od.front(), read.windowSamples, options, *window);
  read.failure = window->failure;
  read.sweeps = window->sweeps;
  read.rejected = window->rejected;
  if (read.failure) return;
  vexlan::RowValues finalValues;
  vexlan::report::fillCarriedValues(window->window, read.windowSamples, vexlan::RowValues{0.0f, 0.0f},
                                    read.recording, finalValues);
}

// One recording, given as vexlan-report's arguments with the recording as the
// one --od: a dict of its window ("samples", (N, 2) float32), "row" (0 for
// an average), "frequency", "window_samples", "averaging_samples", "sweeps",
// "rejected", "averaged", and "failure" (a Failure, None when there is a
// window).
py::dict readRecording(const std::vector<std::string>& arguments) {
  vexlan::report::CommandLine commandLine = parsed(arguments);
  vexlan::report::ReportOptions& options = commandLine.options;
  options.os.clear();
  auto read = std::make_unique<RecordingRead>();
  {
    py::gil_scoped_release released;
    readOdRecording(options, *read);
  }
  const vexlan::report::RecordingArgument& argument = options.od.front();
  py::dict result;
  result["failure"] = read->failure ? py::cast(read->failure) : py::none();
  result["row"] = argument.averaged ? 0 : argument.row;
  result["frequency"] = options.sampleFrequency;
  result["window_samples"] = read->windowSamples;
  result["averaging_samples"] = read->averagingSamples;
  result["sweeps"] = read->sweeps;
  result["rejected"] = read->rejected;
  result["averaged"] = argument.averaged;
  result["samples"] = py::none();
  if (read->failure) return result;
  py::array_t<float> samples({static_cast<py::ssize_t>(read->windowSamples), py::ssize_t{2}});
  auto out = samples.mutable_unchecked<2>();
  for (std::int32_t k = 1; k <= read->windowSamples; ++k) {
    out(k - 1, 0) = read->recording.firstColumn[k];
    out(k - 1, 1) = read->recording.secondColumn[k];
  }
  result["samples"] = std::move(samples);
  return result;
}

// vexlan-report --json on these arguments: the JSON text and None, or "" and
// what ended the run (a recording that cannot be read as asked).
std::tuple<std::string, std::optional<Failure>> reportJson(std::vector<std::string> arguments) {
  if (!vexlan::report::jsonAvailable())
    throw py::value_error("report() is not available: this build has no JSON library");
  arguments.emplace_back("--json");
  vexlan::report::CommandLine commandLine = parsed(arguments);
  Failure problem;
  std::string json;
  {
    py::gil_scoped_release released;
    problem = preparedRecordings(commandLine.options);
    if (!problem) json = vexlan::report::writeJson(vexlan::report::computeReport(commandLine.options, false));
  }
  if (problem) return {json, problem};
  return {json, std::nullopt};
}

}  // namespace

PYBIND11_MODULE(_vexlan, module) {
  module.doc() = "The compiled core of vexlan; use the package vexlan, not this module.";
  module.attr("__version__") = VEXLAN_VERSION;
  // Why there is no result; vexlan/__init__.py raises vexlan.Fault(number,
  // message, file, row) from it, or vexlan.RecordingError(message) for a
  // recording that cannot be read as asked.
  py::class_<Failure>(module, "Failure")
      .def_property_readonly("number", [](const Failure& failure) { return std::string(failure.code().view()); })
      .def_property_readonly("message", [](const Failure& failure) { return std::string(failure.message()); })
      .def_readonly("file", &Failure::file)
      .def_readonly("row", &Failure::row)
      .def_property_readonly("unreadable", [](const Failure& failure) {
        return failure.is(vexlan::ErrorNumber::RecordingUnreadable);
      });
  module.def("_window_sizes", &windowSizes, py::arg("frequency"));
  module.def("_coefficient", &coefficient, py::arg("od_right"), py::arg("od_left"), py::arg("os_right"),
             py::arg("os_left"), py::arg("frequency"));
  module.def("_read_recording", &readRecording, py::arg("arguments"));
  module.def("_report", &reportJson, py::arg("arguments"));
}
