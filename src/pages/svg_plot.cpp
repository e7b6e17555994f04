// The waveform pages: the signals behind the coefficients.
//
//   2 OD and 2 OS recordings -> two pages of 2 recordings each (a panel of
//   the right and the left channel above one of their difference, trailing
//   mean and detrended signal), one page of 4 pair panels (product)
//   1000 Hz, M = 60 -> the marker at 60 ms: "analysis starts at 60 ms (sample 60)"
//   an EDF recording in mV -> drawn in µV, "right minus left (µV, from mV)"
//   one artefact of 5000 µV among traces of 20 µV -> the scale the 20 µV set,
//   the artefact clipped at the frame, marked and named in the caption
//
// Four panels to a page, each in lanes that never share a line: the title,
// the legend (or the pair's two recordings), the value axis's caption, the
// marker of sample M above the data area, the data area, its time ticks and
// the time axis title.  A recording's two panels stay on one page.  The
// channel panels in one unit share one value axis, the difference panels
// another and the product panels a third, so that they compare by eye.
// Time runs in ms from the stimulus as the analysis counts it: the window
// starts at the stimulus row and sample k ends k / f after it, so that
// sample M, where the analysis starts, lies at the 60 ms point and sample N
// at the window's 300 ms.  Values are drawn in µV where the file names a
// voltage (EDF/BDF's physical dimension, BrainVision), else as they stand,
// in data units.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <limits>
#include <tuple>
#include <string>
#include <vector>

#include "pages/pages_internal.h"
#include "textio/textio.h"

namespace vexlan::report {
namespace {

constexpr int kPanelsPerPage = 4;
constexpr double kPanelHeight = (kContentBottom - kContentTop) / kPanelsPerPage;
// Baselines of the lanes above the data area, from the panel's top.
constexpr double kTitleBaseline = 4.5;
constexpr double kSecondBaseline = 9.5;   // legend, or the pair's recordings
constexpr double kCaptionBaseline = 14.0; // the value axis's caption
constexpr double kMarkerBaseline = 18.6;  // the label of sample M
constexpr double kDataTop = 21.5;
constexpr double kDataBottom = 52.0;
constexpr double kTimeTickBaseline = kDataBottom + 4.0;
constexpr double kTimeTitleBaseline = kDataBottom + 8.5;
constexpr double kTickLength = 1.2;
constexpr double kTickGap = 1.2;          // between a tick label and the frame
constexpr double kMarkerHeight = 2.0;     // the triangle above the data area
constexpr double kLegendSwatch = 6.0;
constexpr double kLegendGap = 5.0;        // between two legend entries
constexpr int kValueTicks = 4;
// The scale's rule against artefacts: values further from the median than
// this many times the deviation that 90 % of the values stay within are
// clipped.  A waveform's own peaks stay within a few times that deviation
// (a sine's peak at 1.01 times it); a movement or electrode artefact lies tens to
// hundreds of times beyond it.
constexpr double kBulkShare = 0.9;
constexpr double kArtefactFactor = 8.0;
constexpr double kClipMarkSize = 1.4;  // the triangles that mark clipped samples
constexpr int kTimeTicks = 6;

constexpr const char* kRightColour = "#b2182b";
constexpr const char* kLeftColour = "#2166ac";
constexpr const char* kDifferenceColour = "#1f5fa8";
constexpr const char* kMeanColour = "#e07b00";
constexpr const char* kDetrendedColour = "#1a1a1a";
constexpr const char* kProductColour = "#8a1c7c";
constexpr const char* kMarkerColour = "#c0392b";
constexpr const char* kGridColour = "#dddddd";
constexpr const char* kZeroColour = "#999999";
constexpr const char* kFrameColour = "#444444";
constexpr const char* kNoteColour = "#555555";
constexpr const char* kMeanDash = "1.6 0.9";
constexpr const char* kClipColour = "#d35400";

struct Curve {
  const std::vector<float>* values;
  int firstSample;
  const char* colour;
  const char* dash;  // "" for a solid line
  double factor = 1.0;  // to the axis's unit
};

struct LegendEntry {
  std::string text;
  const char* colour;
  const char* dash;
};

// The unit a recording is drawn in: µV where its file names a voltage,
// converted from the file's unit by `factor`, else the values as they
// stand ("data units", or as stored in a unit the pages do not convert).
struct AxisUnit {
  std::string name;     // "µV", "data units", "as stored in %"
  double factor = 1.0;  // the file's values times this are in `name`
  std::string from;     // the file's voltage unit when it is not µV ("mV")
};

// The voltage units an EDF/BDF header names, as a power of ten of µV; the
// micro sign in any of its spellings (U+00B5, U+03BC, Latin-1's 0xB5).
AxisUnit axisUnitOf(const std::string& fileUnit) {
  static constexpr struct {
    const char* text;
    double microvolts;
  } kVoltages[] = {{"uV", 1.0},     {"uv", 1.0}, {"\u00b5V", 1.0}, {"\u03bcV", 1.0}, {"\xb5V", 1.0},
                   {"nV", 1e-3},    {"mV", 1e3}, {"V", 1e6}};
  if (fileUnit.empty()) return {"data units", 1.0, ""};
  for (const auto& voltage : kVoltages)
    if (fileUnit == voltage.text) return {"\u00b5V", voltage.microvolts, voltage.microvolts == 1.0 ? "" : fileUnit};
  return {"as stored in " + pageName(fileUnit), 1.0, ""};
}

AxisUnit unitOf(const RecordingArgument& argument) {
  return axisUnitOf(argument.readAhead ? argument.readAhead->unit : std::string());
}

// The finite values of the series, times `factor`.
void collect(const std::vector<float>& values, double factor, std::vector<double>& into) {
  for (float v : values)
    if (std::isfinite(v)) into.push_back(static_cast<double>(v) * factor);
}

// The range the bulk of the values sets: every value's, unless some lie
// further from the median than kArtefactFactor times the deviation that
// kBulkShare of them stay within; then the range of the others, and those
// are clipped.  Empty (low > high) without values.
std::pair<double, double> bulkRange(std::vector<double> values) {
  if (values.empty()) return {1.0, -1.0};
  const auto [lowest, highest] = std::minmax_element(values.begin(), values.end());
  const double low = *lowest, high = *highest;
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  const double median = *middle;
  std::vector<double> deviations;
  deviations.reserve(values.size());
  for (double v : values) deviations.push_back(std::fabs(v - median));
  const auto bulk = deviations.begin() +
                    static_cast<std::ptrdiff_t>(std::floor(kBulkShare * static_cast<double>(deviations.size() - 1)));
  std::nth_element(deviations.begin(), bulk, deviations.end());
  const double limit = kArtefactFactor * *bulk;
  if (!(limit > 0.0) || (median - low <= limit && high - median <= limit)) return {low, high};
  double inLow = median, inHigh = median;
  for (double v : values)
    if (std::fabs(v - median) <= limit) {
      inLow = std::min(inLow, v);
      inHigh = std::max(inHigh, v);
    }
  return {inLow, inHigh};
}

// What every panel of one kind and unit shares: the value axis and the
// caption's quantity and unit.
struct PanelKind {
  ValueAxis axis;
  std::string quantity, unit;
};

PanelKind panelKind(const std::vector<double>& values, const std::string& quantity, const std::string& unit) {
  PanelKind kind;
  const auto [low, high] = bulkRange(values);
  kind.axis = low <= high ? valueAxis(low, high, kValueTicks) : valueAxis(-1.0, 1.0, kValueTicks);
  kind.quantity = quantity;
  kind.unit = unit;
  return kind;
}

// Samples drawn at the frame's edge: how many and the furthest value.
struct Clipped {
  std::size_t samples = 0;
  double furthest = 0.0;
  bool above = false, below = false;
  void add(double value, bool high) {
    ++samples;
    (high ? above : below) = true;
    if (std::fabs(value) > std::fabs(furthest)) furthest = value;
  }
};

// One panel's geometry and drawing.
class Panel {
 public:
  Panel(PageDrawing& page, double top, double dataLeft, const ReportResults& results)
      : out_(page), top_(top), left_(dataLeft), results_(results) {}

  double lastTime() const { return timeOf(results_.windowSamples); }
  // Sample k of the window (k from 1, the stimulus row first) ends k / f
  // after the stimulus: M samples make the analysis's 60 ms.
  double timeOf(int sample) const { return sample * 1000.0 / static_cast<double>(results_.sampleFrequency); }

  void title(const std::string& text) {
    out_ += textElement(kContentLeft, top_ + kTitleBaseline,
                        middleEllipsis(text, kBodySize, kContentWidth, true), {kBodySize, true});
  }
  void secondLine(const std::string& text) {
    out_ += textElement(kContentLeft, top_ + kSecondBaseline, text, {kSmallSize});
  }

  void frame() {
    out_ += "<rect x=\"" + mm(left_) + "\" y=\"" + mm(dataTop()) + "\" width=\"" + mm(kContentRight - left_) +
            "\" height=\"" + mm(kDataBottom - kDataTop) + "\" fill=\"none\" stroke=\"" + kFrameColour +
            "\" stroke-width=\"0.25\"/>\n";
  }

  void valueAxis(const PanelKind& kind) {
    axis_ = kind.axis;
    for (std::size_t k = 0; k < axis_.ticks.size(); ++k) {
      const double y = yOf(axis_.ticks[k]);
      out_ += line(left_, y, kContentRight, y, axis_.ticks[k] == 0.0 ? kZeroColour : kGridColour, 0.15);
      out_ += line(left_ - kTickLength, y, left_, y, kFrameColour, 0.2);
      out_ += textElement(left_ - kTickLength - kTickGap, y + kSmallSize * 0.35, axis_.labels[k],
                          {kSmallSize, false, "end"});
    }
  }

  // The value axis's caption, after the curves: its quantity, the labels'
  // power of ten, the unit, and what was clipped.
  //   "right minus left (×1e3; µV, from mV); 12 samples beyond the scale, to 5012 µV, marked ▲"
  void caption(const PanelKind& kind, const std::string& from) {
    std::string text = kind.quantity + " (" +
                       (kind.axis.exponent != 0 ? "×" + exponentText(kind.axis.exponent) + "; " : std::string()) +
                       kind.unit + (from.empty() ? "" : ", from " + from) + ")";
    if (clipped_.samples > 0) {
      char furthest[32];
      std::snprintf(furthest, sizeof furthest, "%.4g", clipped_.furthest);
      text += "; " + std::to_string(clipped_.samples) + (clipped_.samples == 1 ? " sample" : " samples") +
              " beyond the scale, to " + furthest + " " + kind.unit + ", marked " +
              (clipped_.above ? "\u25b2" : "") + (clipped_.below ? "\u25bc" : "");
    }
    out_ += textElement(kContentLeft, top_ + kCaptionBaseline,
                        middleEllipsis(text, kSmallSize, kContentWidth), {kSmallSize});
  }

  void timeAxis() {
    const ValueAxis time = vexlan::report::valueAxis(0.0, lastTime(), kTimeTicks);
    for (std::size_t k = 0; k < time.ticks.size(); ++k) {
      if (time.ticks[k] > lastTime() * (1 + 1e-9)) break;
      const double x = xOf(time.ticks[k]);
      out_ += line(x, dataBottom(), x, dataBottom() + kTickLength, kFrameColour, 0.2);
      out_ += textElement(x, top_ + kTimeTickBaseline, time.labels[k], {kSmallSize, false, "middle"});
    }
    out_ += textElement((left_ + kContentRight) / 2, top_ + kTimeTitleBaseline, "time from the stimulus (ms)",
                        {kSmallSize, false, "middle"});
  }

  // Sample M, where the analysis starts: a triangle on the frame's top edge
  // at its time and the same time in the label beside it, both above the
  // data area.
  void marker() {
    const int m = results_.averagingSamples;
    const double x = xOf(timeOf(m));
    const double tip = dataTop();
    out_ += "<path d=\"M" + mm(x) + " " + mm(tip) + " l-1.1 -" + mm(kMarkerHeight) + " h2.2 z\" fill=\"" +
            kMarkerColour + "\"/>\n";
    char ms[32];
    std::snprintf(ms, sizeof ms, "%.4g", timeOf(m));
    const std::string label = std::string("analysis starts at ") + ms + " ms (sample " + std::to_string(m) + ")";
    const double width = textWidth(label, kSmallSize, false);
    // Beside the triangle, or before it where the line would run past the edge.
    const double start = x + 1.6 + width <= kContentRight ? x + 1.6 : x - 1.6 - width;
    out_ += textElement(start, top_ + kMarkerBaseline, label, {kSmallSize, false, "start", kMarkerColour});
  }

  // Entries from the left edge of the data area, one after the other.
  void legend(std::initializer_list<LegendEntry> entries, double baseline) {
    double x = left_;
    for (const LegendEntry& entry : entries) {
      const double y = top_ + baseline - kSmallSize * 0.35;
      out_ += "<line x1=\"" + mm(x) + "\" y1=\"" + mm(y) + "\" x2=\"" + mm(x + kLegendSwatch) + "\" y2=\"" + mm(y) +
              "\" stroke=\"" + entry.colour + "\" stroke-width=\"0.6\"" +
              (entry.dash[0] ? std::string(" stroke-dasharray=\"") + entry.dash + "\"" : std::string()) + "/>\n";
      x += kLegendSwatch + 1.5;
      out_ += textElement(x, top_ + baseline, entry.text, {kSmallSize});
      x += textWidth(entry.text, kSmallSize, false) + kLegendGap;
    }
  }

  // The series as a line; values beyond the axis run along the frame's
  // edge, and each run of them gets a triangle there, pointing outwards.
  void curve(const Curve& curve) {
    std::string points, marks;
    bool beyond = false;
    for (std::size_t i = 0; i < curve.values->size(); ++i) {
      const float stored = (*curve.values)[i];
      if (!std::isfinite(stored)) continue;
      const double value = static_cast<double>(stored) * curve.factor;
      const double x = xOf(timeOf(curve.firstSample + static_cast<int>(i)));
      const bool above = value > axis_.high, below = value < axis_.low;
      if (above || below) {
        clipped_.add(value, above);
        if (!beyond) marks += clipMark(x, above);
      }
      beyond = above || below;
      if (!points.empty()) points += ' ';
      points += mm(x);
      points += ',';
      points += mm(yOf(std::clamp(value, axis_.low, axis_.high)));
    }
    out_ += std::string("<polyline fill=\"none\" stroke=\"") + curve.colour + "\" stroke-width=\"0.35\"" +
            " stroke-linejoin=\"round\"" +
            (curve.dash[0] ? std::string(" stroke-dasharray=\"") + curve.dash + "\"" : std::string()) +
            " points=\"" + points + "\"/>\n";
    out_ += marks;
  }

  // An empty data area with the reason, in lines that fit it.
  void note(const std::string& text) {
    const std::vector<std::string> lines = wrapText(text, kBodySize, kContentRight - left_ - 6.0);
    double y = (dataTop() + dataBottom()) / 2 - (static_cast<double>(lines.size()) - 1) * kBodySize * 0.7;
    for (const std::string& line : lines) {
      out_ += textElement((left_ + kContentRight) / 2, y, line, {kBodySize, false, "middle", kNoteColour});
      y += kBodySize * kLineSpacing;
    }
  }

 private:
  double dataTop() const { return top_ + kDataTop; }
  double dataBottom() const { return top_ + kDataBottom; }
  double xOf(double time) const { return left_ + (kContentRight - left_) * time / lastTime(); }
  double yOf(double value) const {
    return dataBottom() - (kDataBottom - kDataTop) * (value - axis_.low) / (axis_.high - axis_.low);
  }
  std::string clipMark(double x, bool above) const {
    const double edge = above ? dataTop() : dataBottom();
    const double inwards = above ? kClipMarkSize : -kClipMarkSize;
    return "<path class=\"clipped\" d=\"M" + mm(x) + " " + mm(edge) + " l-" + mm(kClipMarkSize / 2) + " " +
           mm(inwards) + " h" + mm(kClipMarkSize) + " z\" fill=\"" + kClipColour + "\"/>\n";
  }
  static std::string line(double x1, double y1, double x2, double y2, const char* colour, double width) {
    return "<line x1=\"" + mm(x1) + "\" y1=\"" + mm(y1) + "\" x2=\"" + mm(x2) + "\" y2=\"" + mm(y2) +
           "\" stroke=\"" + colour + "\" stroke-width=\"" + mm(width) + "\"/>\n";
  }

  PageDrawing& out_;
  double top_, left_;
  const ReportResults& results_;
  ValueAxis axis_;
  Clipped clipped_;
};

// The console's field without its padding, for running text.
std::string field(float value) {
  const std::string text(formatFixed(value, 5, 2).view());
  return text.substr(text.find_first_not_of(' '));
}

const EyeSignals& signalsOf(const std::vector<EyeSignals>& all, std::size_t index) {
  static const EyeSignals kNone;
  return index < all.size() ? all[index] : kNone;
}

// Where the panels of the pages go: four to a page, a new page when full.
class PanelSlots {
 public:
  explicit PanelSlots(std::vector<PageDrawing>& pages) : pages_(pages) {}
  // The next panel's page and its top; `newGroup` opens a new page, and so
  // does a panel whose `together` panels (itself and those that follow it)
  // would not all fit on this one.
  std::pair<PageDrawing*, double> next(bool newGroup, int together = 1) {
    if (newGroup || used_ + together > kPanelsPerPage) {
      pages_.emplace_back();
      used_ = 0;
    }
    const double top = kContentTop + kPanelHeight * used_++;
    return {&pages_.back(), top};
  }

 private:
  std::vector<PageDrawing>& pages_;
  int used_ = kPanelsPerPage;
};

// The left edge of every data area: room for the widest value label.
double dataLeftFor(std::initializer_list<const PanelKind*> kinds) {
  double widest = 0.0;
  for (const PanelKind* kind : kinds)
    for (const std::string& label : kind->axis.labels) widest = std::max(widest, textWidth(label, kSmallSize, false));
  return kContentLeft + widest + kTickGap + kTickLength + 0.5;
}

// The names of a recording's two channels: the --channels labels where the
// file names its channels (EDF/BDF, a table), else the sides, as a text
// data file's two columns have no names.
struct ChannelNames {
  std::string right, left;
  bool labelled = false;  // the file's labels, not the sides
};
ChannelNames channelNames(const RecordingArgument& argument, const ChannelLabels& labels) {
  if (argument.source == RecordingSource::Edf || argument.source == RecordingSource::Table)
    return {pageName(labels.right), pageName(labels.left), true};
  return {"right", "left", false};
}

// A recording that was not drawn: its title and why, in one panel.
void missingRecordingPanel(Panel& panel, const std::string& title, const EyeSignals& signals) {
  panel.title(title);
  panel.frame();
  panel.note(!signals.failure ? "not drawn: no pair with this recording succeeded"
                              : "not read: " + failureText(signals.failure, pageName));
}

// The two hemispheres' channels as the pair computed with them.
void channelPanel(Panel& panel, const PanelKind& kind, const std::string& title, const ChannelNames& names,
                  const EyeSignals& signals, const AxisUnit& unit) {
  panel.title(title);
  panel.frame();
  panel.legend({{names.labelled ? names.right + " (right)" : names.right, kRightColour, ""},
                {names.labelled ? names.left + " (left)" : names.left, kLeftColour, ""}},
               kSecondBaseline);
  panel.valueAxis(kind);
  panel.timeAxis();
  panel.marker();
  panel.curve({&signals.right, 1, kRightColour, "", unit.factor});
  panel.curve({&signals.left, 1, kLeftColour, "", unit.factor});
  panel.caption(kind, unit.from);
}

void differencePanel(Panel& panel, const PanelKind& kind, const std::string& title, const EyeSignals& signals,
                     const AxisUnit& unit) {
  panel.title(title);
  panel.frame();
  panel.legend({{"difference", kDifferenceColour, ""},
                {"trailing mean", kMeanColour, kMeanDash},
                {"detrended", kDetrendedColour, ""}},
               kSecondBaseline);
  panel.valueAxis(kind);
  panel.timeAxis();
  panel.marker();
  panel.curve({&signals.difference, 1, kDifferenceColour, "", unit.factor});
  panel.curve({&signals.movingMean, 1, kMeanColour, kMeanDash, unit.factor});
  panel.curve({&signals.detrended, 1, kDetrendedColour, "", unit.factor});
  panel.caption(kind, unit.from);
}

// "OD 1 × OS 2: coefficient -.68 (-0.6812)", or "...: no coefficient".
std::string pairTitle(const PairResult& pair) {
  std::string title = "OD " + std::to_string(pair.od + 1) + " × OS " + std::to_string(pair.os + 1) + ": ";
  title += pair.ok ? "coefficient " + field(pair.coefficient) + " (" + shortestFloatText(pair.coefficient) + ")"
                   : std::string("no coefficient");
  return title;
}

// A product's unit: the square of its recordings' common one.
AxisUnit productUnit(const AxisUnit& od, const AxisUnit& os) {
  AxisUnit unit{od.name == os.name ? od.name + "\u00b2" : od.name + " \u00d7 " + os.name, od.factor * os.factor, ""};
  if (!od.from.empty() || !os.from.empty())
    unit.from = (od.from.empty() ? od.name : od.from) + " \u00d7 " + (os.from.empty() ? os.name : os.from);
  return unit;
}

void productPanel(Panel& panel, const PanelKind& kind, const ReportResults& results, std::size_t p,
                  const AxisUnit& unit) {
  const PairResult& pair = results.pairs[p];
  panel.title(pairTitle(pair));
  // The two recordings, each shortened in the middle to half the line.
  const double half = (kContentWidth - textWidth("   ×   ", kSmallSize, false)) / 2;
  panel.secondLine(middleEllipsis("OD " + recordingCaption(results.od[pair.od]), kSmallSize, half) + "   ×   " +
                   middleEllipsis("OS " + recordingCaption(results.os[pair.os]), kSmallSize, half));
  panel.frame();
  static const std::vector<float> kEmpty;
  const std::vector<float>& product = p < results.productSignals.size() ? results.productSignals[p] : kEmpty;
  if (!pair.ok || product.empty()) {
    panel.note(pair.ok ? std::string("not drawn") : "not computed: " + failureText(pair.failure, pageName));
    return;
  }
  panel.valueAxis(kind);
  panel.timeAxis();
  panel.marker();
  panel.curve({&product, results.averagingSamples, kProductColour, "", unit.factor});
  panel.caption(kind, unit.from);
}

// How many pairs get a product panel: the first ones, in the table's order.
std::size_t drawnPairs(const ReportResults& results, const PlotRequest& request) {
  return request.allProducts ? results.pairs.size() : std::min(results.pairs.size(), kDrawnProductPairs);
}

// The panels of one kind, one PanelKind for each unit they are drawn in.
class PanelKinds {
 public:
  explicit PanelKinds(std::string quantity) : quantity_(std::move(quantity)) {}
  void add(const AxisUnit& unit, std::initializer_list<const std::vector<float>*> series) {
    std::vector<double>& values = valuesOf(unit.name);
    for (const std::vector<float>* one : series) collect(*one, unit.factor, values);
  }
  // Once every series is added.
  void settle() {
    for (auto& [unit, values] : values_) kinds_.push_back(panelKind(values, quantity_, unit));
  }
  const PanelKind& of(const AxisUnit& unit) const {
    for (const PanelKind& kind : kinds_)
      if (kind.unit == unit.name) return kind;
    static const PanelKind kNone;
    return kNone;
  }
  const std::vector<PanelKind>& all() const { return kinds_; }

 private:
  std::vector<double>& valuesOf(const std::string& unit) {
    for (auto& [name, values] : values_)
      if (name == unit) return values;
    return values_.emplace_back(unit, std::vector<double>()).second;
  }
  std::string quantity_;
  std::vector<std::pair<std::string, std::vector<double>>> values_;
  std::vector<PanelKind> kinds_;
};

}  // namespace

void drawWaveformPages(const ReportResults& results, const PlotRequest& request, std::vector<PageDrawing>& pages,
                       Outline& outline) {
  PanelKinds channels("right and left channel"), recordings("right minus left"),
      products("OD detrended \u00d7 OS detrended");
  for (const auto& [arguments, signals] :
       {std::pair{&results.od, &results.odSignals}, std::pair{&results.os, &results.osSignals}})
    for (std::size_t i = 0; i < arguments->size(); ++i) {
      const EyeSignals& one = signalsOf(*signals, i);
      if (!one.available) continue;
      const AxisUnit unit = unitOf((*arguments)[i]);
      channels.add(unit, {&one.right, &one.left});
      recordings.add(unit, {&one.difference, &one.movingMean, &one.detrended});
    }
  const std::size_t drawn = drawnPairs(results, request);
  const auto pairUnit = [&](std::size_t p) {
    return productUnit(unitOf(results.od[results.pairs[p].od]), unitOf(results.os[results.pairs[p].os]));
  };
  for (std::size_t p = 0; p < drawn && p < results.productSignals.size(); ++p)
    products.add(pairUnit(p), {&results.productSignals[p]});
  for (PanelKinds* kinds : {&channels, &recordings, &products}) kinds->settle();
  double dataLeft = kContentLeft;
  for (const PanelKinds* kinds : {&channels, &recordings, &products})
    for (const PanelKind& kind : kinds->all()) dataLeft = std::max(dataLeft, dataLeftFor({&kind}));

  PanelSlots slots(pages);
  bool first = true;
  for (const auto& [eye, arguments, signals] :
       {std::tuple{"OD", &results.od, &results.odSignals}, std::tuple{"OS", &results.os, &results.osSignals}}) {
    for (std::size_t i = 0; i < arguments->size(); ++i) {
      const EyeSignals& drawnSignals = signalsOf(*signals, i);
      const std::string name = std::string(eye) + " " + std::to_string(i + 1);
      const std::string id = std::string(eye[1] == 'D' ? "od-" : "os-") + std::to_string(i + 1);
      const std::string title = name + ": " + recordingCaption((*arguments)[i]);
      const auto [page, top] = slots.next(first, drawnSignals.available ? 2 : 1);
      if (first) outline.push_back({"Recordings", pages.size() - 1, 0.0, 0});
      outline.push_back({title, pages.size() - 1, top, 1});
      first = false;
      if (!drawnSignals.available) {
        *page += "<g class=\"panel recording\" id=\"" + id + "\">\n";
        Panel panel(*page, top, dataLeft, results);
        missingRecordingPanel(panel, title, drawnSignals);
        *page += "</g>\n";
        continue;
      }
      const ChannelNames names = channelNames((*arguments)[i], results.channels);
      const AxisUnit unit = unitOf((*arguments)[i]);
      *page += "<g class=\"panel channels\" id=\"" + id + "-channels\">\n";
      Panel upper(*page, top, dataLeft, results);
      channelPanel(upper, channels.of(unit), title, names, drawnSignals, unit);
      *page += "</g>\n";
      const auto [samePage, lowerTop] = slots.next(false);
      *samePage += "<g class=\"panel recording\" id=\"" + id + "\">\n";
      Panel lower(*samePage, lowerTop, dataLeft, results);
      differencePanel(lower, recordings.of(unit), name + ": " + names.right + " minus " + names.left, drawnSignals,
                      unit);
      *samePage += "</g>\n";
    }
  }
  for (std::size_t p = 0; p < drawn; ++p) {
    const auto [page, top] = slots.next(p == 0);
    if (p == 0) outline.push_back({"Pairs", pages.size() - 1, 0.0, 0});
    outline.push_back({pairTitle(results.pairs[p]), pages.size() - 1, top, 1});
    *page += "<g class=\"panel pair\" id=\"pair-" + std::to_string(p + 1) + "\">\n";
    Panel panel(*page, top, dataLeft, results);
    const AxisUnit unit = p < results.productSignals.size() ? pairUnit(p) : AxisUnit{};
    productPanel(panel, products.of(unit), results, p, unit);
    *page += "</g>\n";
  }
}

}  // namespace vexlan::report
