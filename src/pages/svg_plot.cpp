// The waveform pages: the signals behind the coefficients.
//
//   2 OD and 2 OS recordings -> two pages of 2 recordings each (a panel of
//   the right and the left channel above one of their difference, trailing
//   mean and detrended signal), one page of 4 pair panels (product)
//   1000 Hz, M = 60 -> the marker at 60 ms: "analysis starts at 60 ms"
//
// Four panels to a page, each in lanes that never share a line: the title,
// the legend (or the pair's two recordings), the value axis's caption, the
// marker of sample M above the data area, the data area, its time ticks and
// the time axis title.  A recording's two panels stay on one page.  All
// channel panels share one value axis, all difference panels another and
// all product panels a third, so that they compare by eye.  Time runs in ms
// from the stimulus as the analysis counts it: sample k ends k / f after it,
// so that sample M, where the analysis starts, lies at M / f (60 ms) and
// sample N at the window's 300 ms.  The data files carry no unit: values are
// drawn as they stand, in data units.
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

struct Curve {
  const std::vector<float>* values;
  int firstSample;
  const char* colour;
  const char* dash;  // "" for a solid line
};

struct LegendEntry {
  std::string text;
  const char* colour;
  const char* dash;
};

// What every panel of one kind shares: the value axis and the caption.
struct PanelKind {
  ValueAxis axis;
  std::string caption;
};

// The range of the finite values of the series.
void widen(const std::vector<float>& values, double& low, double& high) {
  for (float v : values)
    if (std::isfinite(v)) {
      low = std::min(low, static_cast<double>(v));
      high = std::max(high, static_cast<double>(v));
    }
}

PanelKind panelKind(double low, double high, const std::string& quantity, const std::string& unit) {
  PanelKind kind;
  kind.axis = low <= high ? valueAxis(low, high, kValueTicks) : valueAxis(-1.0, 1.0, kValueTicks);
  kind.caption = quantity + " (" + (kind.axis.exponent != 0 ? "×" + exponentText(kind.axis.exponent) + "; " : "") +
                 unit + ")";
  return kind;
}

// One panel's geometry and drawing.
class Panel {
 public:
  Panel(PageDrawing& page, double top, double dataLeft, const ReportResults& results)
      : out_(page), top_(top), left_(dataLeft), results_(results) {}

  double lastTime() const { return timeOf(results_.windowSamples); }
  // Sample k of the window (k from 1, the stimulus row first) lies (k - 1) / f
  // after the stimulus, so that latencies read off the axis are the samples' own.
  double timeOf(int sample) const { return (sample - 1) * 1000.0 / static_cast<double>(results_.sampleFrequency); }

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
    out_ += textElement(kContentLeft, top_ + kCaptionBaseline, kind.caption, {kSmallSize});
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

  void curve(const Curve& curve) {
    std::string points;
    for (std::size_t i = 0; i < curve.values->size(); ++i) {
      const float value = (*curve.values)[i];
      if (!std::isfinite(value)) continue;
      if (!points.empty()) points += ' ';
      points += mm(xOf(timeOf(curve.firstSample + static_cast<int>(i))));
      points += ',';
      points += mm(yOf(value));
    }
    out_ += std::string("<polyline fill=\"none\" stroke=\"") + curve.colour + "\" stroke-width=\"0.35\"" +
            " stroke-linejoin=\"round\"" +
            (curve.dash[0] ? std::string(" stroke-dasharray=\"") + curve.dash + "\"" : std::string()) +
            " points=\"" + points + "\"/>\n";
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
  static std::string line(double x1, double y1, double x2, double y2, const char* colour, double width) {
    return "<line x1=\"" + mm(x1) + "\" y1=\"" + mm(y1) + "\" x2=\"" + mm(x2) + "\" y2=\"" + mm(y2) +
           "\" stroke=\"" + colour + "\" stroke-width=\"" + mm(width) + "\"/>\n";
  }

  PageDrawing& out_;
  double top_, left_;
  const ReportResults& results_;
  ValueAxis axis_;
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
                  const EyeSignals& signals) {
  panel.title(title);
  panel.frame();
  panel.legend({{names.labelled ? names.right + " (right)" : names.right, kRightColour, ""},
                {names.labelled ? names.left + " (left)" : names.left, kLeftColour, ""}},
               kSecondBaseline);
  panel.valueAxis(kind);
  panel.timeAxis();
  panel.marker();
  panel.curve({&signals.right, 1, kRightColour, ""});
  panel.curve({&signals.left, 1, kLeftColour, ""});
}

void differencePanel(Panel& panel, const PanelKind& kind, const std::string& title, const EyeSignals& signals) {
  panel.title(title);
  panel.frame();
  panel.legend({{"difference", kDifferenceColour, ""},
                {"trailing mean", kMeanColour, kMeanDash},
                {"detrended", kDetrendedColour, ""}},
               kSecondBaseline);
  panel.valueAxis(kind);
  panel.timeAxis();
  panel.marker();
  panel.curve({&signals.difference, 1, kDifferenceColour, ""});
  panel.curve({&signals.movingMean, 1, kMeanColour, kMeanDash});
  panel.curve({&signals.detrended, 1, kDetrendedColour, ""});
}

// "OD 1 × OS 2: coefficient -.68 (-0.6812)", or "...: no coefficient".
std::string pairTitle(const PairResult& pair) {
  std::string title = "OD " + std::to_string(pair.od + 1) + " × OS " + std::to_string(pair.os + 1) + ": ";
  title += pair.ok ? "coefficient " + field(pair.coefficient) + " (" + shortestFloatText(pair.coefficient) + ")"
                   : std::string("no coefficient");
  return title;
}

void productPanel(Panel& panel, const PanelKind& kind, const ReportResults& results, std::size_t p) {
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
  panel.curve({&product, results.averagingSamples, kProductColour, ""});
}

// How many pairs get a product panel: the first ones, in the table's order.
std::size_t drawnPairs(const ReportResults& results, const PlotRequest& request) {
  return request.allProducts ? results.pairs.size() : std::min(results.pairs.size(), kDrawnProductPairs);
}

}  // namespace

void drawWaveformPages(const ReportResults& results, const PlotRequest& request, std::vector<PageDrawing>& pages,
                       Outline& outline) {
  // The range of the recordings' series of each kind.
  const auto recordingKind = [&](std::initializer_list<std::vector<float> EyeSignals::*> series,
                                 const std::string& quantity) {
    double low = std::numeric_limits<double>::infinity(), high = -low;
    for (const std::vector<EyeSignals>* eye : {&results.odSignals, &results.osSignals})
      for (const EyeSignals& signals : *eye)
        if (signals.available)
          for (const auto member : series) widen(signals.*member, low, high);
    return panelKind(low, high, quantity, "data units, usually µV");
  };
  const PanelKind channels = recordingKind({&EyeSignals::right, &EyeSignals::left}, "right and left channel");
  const PanelKind recordings = recordingKind(
      {&EyeSignals::difference, &EyeSignals::movingMean, &EyeSignals::detrended}, "right minus left");
  const std::size_t drawn = drawnPairs(results, request);
  double low = std::numeric_limits<double>::infinity(), high = -low;
  for (std::size_t p = 0; p < drawn && p < results.productSignals.size(); ++p)
    widen(results.productSignals[p], low, high);
  const PanelKind products = panelKind(low, high, "OD detrended × OS detrended", "data units², usually µV²");
  const double dataLeft = dataLeftFor({&channels, &recordings, &products});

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
      *page += "<g class=\"panel channels\" id=\"" + id + "-channels\">\n";
      Panel upper(*page, top, dataLeft, results);
      channelPanel(upper, channels, title, names, drawnSignals);
      *page += "</g>\n";
      const auto [samePage, lowerTop] = slots.next(false);
      *samePage += "<g class=\"panel recording\" id=\"" + id + "\">\n";
      Panel lower(*samePage, lowerTop, dataLeft, results);
      differencePanel(lower, recordings, name + ": " + names.right + " minus " + names.left, drawnSignals);
      *samePage += "</g>\n";
    }
  }
  for (std::size_t p = 0; p < drawn; ++p) {
    const auto [page, top] = slots.next(p == 0);
    if (p == 0) outline.push_back({"Pairs", pages.size() - 1, 0.0, 0});
    outline.push_back({pairTitle(results.pairs[p]), pages.size() - 1, top, 1});
    *page += "<g class=\"panel pair\" id=\"pair-" + std::to_string(p + 1) + "\">\n";
    Panel panel(*page, top, dataLeft, results);
    productPanel(panel, products, results, p);
    *page += "</g>\n";
  }
}

}  // namespace vexlan::report
