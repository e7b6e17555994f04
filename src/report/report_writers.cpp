// The three report forms: a table for people, CSV and JSON for programs.
//
//   table:  "od.dat  301  os.dat  301   -.68", then mean and range
//   CSV:    od.dat,301,os.dat,301,-0.6800189,0xBF2E15B8," -.68",,,,
//   JSON:   {"od": {"file": "od.dat", "row": 301}, ..., "coefficient": -0.6800189,
//            "coefficient_bits": "0xBF2E15B8", "field": " -.68"}
//
// Every form lists the pairs in the same order, OD-major.  A failed pair
// carries the console's error number and message in place of a coefficient.
// Names and messages: the table in printable ASCII ("m\xc3\xbcller.edf"),
// CSV and JSON in UTF-8, a text that is not UTF-8 taken as Latin-1; JSON
// writes a format character as its escape ("abc\u202edef.dat").
#include <algorithm>
#include <string>

#include "report/report.h"
#include "report/writers.h"
#include "support/utf8_text.h"
#include "textio/textio.h"

#ifdef VEXLAN_REPORT_JSON
#include <nlohmann/json.hpp>
#endif

namespace vexlan::report {
namespace {

std::string padRight(std::string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}
std::string padLeft(std::string text, std::size_t width) {
  if (text.size() < width) text.insert(0, width - text.size(), ' ');
  return text;
}

// RFC 4180: a field holding a comma, a quote, a line end or an edge blank
// is quoted, its quotes doubled.  Hand-written: four rules, no library in
// the distribution for it.  The file is UTF-8: a text that is not is taken
// as Latin-1; control and format characters stay as they are (CSV is data:
// the cell holds the name's own text), inside the quotes where they end a
// line.
std::string csvField(std::string_view bytes) {
  const std::string text = utf8Text(bytes);
  const bool quote = text.find_first_of(",\"\r\n") != std::string::npos ||
                     (!text.empty() && (text.front() == ' ' || text.back() == ' '));
  if (!quote) return text;
  std::string field = "\"";
  for (char c : text) {
    if (c == '"') field += '"';
    field += c;
  }
  return field + "\"";
}

// The stimulus column: the row a single sweep resolved to, or the stimulus
// as typed for an average.
std::string stimulusText(const RecordingArgument& argument) {
  return argument.averaged ? shownText(argument.locator) : std::to_string(argument.row);
}

// Below the table: each recording with its counts of sweeps.
std::string sweepsBlock(const ReportResults& results) {
  std::size_t width = 9;  // "recording"
  for (const auto* eye : {&results.od, &results.os})
    for (const RecordingArgument& argument : *eye) width = std::max(width, shownText(argument.text).size());
  std::string out = "\n" + padRight("recording", width + 6) + "  averaged  rejected\n";
  for (const auto* eye : {&results.od, &results.os}) {
    for (std::size_t i = 0; i < eye->size(); ++i) {
      const RecordingArgument& argument = (*eye)[i];
      out += padRight((eye == &results.od ? "OD " : "OS ") + std::to_string(i + 1), 4) + "  " +
             padRight(shownText(argument.text), width) + "  " + padLeft(std::to_string(argument.sweeps), 8) + "  " +
             padLeft(std::to_string(argument.rejected), 8) + "\n";
    }
  }
  return out;
}

}  // namespace

std::string consoleField(float coefficient) {
  return std::string(formatFixed(coefficient, 5, 2).view());
}

Summary summarize(const std::vector<PairResult>& pairs) {
  Summary summary;
  double sum = 0.0;
  for (const PairResult& pair : pairs) {
    if (!pair.ok) continue;
    const double value = pair.coefficient;
    if (summary.succeeded == 0) {
      summary.minimum = summary.maximum = value;
    } else {
      summary.minimum = std::min(summary.minimum, value);
      summary.maximum = std::max(summary.maximum, value);
    }
    sum += value;
    ++summary.succeeded;
  }
  if (summary.succeeded > 0) summary.mean = sum / static_cast<double>(summary.succeeded);
  return summary;
}

std::string asItStands(std::string_view text) { return std::string(text); }

std::string failureText(const Failure& failure, std::string (*shown)(std::string_view)) {
  std::string text = "error " + std::string(failure.code().view()) + ": " + shown(failure.message());
  if (!failure.file.empty()) {
    text += " (" + shown(failure.file);
    if (failure.row > 0) text += ", row " + std::to_string(failure.row);
    text += ")";
  }
  return text;
}

std::string shownText(std::string_view text) {
  static constexpr char kHexDigits[] = "0123456789abcdef";
  std::string shown;
  shown.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte < 0x7f) {
      shown += c;
    } else if (c == '\n') {
      shown += "\\n";
    } else if (c == '\t') {
      shown += "\\t";
    } else if (c == '\r') {
      shown += "\\r";
    } else {
      ((shown += "\\x") += kHexDigits[byte >> 4]) += kHexDigits[byte & 0xf];
    }
  }
  return shown;
}

std::string writeTable(const ReportResults& results) {
  std::size_t odWidth = 7, osWidth = 7;  // "OD file"
  for (const RecordingArgument& od : results.od) odWidth = std::max(odWidth, shownText(od.file).size());
  for (const RecordingArgument& os : results.os) osWidth = std::max(osWidth, shownText(os.file).size());
  // "2147483647"; with sweeps shown "OD stimulus" or the longest stimulus.
  std::size_t odRowWidth = results.showSweeps ? 11 : 10, osRowWidth = odRowWidth;
  for (const RecordingArgument& od : results.od) odRowWidth = std::max(odRowWidth, stimulusText(od).size());
  for (const RecordingArgument& os : results.os) osRowWidth = std::max(osRowWidth, stimulusText(os).size());
  constexpr std::size_t kFieldColumn = 11;    // "coefficient"

  std::string out = "sample frequency " + shortestFloatText(results.sampleFrequency) + " Hz: " +
                    std::to_string(results.windowSamples) + " samples from the stimulus, trailing mean over " +
                    std::to_string(results.averagingSamples) + " samples\n\n";
  const bool sweeps = results.showSweeps;
  out += padRight("OD file", odWidth) + "  " + padLeft(sweeps ? "OD stimulus" : "OD row", odRowWidth) + "  " +
         padRight("OS file", osWidth) + "  " + padLeft(sweeps ? "OS stimulus" : "OS row", osRowWidth) +
         "  coefficient\n";
  for (const PairResult& pair : results.pairs) {
    const RecordingArgument& od = results.od[pair.od];
    const RecordingArgument& os = results.os[pair.os];
    out += padRight(shownText(od.file), odWidth) + "  " + padLeft(stimulusText(od), odRowWidth) + "  " +
           padRight(shownText(os.file), osWidth) + "  " + padLeft(stimulusText(os), osRowWidth) + "  ";
    out += pair.ok ? padLeft(consoleField(pair.coefficient), kFieldColumn) : failureText(pair.failure, shownText);
    out += "\n";
  }
  const Summary summary = summarize(results.pairs);
  out += "\n";
  if (summary.succeeded == 0) {
    out += "mean   none: no pair succeeded\n";
  } else {
    out += "mean   " + formatSummaryField(summary.mean) + "  over " + std::to_string(summary.succeeded) + " of " +
           std::to_string(results.pairs.size()) + (results.pairs.size() == 1 ? " pair" : " pairs") + "\n";
    out += "range  " + consoleField(static_cast<float>(summary.minimum)) + " to " +
           consoleField(static_cast<float>(summary.maximum)) + "\n";
  }
  if (sweeps) out += sweepsBlock(results);
  return out;
}

std::string writeCsv(const ReportResults& results) {
  // With sweeps the columns of every report stay where they are and the
  // stimulus and counts of each recording follow; an average has no row.
  const bool sweeps = results.showSweeps;
  std::string out =
      "od_file,od_row,os_file,os_row,coefficient,coefficient_bits,field,"
      "error_number,error_message,error_file,error_row";
  out += sweeps ? ",od_stimulus,od_sweeps,od_rejected,os_stimulus,os_sweeps,os_rejected\n" : "\n";
  const auto row = [](const RecordingArgument& argument) {
    return argument.averaged ? std::string() : std::to_string(argument.row);
  };
  const auto counts = [](const RecordingArgument& argument) {
    return "," + csvField(argument.locator) + "," + std::to_string(argument.sweeps) + "," +
           std::to_string(argument.rejected);
  };
  for (const PairResult& pair : results.pairs) {
    const RecordingArgument& od = results.od[pair.od];
    const RecordingArgument& os = results.os[pair.os];
    out += csvField(od.file) + "," + row(od) + "," + csvField(os.file) + "," + row(os) + ",";
    if (pair.ok) {
      out += shortestFloatText(pair.coefficient) + "," + bitsText(pair.coefficient) + "," +
             csvField(consoleField(pair.coefficient)) + ",,,,";
    } else {
      out += ",,," + csvField(pair.failure.code().view()) + "," + csvField(pair.failure.message()) + "," +
             csvField(pair.failure.file) + "," + (pair.failure.row > 0 ? std::to_string(pair.failure.row) : "");
    }
    if (sweeps) out += counts(od) + counts(os);
    out += "\n";
  }
  return out;
}

#ifdef VEXLAN_REPORT_JSON
namespace {

// A JSON string by the library's rules (control characters as \u00XX), of
// the text as UTF-8: a text that is not is taken as Latin-1.  A format
// character (U+202E, U+200B, U+FEFF, ...) is written as its escape, one
// above U+FFFF as its two surrogates: a reader gets the same text, and
// the file seen in an editor or a terminal cannot be turned around or hide
// anything.  No JSON syntax is a format character, so the library's output
// is escaped whole.
std::string jsonString(std::string_view text) {
  static constexpr char kHexDigits[] = "0123456789abcdef";
  const std::string dumped =
      nlohmann::json(utf8Text(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  std::string out;
  const auto escape = [&out](char32_t unit) {
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4) out += kHexDigits[(unit >> shift) & 0xFu];
  };
  for (std::size_t i = 0; i < dumped.size();) {
    char32_t code = 0;
    const std::size_t length = utf8SequenceAt(dumped, i, code);
    if (!isFormatCharacter(code)) {
      out.append(dumped, i, length);
    } else if (code <= 0xFFFF) {
      escape(code);
    } else {
      escape(0xD800 + ((code - 0x10000) >> 10));
      escape(0xDC00 + ((code - 0x10000) & 0x3FFu));
    }
    i += length;
  }
  return out;
}

// With sweeps each recording also gives its stimulus as typed and its counts;
// an average has no row.
std::string jsonRecording(const RecordingArgument& argument, bool sweeps) {
  std::string out = "{\"file\": " + jsonString(argument.file) +
                    ", \"row\": " + (argument.averaged ? std::string("null") : std::to_string(argument.row));
  if (sweeps)
    out += ", \"stimulus\": " + jsonString(argument.locator) + ", \"sweeps\": " + std::to_string(argument.sweeps) +
           ", \"rejected\": " + std::to_string(argument.rejected);
  return out + "}";
}

}  // namespace

// The document is put together here rather than by the library because the
// coefficient must appear as exactly its shortest binary32 text, which the
// library's own number output (shortest binary64 text) would not give;
// every string goes through the library.
std::string writeJson(const ReportResults& results) {
  std::string out = "{\n  \"frequency\": " + shortestFloatText(results.sampleFrequency) + ",\n  \"pairs\": [";
  bool first = true;
  for (const PairResult& pair : results.pairs) {
    out += first ? "\n    " : ",\n    ";
    first = false;
    out += "{\"od\": " + jsonRecording(results.od[pair.od], results.showSweeps) +
           ", \"os\": " + jsonRecording(results.os[pair.os], results.showSweeps);
    if (pair.ok) {
      out += ", \"coefficient\": " + shortestFloatText(pair.coefficient) +
             ", \"coefficient_bits\": " + jsonString(bitsText(pair.coefficient)) +
             ", \"field\": " + jsonString(consoleField(pair.coefficient)) + "}";
    } else {
      const Failure& failure = pair.failure;
      out += ", \"error\": {\"number\": " + jsonString(failure.code().view()) + ", \"message\": " +
             jsonString(failure.message()) +
             ", \"file\": " + (failure.file.empty() ? std::string("null") : jsonString(failure.file)) +
             ", \"row\": " + (failure.row > 0 ? std::to_string(failure.row) : std::string("null")) + "}}";
    }
  }
  out += first ? "],\n" : "\n  ],\n";
  const Summary summary = summarize(results.pairs);
  if (summary.succeeded == 0) {
    out += "  \"mean\": null,\n  \"min\": null,\n  \"max\": null\n}\n";
  } else {
    // The minimum and the maximum are coefficients: their binary32 text.
    out += "  \"mean\": " + shortestDoubleText(summary.mean) + ",\n  \"min\": " +
           shortestFloatText(static_cast<float>(summary.minimum)) + ",\n  \"max\": " +
           shortestFloatText(static_cast<float>(summary.maximum)) + "\n}\n";
  }
  return out;
}
#else
std::string writeJson(const ReportResults&) { return {}; }
#endif

}  // namespace vexlan::report
