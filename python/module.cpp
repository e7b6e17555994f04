// The compiled half of the Python package vexlan: the window sizes, the
// coefficient of two windows, one recording read as vexlan-report reads it,
// and the report's results, all on the core library and the report's typed
// calls (report/request.h), built into Python values directly: no command
// line and no JSON text in between.
//
//   _window_sizes(1000.0)                         -> (300, 60)
//   _coefficient(odRight, odLeft, osRight, osLeft, 100.0, "od right", ...)
//     on the rows k mod 5, k mod 2 and k mod 3, k mod 4 -> (0x3EBAC3A4, "  .36", None)
//   the same with odLeft equal to odRight              -> (None, None,
//                                       Failure M6101 "floating-point error: invalid")
//   _read_recording("od.dat", 301, 1000.0, ("O4", "O3"), None, None, None)
//     -> {"samples": rows 301..600, "row": 301, ..., "failure": None}
//   _report(["od.dat@301"], [("os.dat", 301)], 1000.0, ..., jobs=4, jobs_name="n_jobs")
//     -> ({"frequency": 1000.0, "pairs": [...], ...}, None)
//
// Arguments arrive checked for type and shape by vexlan/__init__.py; what
// needs the values themselves (NaN, the binary32 range, too few rows, the
// frequency's range, a stimulus row, a channel label, the jobs) is checked
// here by the library's checks, which vexlan-report's command line uses too.  Sample arrays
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
#include <tuple>
#include <vector>

#include "analysis/analysis.h"
#include "recording/recording.h"
#include "report/report.h"
#include "report/request.h"
#include "report/writers.h"
#include "support/support.h"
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
  // Beyond this the conversion to float would leave the binary32 range:
  // refused as NaN is.
  const bool finite = std::fabs(frequency) <= static_cast<double>(FLT_MAX);
  const float stored = finite ? static_cast<float>(frequency) : NAN;
  try {
    vexlan::report::checkFrequency(stored, false);
  } catch (const vexlan::Error& error) {
    throw py::value_error("the sample frequency " + py::repr(py::float_(frequency)).cast<std::string>() + " Hz " +
                          error.what());
  }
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
  // Equivalent, not the same object: an unpickled array has a dtype of its own.
  const auto& numpy = py::detail::npy_api::get();
  const bool single = numpy.PyArray_EquivTypes_(values.dtype().ptr(), py::dtype::of<float>().ptr());
  if (!single && !numpy.PyArray_EquivTypes_(values.dtype().ptr(), py::dtype::of<double>().ptr()))
    throw py::type_error(std::string(label) + ": float32 or float64 samples are needed");
  const auto* base = static_cast<const unsigned char*>(values.data());
  const py::ssize_t stride = values.strides(0);
  if (single) {
    // The usual window, float32: one pass without a branch.  x + 0 is x for
    // every finite x, and +0 for -0, as the reader stores a zero; a NaN or
    // an infinity fails the comparison and leaves the checks below to name it.
    bool finite = true;
    for (std::int32_t k = 1; k <= windowSamples; ++k) {
      float stored;
      std::memcpy(&stored, base + (k - 1) * stride, sizeof stored);
      finite &= std::fabs(stored) <= FLT_MAX;
      column[k] = stored + 0.0f;
    }
    if (finite) return;
  }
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

// Python text from the library's bytes: a file name that is no UTF-8 gets
// U+FFFD for its bad bytes, as in the report's JSON.
py::str text(const std::string& bytes) {
  PyObject* decoded = PyUnicode_DecodeUTF8(bytes.data(), static_cast<Py_ssize_t>(bytes.size()), "replace");
  if (decoded == nullptr) throw py::error_already_set();  // out of memory
  return py::reinterpret_steal<py::str>(decoded);
}

// A number of the request: None (not given), a text read by vexlan's number
// rules ("1e3", "2.5+2"), or a real number as the binary32 nearest to it.
std::optional<float> requestNumber(const char* name, const py::handle& value) {
  if (value.is_none()) return std::nullopt;
  if (py::isinstance<py::str>(value)) {
    const std::string given = value.cast<std::string>();
    const std::optional<float> number = vexlan::report::numberValue(given);
    if (!number) throw py::value_error(std::string(name) + " " + vexlan::quoted(given, '\'') + " is not a number");
    return number;
  }
  const double number = value.cast<double>();
  if (std::fabs(number) > static_cast<double>(FLT_MAX))
    throw py::value_error(std::string(name) + " " + py::repr(value).cast<std::string>() +
                          " lies beyond the binary32 range");
  return static_cast<float>(number);
}

// A stimulus: a row number, checked as a row, or a text as typed after "@".
std::string stimulusText(const py::handle& stimulus) {
  if (py::isinstance<py::str>(stimulus)) return stimulus.cast<std::string>();
  std::int64_t row = 0;  // beyond 64 bits: refused as 0 is
  try {
    row = stimulus.cast<std::int64_t>();
  } catch (const py::cast_error&) {
  }
  try {
    vexlan::report::checkStimulusRow(row);
  } catch (const vexlan::Error& error) {
    throw py::value_error(error.what() + (", not " + py::repr(stimulus).cast<std::string>()));
  }
  return std::to_string(row);
}

// How recordings are read, from read_recording's and report's arguments.
vexlan::report::ReadingRequest readingRequest(const py::handle& frequency,
                                              const std::tuple<std::string, std::string>& channels,
                                              const std::optional<std::string>& markers,
                                              const std::optional<std::int64_t>& markerMask, const py::handle& reject,
                                              const py::handle& resample) {
  vexlan::report::ReadingRequest reading;
  reading.frequency = requestNumber("frequency", frequency);
  reading.channels = vexlan::ChannelLabels{std::get<0>(channels), std::get<1>(channels)};
  reading.markers = markers;
  reading.markerMask = markerMask;
  reading.reject = requestNumber("reject", reject);
  reading.resample = requestNumber("resample", resample);
  return reading;
}

// Runs `call`; the failure of the vexlan::Error it throws (a refused
// request, a recording that cannot be read as asked), or none.
// vexlan/__init__.py raises it as the exception its number calls for.
template <class Call>
Failure failureOf(Call call) {
  try {
    call();
  } catch (const vexlan::Error& error) {
    return error.failure();
  }
  return {};
}

// One recording as vexlan-report reads it, a fresh session's last-row
// values (0, 0) carried in: a dict of its window ("samples", (N, 2)
// float32), "row" (0 for an average), "frequency", "window_samples",
// "averaging_samples", "sweeps", "rejected", "averaged", and "failure" (a
// Failure, None when there is a window).
py::dict readRecording(const std::string& path, const py::object& stimulus, const py::object& frequency,
                       const std::tuple<std::string, std::string>& channels,
                       const std::optional<std::string>& markers, const std::optional<std::int64_t>& markerMask,
                       const py::object& reject, const py::object& resample) {
  vexlan::report::RecordingRequest request;
  request.file = path;
  request.stimulus = stimulusText(stimulus);
  request.reading = readingRequest(frequency, channels, markers, markerMask, reject, resample);
  vexlan::report::RecordingResult read;
  {
    py::gil_scoped_release released;
    if (Failure refused = failureOf([&] { read = vexlan::report::readRecording(request); }))
      read.failure = std::move(refused);
  }
  py::dict result;
  result["failure"] = read.failed() ? py::cast(read.failure) : py::none();
  result["row"] = read.row;
  result["frequency"] = read.frequency;
  result["window_samples"] = read.windowSamples;
  result["averaging_samples"] = read.averagingSamples;
  result["sweeps"] = read.sweeps;
  result["rejected"] = read.rejected;
  result["averaged"] = read.averaged;
  result["samples"] = py::none();
  if (read.failed()) return result;
  const auto rows = static_cast<py::ssize_t>(read.right.size());
  py::array_t<float> samples({rows, py::ssize_t{2}});
  auto out = samples.mutable_unchecked<2>();
  for (py::ssize_t k = 0; k < rows; ++k) {
    out(k, 0) = read.right[static_cast<std::size_t>(k)];
    out(k, 1) = read.left[static_cast<std::size_t>(k)];
  }
  result["samples"] = std::move(samples);
  return result;
}

// A binary32 value as the Python float that holds it exactly.
py::float_ real(float value) { return py::float_(static_cast<double>(value)); }

// One recording of a pair as the report's JSON gives it: "file", "row"
// (None for an average) and, where the report shows sweeps, "stimulus",
// "sweeps" and "rejected".
py::dict recordingDict(const vexlan::report::RecordingArgument& argument, bool sweeps) {
  py::dict recording;
  recording["file"] = text(argument.file);
  recording["row"] = argument.averaged ? py::object(py::none()) : py::int_(argument.row);
  if (sweeps) {
    recording["stimulus"] = text(argument.locator);
    recording["sweeps"] = argument.sweeps;
    recording["rejected"] = argument.rejected;
  }
  return recording;
}

// The results with the keys and values of vexlan-report --json, its
// binary32 numbers as the Python floats of those values and "mean" the double.
py::dict reportDict(const vexlan::report::ReportResults& results) {
  py::list pairs;
  for (const vexlan::report::PairResult& pair : results.pairs) {
    py::dict entry;
    entry["od"] = recordingDict(results.od[pair.od], results.showSweeps);
    entry["os"] = recordingDict(results.os[pair.os], results.showSweeps);
    if (pair.ok) {
      entry["coefficient"] = real(pair.coefficient);
      entry["coefficient_bits"] = vexlan::report::bitsText(pair.coefficient);
      entry["field"] = vexlan::report::consoleField(pair.coefficient);
    } else {
      const Failure& failure = pair.failure;
      py::dict error;
      error["number"] = text(std::string(failure.code().view()));
      error["message"] = text(std::string(failure.message()));
      error["file"] = failure.file.empty() ? py::object(py::none()) : py::object(text(failure.file));
      error["row"] = failure.row > 0 ? py::object(py::int_(failure.row)) : py::object(py::none());
      entry["error"] = std::move(error);
    }
    pairs.append(std::move(entry));
  }
  py::dict result;
  result["frequency"] = real(results.sampleFrequency);
  result["pairs"] = std::move(pairs);
  const vexlan::report::Summary summary = vexlan::report::summarize(results.pairs);
  const bool any = summary.succeeded > 0;
  // The minimum and the maximum are coefficients: binary32 values.
  result["mean"] = any ? py::object(py::float_(summary.mean)) : py::object(py::none());
  result["min"] = any ? py::object(real(static_cast<float>(summary.minimum))) : py::object(py::none());
  result["max"] = any ? py::object(real(static_cast<float>(summary.maximum))) : py::object(py::none());
  return result;
}

// One eye's recordings: 'FILE@STIMULUS' texts (split at the last "@") and
// (file, stimulus) tuples, as vexlan/__init__.py hands them on.
std::vector<vexlan::report::RecordingText> recordingTexts(const char* eye, const py::list& recordings) {
  std::vector<vexlan::report::RecordingText> texts;
  for (const py::handle& recording : recordings) {
    if (py::isinstance<py::str>(recording)) {
      texts.push_back(vexlan::report::splitRecordingText(eye, recording.cast<std::string>()));
    } else {
      const auto pair = recording.cast<py::tuple>();
      texts.push_back({pair[0].cast<std::string>(), stimulusText(pair[1])});
    }
  }
  return texts;
}

// The report's results for these recordings, as a dict of Python values,
// and None; or None and what ended the run (a refused request, a recording
// that cannot be read as asked).  A failed pair is a pair of the dict.
// `jobsName` is the parameter the caller gave the jobs as ("n_jobs").
std::tuple<py::object, std::optional<Failure>> report(const py::list& od, const py::list& os,
                                                      const py::object& frequency,
                                                      const std::tuple<std::string, std::string>& channels,
                                                      const std::optional<std::string>& markers,
                                                      const std::optional<std::int64_t>& markerMask,
                                                      const py::object& reject, const py::object& resample,
                                                      const py::int_& jobs, const std::string& jobsName) {
  vexlan::report::ReportRequest request;
  Failure failure = failureOf([&] {
    request.od = recordingTexts("od", od);
    request.os = recordingTexts("os", os);
    request.reading = readingRequest(frequency, channels, markers, markerMask, reject, resample);
    std::int64_t given = 0;  // beyond 64 bits: refused as 0 is, named as given
    try {
      given = jobs.cast<std::int64_t>();
    } catch (const py::cast_error&) {
    }
    vexlan::report::withName(jobsName + " " + py::repr(jobs).cast<std::string>() + " ",
                             [&] { vexlan::report::checkJobs(given); });
    request.jobs = given;
  });
  if (failure) return {py::none(), failure};
  vexlan::report::ReportResults results;
  {
    py::gil_scoped_release released;
    failure = failureOf([&] { results = vexlan::report::computeReport(request); });
  }
  if (failure) return {py::none(), failure};
  return {reportDict(results), std::nullopt};
}

}  // namespace

PYBIND11_MODULE(_vexlan, module) {
  module.doc() = "The compiled core of vexlan; use the package vexlan, not this module.";
  module.attr("__version__") = VEXLAN_VERSION;
  // Why there is no result; vexlan/__init__.py raises from it ValueError
  // for a refused request, vexlan.RecordingError for a recording that
  // cannot be read as asked, and for any other the vexlan.Fault its number
  // calls for.
  py::class_<Failure>(module, "Failure")
      .def_property_readonly("number", [](const Failure& failure) { return text(std::string(failure.code().view())); })
      .def_property_readonly("message", [](const Failure& failure) { return text(std::string(failure.message())); })
      .def_property_readonly("file", [](const Failure& failure) { return text(failure.file); })
      .def_readonly("row", &Failure::row)
      .def_property_readonly("refused", [](const Failure& failure) { return failure.is(vexlan::ErrorNumber::UsageError); })
      .def_property_readonly("unreadable", [](const Failure& failure) {
        return failure.is(vexlan::ErrorNumber::RecordingUnreadable);
      });
  module.def("_window_sizes", &windowSizes, py::arg("frequency"));
  module.def("_coefficient", &coefficient, py::arg("od_right"), py::arg("od_left"), py::arg("os_right"),
             py::arg("os_left"), py::arg("frequency"));
  module.def("_read_recording", &readRecording, py::arg("path"), py::arg("stimulus"), py::arg("frequency"),
             py::arg("channels"), py::arg("markers"), py::arg("marker_mask"), py::arg("reject"), py::arg("resample"));
  module.def("_report", &report, py::arg("od"), py::arg("os"), py::arg("frequency"), py::arg("channels"),
             py::arg("markers"), py::arg("marker_mask"), py::arg("reject"), py::arg("resample"), py::arg("jobs"),
             py::arg("jobs_name"));
  module.attr("_max_jobs") = vexlan::report::kMaxJobs;
}
