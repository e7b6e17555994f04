// Page 1 of the report: whose recordings these are, how they were analysed,
// the coefficients, and every failure; continued on the next pages when a
// large report needs them.
//
//   VEXLAN report                               vexlan-report 1.1.0
//   Patient       code MCH-0234567, name Haagse Harry, sex female, ...
//   Recording     started 02-MAR-2002 14.05.00, equipment, technician
//   Analysis      1000 Hz, 300 samples, trailing mean over 60
//   Coefficients  mean -.68 over 4 of 4 pairs, range -.93 to .52
//   Recordings    OD 1 = od1.edf, row 301 (the full names)
//   OD × OS       the matrix, ten OS columns to a block
//   Failed pairs  OD 1 × OS 2: error F6501: end of file encountered (...)
//
// Only what the files or the command line say is shown: a field the header
// leaves unknown is left out.
#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "pages/pages_internal.h"
#include "textio/textio.h"

namespace vexlan::report {
namespace {

constexpr double kLineHeight = kBodySize * kLineSpacing;
constexpr double kLabelWidth = 34.0;  // the label column of the summary's rows
constexpr double kSectionGap = 3.5;   // above each section's heading
constexpr double kTitleBaseline = kContentTop + kTitleSize;
// The matrix: a row label column, then OS columns of one width.
constexpr double kRowLabelWidth = 18.0;
constexpr double kCellWidth = 16.0;
constexpr double kCellHeight = 5.5;
constexpr std::size_t kColumnsPerBlock = static_cast<std::size_t>((kContentWidth - kRowLabelWidth) / kCellWidth);

constexpr const char* kLabelColour = "#555555";
constexpr const char* kRuleColour = "#999999";
constexpr const char* kFailedColour = "#b03a2e";

using Rows = std::vector<std::pair<std::string, std::string>>;

// The pages as they fill, one line after the other.
class Flow {
 public:
  Flow(std::vector<PageDrawing>& pages, Outline& outline) : pages_(pages), outline_(outline) { newPage(); }
  void newPage() {
    pages_.emplace_back();
    y_ = kContentTop;
  }
  // Room for `height` below the current line, else a new page.
  void need(double height) {
    if (y_ + height > kContentBottom) newPage();
  }
  PageDrawing& page() { return pages_.back(); }
  double y() const { return y_; }
  void advance(double height) { y_ += height; }
  // A bookmark to the current page, `top` mm from its top.
  void mark(std::string title, double top, int level) {
    outline_.push_back({std::move(title), pages_.size() - 1, top, level});
  }

 private:
  std::vector<PageDrawing>& pages_;
  Outline& outline_;
  double y_ = kContentTop;
};

void heading(Flow& flow, const std::string& text) {
  flow.need(kSectionGap + kHeadingSize * kLineSpacing + kLineHeight);  // never alone at a page's foot
  flow.advance(kSectionGap + kHeadingSize);
  flow.mark(text, flow.y() - kHeadingSize - 1.0, 1);
  flow.page() += textElement(kContentLeft, flow.y(), text, {kHeadingSize, true});
  flow.advance(kHeadingSize * (kLineSpacing - 1.0));
}

// A label and its value, the value broken into lines of the room beside it.
void row(Flow& flow, const std::string& label, const std::string& value) {
  const std::vector<std::string> lines = wrapText(value, kBodySize, kContentWidth - kLabelWidth);
  for (std::size_t k = 0; k < lines.size(); ++k) {
    flow.need(kLineHeight);
    flow.advance(kLineHeight);
    if (k == 0)
      flow.page() += textElement(kContentLeft, flow.y(), middleEllipsis(label, kBodySize, kLabelWidth - 2.0),
                                 {kBodySize, false, "start", kLabelColour});
    flow.page() += textElement(kContentLeft + kLabelWidth, flow.y(), lines[k], {kBodySize});
  }
}

void rows(Flow& flow, const Rows& list) {
  for (const auto& [label, value] : list) row(flow, label, value);
}

// A field from a header or the command line, as the pages show a name;
// left out when empty.
void add(Rows& list, const char* label, const std::string& value) {
  if (!value.empty()) list.emplace_back(label, pageName(value));
}

// The console's field without its padding: "-.68", ".52", "1.00".
std::string field(float value) {
  const std::string text(formatFixed(value, 5, 2).view());
  return text.substr(text.find_first_not_of(' '));
}

// Identification -----------------------------------------------------------

// Each EDF/BDF file once, in the order the command line names them.
std::vector<const RecordingArgument*> identifiedFiles(const ReportResults& results) {
  std::vector<const RecordingArgument*> files;
  for (const auto* eye : {&results.od, &results.os})
    for (const RecordingArgument& argument : *eye) {
      if (!argument.identity.present) continue;
      const bool seen = std::any_of(files.begin(), files.end(),
                                    [&](const RecordingArgument* other) { return other->file == argument.file; });
      if (!seen) files.push_back(&argument);
    }
  return files;
}

Rows patientRows(const HeaderIdentity& identity) {
  Rows list;
  if (!identity.plus) {
    add(list, "patient", identity.patientText);
    return list;
  }
  const std::string sex = identity.sex == "F" ? "female" : identity.sex == "M" ? "male" : identity.sex;
  add(list, "name", identity.patientName);
  add(list, "patient code", identity.patientCode);
  add(list, "sex", sex);
  add(list, "birthdate", identity.birthdate);
  add(list, "more", identity.patientAdditional);
  return list;
}

Rows recordingRows(const HeaderIdentity& identity) {
  Rows list;
  if (!identity.plus) add(list, "recording", identity.recordingText);
  const std::string started = identity.startDate + (identity.startTime.empty() ? "" : " " + identity.startTime);
  add(list, "started", started == " " ? std::string() : started);
  if (identity.plus) {
    add(list, "equipment", identity.equipment);
    add(list, "technician", identity.technician);
    add(list, "admin code", identity.admincode);
    add(list, "more", identity.recordingAdditional);
  }
  return list;
}

// One block of rows when every file says the same, else one per file.
void identificationSection(Flow& flow, const std::vector<const RecordingArgument*>& files,
                           Rows (*rowsOf)(const HeaderIdentity&), const char* none) {
  std::vector<Rows> perFile;
  for (const RecordingArgument* file : files) perFile.push_back(rowsOf(file->identity));
  const bool same = std::all_of(perFile.begin(), perFile.end(), [&](const Rows& r) { return r == perFile.front(); });
  if (perFile.empty() || (same && perFile.front().empty())) {
    row(flow, "", none);
  } else if (same) {
    rows(flow, perFile.front());
  } else {
    if (rowsOf == patientRows)
      row(flow, "", "the files' headers name the patient differently: check that the recordings belong together");
    static const Rows kNothingNamed{{"", "nothing named in its header"}};
    for (std::size_t k = 0; k < files.size(); ++k) {
      row(flow, "file", pageName(files[k]->file));
      rows(flow, perFile[k].empty() ? kNothingNamed : perFile[k]);
    }
  }
}

// The patient in a few words for every page's foot: --patient, or the name
// and code every file agrees on; nothing where they differ or say nothing.
std::string patientInBrief(const ReportResults& results, const PlotRequest& request) {
  if (request.patient) return pageName(*request.patient);
  const std::vector<const RecordingArgument*> files = identifiedFiles(results);
  std::string brief;
  for (const RecordingArgument* file : files) {
    const HeaderIdentity& identity = file->identity;
    std::string text = pageName(identity.plus ? identity.patientName : identity.patientText);
    if (identity.plus && !identity.patientCode.empty())
      text += (text.empty() ? "" : ", ") + pageName(identity.patientCode);
    if (file != files.front() && text != brief) return {};
    brief = text;
  }
  return brief;
}

void identification(Flow& flow, const ReportResults& results, const PlotRequest& request) {
  const std::vector<const RecordingArgument*> files = identifiedFiles(results);
  heading(flow, "Patient");
  if (request.patient)
    row(flow, "patient", pageName(*request.patient));
  else
    identificationSection(flow, files, patientRows, "the recordings name no patient");
  heading(flow, "Recording");
  if (request.recorded)
    row(flow, "recorded", pageName(*request.recorded));
  else
    identificationSection(flow, files, recordingRows, "the recordings carry no date, equipment or technician");
}

// Analysis and coefficients ---------------------------------------------------

std::string milliseconds(double samples, float frequency) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4g ms", samples * 1000.0 / static_cast<double>(frequency));
  return text;
}

void analysis(Flow& flow, const ReportResults& results) {
  heading(flow, "Analysis");
  const std::string n = std::to_string(results.windowSamples), m = std::to_string(results.averagingSamples);
  rows(flow, {{"sample frequency", shortestFloatText(results.sampleFrequency) + " Hz"},
              {"window", n + " samples (" + milliseconds(results.windowSamples, results.sampleFrequency) +
                             ") from the stimulus row"},
              {"trailing mean", "over " + m + " samples (" +
                                    milliseconds(results.averagingSamples, results.sampleFrequency) +
                                    "); the analysis starts at sample M = " + m}});
  const Summary summary = summarize(results.pairs);
  heading(flow, "Coefficients");
  const std::string pairs = std::to_string(results.pairs.size()) + (results.pairs.size() == 1 ? " pair" : " pairs");
  const std::size_t failed = results.pairs.size() - summary.succeeded;
  row(flow, "pairs", pairs + ": " + std::to_string(summary.succeeded) + " computed" +
                         (failed > 0 ? ", " + std::to_string(failed) + " failed" : std::string()));
  if (summary.succeeded == 0) {
    row(flow, "mean", "none: no pair succeeded");
    return;
  }
  const std::string mean = formatSummaryField(summary.mean);
  row(flow, "mean", mean.substr(mean.find_first_not_of(' ')) + " over " + std::to_string(summary.succeeded) + " of " +
                        pairs);
  row(flow, "range", field(static_cast<float>(summary.minimum)) + " to " + field(static_cast<float>(summary.maximum)));
}

void recordingList(Flow& flow, const ReportResults& results) {
  heading(flow, "Recordings");
  for (const auto& [eye, arguments] : {std::pair{"OD ", &results.od}, std::pair{"OS ", &results.os}})
    for (std::size_t i = 0; i < arguments->size(); ++i)
      row(flow, eye + std::to_string(i + 1), recordingCaption((*arguments)[i]));
}

// The matrix ------------------------------------------------------------------

void cellText(Flow& flow, double centre, const std::string& text, bool bold, const char* colour) {
  flow.page() += textElement(centre, flow.y(), text, {kBodySize, bold, "middle", colour});
}

void columnHeads(Flow& flow, std::size_t first, std::size_t last) {
  flow.advance(kCellHeight);
  flow.page() += textElement(kContentLeft, flow.y(), "OD \\ OS", {kBodySize, true, "start", kLabelColour});
  for (std::size_t j = first; j < last; ++j)
    cellText(flow, kContentLeft + kRowLabelWidth + kCellWidth * (static_cast<double>(j - first) + 0.5),
             "OS " + std::to_string(j + 1), true, "#1a1a1a");
  const double rule = flow.y() + 1.6;
  flow.page() += "<line x1=\"" + mm(kContentLeft) + "\" y1=\"" + mm(rule) + "\" x2=\"" +
                 mm(kContentLeft + kRowLabelWidth + kCellWidth * static_cast<double>(last - first)) + "\" y2=\"" +
                 mm(rule) + "\" stroke=\"" + kRuleColour + "\" stroke-width=\"0.2\"/>\n";
}

// OS columns first..last-1, every OD row; the heads again on a new page.
void matrixBlock(Flow& flow, const ReportResults& results, std::size_t first, std::size_t last) {
  flow.need(kCellHeight * 3);
  flow.advance(kCellHeight * 0.5);
  columnHeads(flow, first, last);
  const std::size_t columns = results.os.size();
  for (std::size_t i = 0; i < results.od.size(); ++i) {
    if (flow.y() + kCellHeight > kContentBottom) {
      flow.newPage();
      columnHeads(flow, first, last);
    }
    flow.advance(kCellHeight);
    flow.page() += textElement(kContentLeft, flow.y(), "OD " + std::to_string(i + 1), {kBodySize, true});
    for (std::size_t j = first; j < last; ++j) {
      const PairResult& pair = results.pairs[i * columns + j];
      const double centre = kContentLeft + kRowLabelWidth + kCellWidth * (static_cast<double>(j - first) + 0.5);
      if (pair.ok)
        cellText(flow, centre, field(pair.coefficient), false, "#1a1a1a");
      else
        cellText(flow, centre, std::string(pair.failure.code().view()), false, kFailedColour);
    }
  }
}

void matrix(Flow& flow, const ReportResults& results) {
  heading(flow, "OD × OS coefficients");
  row(flow, "", "each cell the pair's coefficient as vexlan shows it, or the error number of a failed pair");
  for (std::size_t first = 0; first < results.os.size(); first += kColumnsPerBlock)
    matrixBlock(flow, results, first, std::min(results.os.size(), first + kColumnsPerBlock));
}

void failures(Flow& flow, const ReportResults& results) {
  const bool any = std::any_of(results.pairs.begin(), results.pairs.end(), [](const PairResult& p) { return !p.ok; });
  if (!any) return;
  heading(flow, "Failed pairs");
  for (const PairResult& pair : results.pairs)
    if (!pair.ok)
      row(flow, "OD " + std::to_string(pair.od + 1) + " × OS " + std::to_string(pair.os + 1),
          failureText(pair.failure, pageName));
}

void waveformRule(Flow& flow, const ReportResults& results, const PlotRequest& request) {
  heading(flow, "Waveforms");
  std::string text = "the pages after this summary show every recording's difference, trailing mean and "
                     "detrended signal, on one value scale, and ";
  const std::size_t pairs = results.pairs.size();
  if (request.allProducts || pairs <= kDrawnProductPairs)
    text += "the product signal of every pair, on one value scale of their own";
  else
    text += "the product signals of pairs 1 to " + std::to_string(kDrawnProductPairs) + " of " +
            std::to_string(pairs) + " (the first in the order OD 1 × OS 1, OD 1 × OS 2, ...; " +
            "--all-products draws every pair)";
  row(flow, "", text);
}

void titleBlock(Flow& flow, const PlotRequest& request) {
  flow.page() += textElement(kContentLeft, kTitleBaseline, "VEXLAN report", {kTitleSize, true});
  flow.page() += textElement(kContentRight, kTitleBaseline, "vexlan-report " + request.version,
                             {kBodySize, false, "end", kLabelColour});
  const double rule = kTitleBaseline + 2.5;
  flow.page() += "<line x1=\"" + mm(kContentLeft) + "\" y1=\"" + mm(rule) + "\" x2=\"" + mm(kContentRight) +
                 "\" y2=\"" + mm(rule) + "\" stroke=\"" + kRuleColour + "\" stroke-width=\"0.3\"/>\n";
  flow.advance(rule - kContentTop);
}

}  // namespace

std::string pageFootNote(const ReportResults& results, const PlotRequest& request) {
  return patientInBrief(results, request);
}

void drawSummaryPages(const ReportResults& results, const PlotRequest& request, std::vector<PageDrawing>& pages,
                      Outline& outline) {
  Flow flow(pages, outline);
  flow.mark("Summary", 0.0, 0);
  titleBlock(flow, request);
  identification(flow, results, request);
  analysis(flow, results);
  recordingList(flow, results);
  matrix(flow, results);
  failures(flow, results);
  waveformRule(flow, results, request);
}

}  // namespace vexlan::report
