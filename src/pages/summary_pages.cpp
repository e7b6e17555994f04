// Page 1 of the report, a clinical summary: whose recordings these are,
// how they were read and analysed, the coefficients with their matrix, and
// room for the reviewer; continued on the next pages when a large report
// needs them.
//
//   VEXLAN report                               vexlan-report 1.1.0
//   [Patient mismatch: identified.edf: Haagse Harry; partial.edf: Anna Jansen]
//   Patient       name Haagse Harry, patient code MCH-0234567, sex female, ...
//   Recordings    OD 1  od1.edf  02-MAR-2002 14.05.00  flash, row 259  3  0  O4, O3  256 Hz
//   Analysis      256 Hz, window, trailing mean, resampling, --reject, channels, markers
//   Coefficients  mean -.68 over 4 of 4 pairs, range; how to read them; the OD x OS matrix whole
//   Failed pairs  OD 1 × OS 2: error F6501: end of file encountered (...)
//   Review        notes, the reviewer's signature and the date
//
// Only what the files or the command line say is shown: a field the header
// leaves unknown is left out.
#include <algorithm>
#include <array>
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
constexpr const char* kNoticeFill = "#fbeae8";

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

// The patient a header names, as its bytes: the EDF+ name and code, or a
// plain header's text; empty when it names nobody.
struct NamedPatient {
  std::string who;                 // "Haagse Harry, MCH-0234567"
  std::string name, code;          // what --patient is compared with
  std::vector<std::string> files;  // every file naming this one
  const HeaderIdentity* identity = nullptr;
};

// The patients the headers name, each once, in the order of the files; and
// whether they and --patient disagree.  --patient agrees with a header that
// it contains the name or the code of (ignoring ASCII case), so that
// "Jan de Vries, 12-MAY-1960" agrees with a header naming "Jan de Vries".
struct PatientCheck {
  std::vector<NamedPatient> named;
  bool mismatch = false;
};

PatientCheck checkPatients(const ReportResults& results, const PlotRequest& request) {
  PatientCheck check;
  for (const RecordingArgument* file : identifiedFiles(results)) {
    const HeaderIdentity& identity = file->identity;
    NamedPatient patient;
    patient.name = identity.plus ? identity.patientName : identity.patientText;
    patient.code = identity.plus ? identity.patientCode : std::string();
    patient.who = patient.name + (!patient.name.empty() && !patient.code.empty() ? ", " : "") + patient.code;
    if (patient.who.empty()) continue;
    const auto same = std::find_if(check.named.begin(), check.named.end(),
                                   [&](const NamedPatient& other) { return other.who == patient.who; });
    if (same != check.named.end()) {
      same->files.push_back(file->file);
      continue;
    }
    patient.files.push_back(file->file);
    patient.identity = &identity;
    check.named.push_back(std::move(patient));
  }
  const auto agrees = [&](const NamedPatient& patient) {
    const std::string given = lowered(*request.patient);
    return (!patient.name.empty() && given.find(lowered(patient.name)) != std::string::npos) ||
           (!patient.code.empty() && given.find(lowered(patient.code)) != std::string::npos);
  };
  check.mismatch = check.named.size() > 1 ||
                   (request.patient && !std::all_of(check.named.begin(), check.named.end(), agrees));
  return check;
}

std::string joined(const std::vector<std::string>& parts, const char* between, std::string (*each)(std::string_view)) {
  std::string out;
  for (const std::string& part : parts) out += (out.empty() ? "" : between) + each(part);
  return out;
}

// "identified.edf: Haagse Harry, MCH-0234567", one for each patient found.
std::vector<std::string> mismatchNames(const PatientCheck& check, const PlotRequest& request,
                                       std::string (*each)(std::string_view)) {
  std::vector<std::string> lines;
  for (const NamedPatient& patient : check.named) lines.push_back(joined(patient.files, ", ", each) + ": " + each(patient.who));
  if (request.patient) lines.push_back("--patient: " + each(*request.patient));
  return lines;
}

constexpr double kNoticePadding = 2.0;

// A notice framed in the warning colour, its first line bold.
void notice(Flow& flow, const std::string& title, const std::vector<std::string>& lines) {
  std::vector<std::pair<std::string, bool>> drawn;
  for (const std::string& line : wrapText(title, kBodySize, kContentWidth - 2 * kNoticePadding, true))
    drawn.emplace_back(line, true);
  for (const std::string& text : lines)
    for (const std::string& line : wrapText(text, kBodySize, kContentWidth - 2 * kNoticePadding - 4.0))
      drawn.emplace_back(line, false);
  const double height = static_cast<double>(drawn.size()) * kLineHeight + 2 * kNoticePadding;
  flow.advance(kSectionGap);
  flow.need(height);
  flow.mark(title.substr(0, title.find(':')), flow.y() - 1.0, 1);
  flow.page() += "<rect x=\"" + mm(kContentLeft) + "\" y=\"" + mm(flow.y()) + "\" width=\"" + mm(kContentWidth) +
                 "\" height=\"" + mm(height) + "\" fill=\"" + kNoticeFill + "\" stroke=\"" + kFailedColour +
                 "\" stroke-width=\"0.5\"/>\n";
  flow.advance(kNoticePadding - (kLineHeight - kBodySize) / 2);
  for (const auto& [line, bold] : drawn) {
    flow.advance(kLineHeight);
    flow.page() += textElement(kContentLeft + kNoticePadding + (bold ? 0.0 : 4.0), flow.y(), line,
                               {kBodySize, bold, "start", bold ? kFailedColour : "#1a1a1a"});
  }
  flow.advance(kNoticePadding + (kLineHeight - kBodySize) / 2);
}

constexpr const char* kMismatchTitle =
    "Patient mismatch: check that every recording is this patient's before the coefficients are read";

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

// A recording field as every file gives it, each different value once.
void addEach(Rows& list, const char* label, const std::vector<const RecordingArgument*>& files,
             std::string HeaderIdentity::*member, bool plus) {
  std::vector<std::string> values;
  for (const RecordingArgument* file : files) {
    const std::string& value = file->identity.*member;
    if (file->identity.plus == plus && !value.empty() &&
        std::find(values.begin(), values.end(), value) == values.end())
      values.push_back(value);
  }
  if (!values.empty()) list.emplace_back(label, joined(values, "; ", pageName));
}

void identification(Flow& flow, const ReportResults& results, const PlotRequest& request,
                    const PatientCheck& check) {
  if (check.mismatch) notice(flow, kMismatchTitle, mismatchNames(check, request, pageName));
  heading(flow, "Patient");
  if (request.patient)
    row(flow, "patient", pageName(*request.patient));
  else if (check.named.size() > 1)
    row(flow, "patient", "the headers name different patients: see the notice above");
  else if (check.named.empty())
    row(flow, "", "the recordings name no patient");
  else
    rows(flow, patientRows(*check.named.front().identity));
  // The recording's own fields; each file's start is in the table below.
  Rows recording;
  if (request.recorded) {
    recording.emplace_back("recorded", pageName(*request.recorded));
  } else {
    const std::vector<const RecordingArgument*> files = identifiedFiles(results);
    addEach(recording, "recording", files, &HeaderIdentity::recordingText, false);
    addEach(recording, "equipment", files, &HeaderIdentity::equipment, true);
    addEach(recording, "technician", files, &HeaderIdentity::technician, true);
    addEach(recording, "admin code", files, &HeaderIdentity::admincode, true);
    addEach(recording, "more", files, &HeaderIdentity::recordingAdditional, true);
  }
  rows(flow, recording);
}

// The patient in a few words for every page's foot: --patient, or the one
// patient the headers name; nothing where they differ or say nothing.
std::string patientInBrief(const ReportResults& results, const PlotRequest& request) {
  if (request.patient) return pageName(*request.patient);
  const PatientCheck check = checkPatients(results, request);
  return check.named.size() == 1 ? pageName(check.named.front().who) : std::string();
}

// The recordings' table -----------------------------------------------------

std::string hertz(double rate) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g Hz", rate);
  return text;
}

// The rate a recording came at: its own, or for a text data file read at
// its row, the one the command line gives it.
double ownRate(const RecordingArgument& argument, const ReportResults& results) {
  if (argument.readAhead && argument.readAhead->ownRate > 0.0) return argument.readAhead->ownRate;
  return static_cast<double>(argument.source == RecordingSource::Edf || argument.source == RecordingSource::Table
                                 ? results.sampleFrequency
                                 : results.settings.textFrequency);
}

bool textDataFile(const RecordingArgument& argument) {
  return argument.source == RecordingSource::DataFile || argument.source == RecordingSource::DataFileOnce;
}

// The columns: their heads and widths (mm), set at the small size so that
// an EDF+ start ("02-MAR-2002 14.05.00") fits one line.
struct Column {
  const char* head;
  double width;
};
constexpr std::array<Column, 8> kRecordingColumns = {{{"", 11.0},
                                                      {"file", 44.0},
                                                      {"started", 33.0},
                                                      {"stimulus", 31.0},
                                                      {"sweeps", 14.5},
                                                      {"rejected", 14.0},
                                                      {"channels", 18.5},
                                                      {"rate", 14.0}}};
constexpr double kTableLineHeight = kSmallSize * 1.6;

// One row of the table, each cell broken into lines of its column (a name
// is never shortened on page 1); a row stays on one page.
void tableLine(Flow& flow, const std::array<std::string, kRecordingColumns.size()>& cells, bool head) {
  std::array<std::vector<std::string>, kRecordingColumns.size()> lines;
  std::size_t height = 1;
  for (std::size_t k = 0; k < cells.size(); ++k) {
    lines[k] = wrapText(cells[k], kSmallSize, kRecordingColumns[k].width - 1.5, head || k == 0);
    height = std::max(height, lines[k].size());
  }
  flow.need(kTableLineHeight * static_cast<double>(height));
  double x = kContentLeft;
  for (std::size_t k = 0; k < cells.size(); ++k) {
    for (std::size_t line = 0; line < lines[k].size(); ++line)
      flow.page() += textElement(x, flow.y() + kTableLineHeight * static_cast<double>(line + 1), lines[k][line],
                                 {kSmallSize, head || k == 0, "start", head ? kLabelColour : "#1a1a1a"});
    x += kRecordingColumns[k].width;
  }
  flow.advance(kTableLineHeight * static_cast<double>(height));
}

void recordingTable(Flow& flow, const ReportResults& results) {
  heading(flow, "Recordings");
  std::array<std::string, kRecordingColumns.size()> heads;
  for (std::size_t k = 0; k < heads.size(); ++k) heads[k] = kRecordingColumns[k].head;
  tableLine(flow, heads, true);
  const double rule = flow.y() + 1.2;
  flow.page() += "<line x1=\"" + mm(kContentLeft) + "\" y1=\"" + mm(rule) + "\" x2=\"" + mm(kContentRight) +
                 "\" y2=\"" + mm(rule) + "\" stroke=\"" + kRuleColour + "\" stroke-width=\"0.2\"/>\n";
  const ReadingSettings& settings = results.settings;
  for (const auto& [eye, arguments] : {std::pair{"OD ", &results.od}, std::pair{"OS ", &results.os}})
    for (std::size_t i = 0; i < arguments->size(); ++i) {
      const RecordingArgument& argument = (*arguments)[i];
      const HeaderIdentity& identity = argument.identity;
      const std::string started =
          identity.startDate + (identity.startTime.empty() ? "" : " " + identity.startTime);
      std::string stimulus = pageName(argument.locator);
      if (!argument.averaged && argument.row > 0 && argument.locator != std::to_string(argument.row))
        stimulus += ", row " + std::to_string(argument.row);
      const double rate = ownRate(argument, results);
      tableLine(flow,
                {eye + std::to_string(i + 1), pageName(argument.file), pageName(started), stimulus,
                 std::to_string(argument.sweeps), std::to_string(argument.rejected),
                 textDataFile(argument) ? "columns 1, 2"
                                        : pageName(settings.channels.right) + ", " + pageName(settings.channels.left),
                 rate > 0.0 ? hertz(rate) : std::string()},
                false);
    }
}

// Analysis and coefficients ---------------------------------------------------

std::string milliseconds(double samples, float frequency) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4g ms", samples * 1000.0 / static_cast<double>(frequency));
  return text;
}

// Every setting that can change a coefficient, the defaults said as such.
void analysis(Flow& flow, const ReportResults& results) {
  heading(flow, "Analysis");
  const ReadingSettings& settings = results.settings;
  const std::string frequency = shortestFloatText(results.sampleFrequency) + " Hz";
  const std::string n = std::to_string(results.windowSamples), m = std::to_string(results.averagingSamples);
  Rows list{{"sample frequency", frequency + (settings.resample         ? ", every recording converted to it (--resample)"
                                            : settings.frequencyGiven ? " (--frequency)"
                                                                      : ", the EDF/BDF recordings' own rate")},
            {"window", n + " samples (" + milliseconds(results.windowSamples, results.sampleFrequency) +
                           ") from the stimulus row"},
            {"trailing mean", "over " + m + " samples (" +
                                  milliseconds(results.averagingSamples, results.sampleFrequency) +
                                  "); the analysis starts at sample M = " + m}};
  bool textFiles = false;
  std::vector<std::string> rates;
  for (const auto* eye : {&results.od, &results.os})
    for (const RecordingArgument& argument : *eye) {
      textFiles = textFiles || textDataFile(argument);
      const double rate = ownRate(argument, results);
      if (rate > 0.0 && std::find(rates.begin(), rates.end(), hertz(rate)) == rates.end()) rates.push_back(hertz(rate));
    }
  list.emplace_back("resampling", settings.resample ? "from " + joined(rates, ", ", asItStands) + " to " + frequency
                                                    : "none: every recording at its own rate");
  char reject[32];  // the amplitude's binary32 in full, never in exponent form for the usual ones
  std::snprintf(reject, sizeof reject, "%.9g", static_cast<double>(settings.reject));
  list.emplace_back("rejection", settings.rejecting ? std::string("--reject ") + reject + ": sweeps whose peak-to-peak exceeds " +
                                                          reject + " (the file's unit) are left out"
                                                    : "none: every sweep averaged");
  list.emplace_back("channels", "right " + pageName(settings.channels.right) + ", left " +
                                    pageName(settings.channels.left) +
                                    (textFiles ? "; text data files: right column 1, left column 2" : ""));
  std::string markers = "none: stimuli as rows, annotations and times";
  if (!settings.markers.empty()) {
    markers = "channel or column " + pageName(settings.markers);
    if (settings.markerMask >= 0) {
      char mask[32];
      std::snprintf(mask, sizeof mask, ", mask 0x%llX", static_cast<unsigned long long>(settings.markerMask));
      markers += mask;
    }
  }
  list.emplace_back("markers", markers);
  rows(flow, list);
}

// The matrix and what goes with it, kept on one page where one holds it.
constexpr double kMatrixLeadHeight = kCellHeight * 1.5;  // the gap above a block and its heads
double blockHeight(std::size_t odRows) { return kMatrixLeadHeight + kCellHeight * static_cast<double>(odRows); }

const char* const kReading =
    "A coefficient near +1 means the right-minus-left difference runs the same way for both eyes, near -1 "
    "that it is mirrored between them, near 0 that they bear no consistent relation (see the method "
    "document, docs/method.md, installed as /usr/share/doc/vexlan/method.md).";
const char* const kCellNote = "each cell the pair's coefficient as vexlan shows it, or the error number of a failed pair";

void matrix(Flow& flow, const ReportResults& results);

void coefficients(Flow& flow, const ReportResults& results) {
  const Summary summary = summarize(results.pairs);
  const std::size_t failed = results.pairs.size() - summary.succeeded;
  const std::size_t blocks = (results.os.size() + kColumnsPerBlock - 1) / kColumnsPerBlock;
  const auto lines = [](const char* text) {
    return static_cast<double>(wrapText(text, kBodySize, kContentWidth - kLabelWidth).size()) * kLineHeight;
  };
  const double whole = kSectionGap + kHeadingSize * kLineSpacing * 2 + (failed > 0 ? kLineHeight : 0.0) +
                       lines(kReading) + lines(kCellNote) +
                       static_cast<double>(blocks) * blockHeight(results.od.size());
  if (whole <= kContentBottom - kContentTop) flow.need(whole);
  heading(flow, "Coefficients");
  const std::string pairs = std::to_string(results.pairs.size()) + (results.pairs.size() == 1 ? " pair" : " pairs");
  flow.advance(kHeadingSize * kLineSpacing);
  std::string mean = "mean: none, no pair succeeded";
  if (summary.succeeded > 0) {
    const std::string text = formatSummaryField(summary.mean);
    mean = "mean " + text.substr(text.find_first_not_of(' ')) + " over " + std::to_string(summary.succeeded) +
           " of " + pairs;
    flow.page() += textElement(kContentLeft + kContentWidth / 2, flow.y(),
                               "range " + field(static_cast<float>(summary.minimum)) + " to " +
                                   field(static_cast<float>(summary.maximum)),
                               {kHeadingSize, true});
  }
  flow.page() += textElement(kContentLeft, flow.y(), mean, {kHeadingSize, true});
  if (failed > 0)
    row(flow, "", std::to_string(failed) + " of " + pairs + " failed: their error numbers in the matrix, "
                  "their messages under Failed pairs");
  row(flow, "", kReading);
  matrix(flow, results);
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

// OS columns first..last-1, every OD row, on one page where one holds
// them; a block taller than a page goes on with its heads again.
void matrixBlock(Flow& flow, const ReportResults& results, std::size_t first, std::size_t last) {
  const double whole = blockHeight(results.od.size());
  flow.need(whole <= kContentBottom - kContentTop ? whole : kCellHeight * 3);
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
  row(flow, "OD × OS", kCellNote);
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

// What the waveform pages show, as a row under the recordings' table.
void waveformRule(Flow& flow, const ReportResults& results, const PlotRequest& request) {
  std::string text = "the pages after this summary show every recording's difference, trailing mean and "
                     "detrended signal, on one value scale, and ";
  const std::size_t pairs = results.pairs.size();
  if (request.allProducts || pairs <= kDrawnProductPairs)
    text += "the product signal of every pair, on one value scale of their own";
  else
    text += "the product signals of pairs 1 to " + std::to_string(kDrawnProductPairs) + " of " +
            std::to_string(pairs) + " (the first in the order OD 1 × OS 1, OD 1 × OS 2, ...; " +
            "--all-products draws every pair)";
  row(flow, "waveforms", text);
}

// A framed field for the reviewer's notes, and the lines to sign and date.
constexpr double kNotesHeight = 26.0;
constexpr double kSignatureGap = 11.0;  // from the notes' frame to the signature line

void review(Flow& flow) {
  flow.need(kSectionGap + kHeadingSize * kLineSpacing + kNotesHeight + kSignatureGap + kLineHeight);
  heading(flow, "Review");
  const double top = flow.y() + 1.0;
  flow.page() += "<rect x=\"" + mm(kContentLeft) + "\" y=\"" + mm(top) + "\" width=\"" + mm(kContentWidth) +
                 "\" height=\"" + mm(kNotesHeight) + "\" fill=\"none\" stroke=\"" + kRuleColour +
                 "\" stroke-width=\"0.3\"/>\n";
  flow.page() += textElement(kContentLeft + 1.5, top + 1.5 + kSmallSize, "notes", {kSmallSize, false, "start", kLabelColour});
  const double line = top + kNotesHeight + kSignatureGap;
  const auto signLine = [&](double left, double right, const char* label) {
    flow.page() += "<line x1=\"" + mm(left) + "\" y1=\"" + mm(line) + "\" x2=\"" + mm(right) + "\" y2=\"" +
                   mm(line) + "\" stroke=\"#1a1a1a\" stroke-width=\"0.25\"/>\n";
    flow.page() += textElement(left, line + kSmallSize + 0.8, label, {kSmallSize, false, "start", kLabelColour});
  };
  signLine(kContentLeft, kContentLeft + 110.0, "reviewed by (name and signature)");
  signLine(kContentLeft + 125.0, kContentRight, "date");
  flow.advance(line + kSmallSize + 0.8 - flow.y());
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

std::optional<std::string> patientMismatchLine(const ReportResults& results, const PlotRequest& request) {
  const PatientCheck check = checkPatients(results, request);
  if (!check.mismatch) return std::nullopt;
  return "patient mismatch: " + joined(mismatchNames(check, request, asItStands), "; ", asItStands) +
         "; check that the recordings are one patient's";
}

void drawSummaryPages(const ReportResults& results, const PlotRequest& request, std::vector<PageDrawing>& pages,
                      Outline& outline) {
  Flow flow(pages, outline);
  flow.mark("Summary", 0.0, 0);
  titleBlock(flow, request);
  identification(flow, results, request, checkPatients(results, request));
  recordingTable(flow, results);
  waveformRule(flow, results, request);
  analysis(flow, results);
  coefficients(flow, results);
  failures(flow, results);
  review(flow);
}

}  // namespace vexlan::report
