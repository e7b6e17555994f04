// The SVG page of the waveforms behind the coefficients.
//
//   2 OD and 2 OS recordings -> a header, 4 recording panels (difference,
//   trailing mean, detrended signal) and 4 pair panels (product signal)
//
// One self-contained page (no scripts, no links, no external fonts), a
// fixed 800-unit-wide drawing printed 210 mm wide.  Time runs in ms from the
// stimulus: sample k of the window lies (k - 1) / f after it.  The data files
// carry no unit; the values are drawn as they stand and labelled as data
// units, which recordings usually give in microvolts.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "report/report.h"
#include "textio/textio.h"

namespace vexlan::report {
namespace {

constexpr double kPageWidth = 800.0;
// The drawing is laid out in units of the 800-wide view box; only the root element's width and
// height use millimetres.
constexpr double kPrintedWidthMm = 210.0;
constexpr double kHeaderHeight = 96.0;
constexpr double kPanelHeight = 250.0;
constexpr double kPlotLeft = 84.0;
constexpr double kPlotRight = 780.0;
constexpr double kPlotTopOffset = 44.0;     // below the panel's title and legend
// The plot is 198 - 44 = 154 units high. The 52 units left below it hold the time labels at +18,
// the axis title at +36 and, in pair panels, the caption 8 units above the panel's end.
constexpr double kPlotBottomOffset = 198.0;
// This is an aim and not a limit: niceStep rounds the step, so an axis may get a few more or fewer
// ticks.
constexpr int kTargetTicks = 6;

constexpr const char* kDifferenceColour = "#1f5fa8";
constexpr const char* kMeanColour = "#e07b00";
constexpr const char* kDetrendedColour = "#1a1a1a";
constexpr const char* kProductColour = "#8a1c7c";
// The style sheet in writeSvgPlot repeats this colour for the marker's text, so both must change
// together.
constexpr const char* kMarkerColour = "#c0392b";

// XML text: the five markup characters as entities; bytes that are not
// UTF-8, and control characters XML does not allow, as U+FFFD.  Hand-written
// because it is this short; the page is checked with an XML parser.
std::string xmlText(std::string_view text) {
  std::string out;
  // Bytes are read as unsigned because plain char may be signed, and values from 0x80 up would
  // then compare as negative.
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  for (std::size_t i = 0; i < n;) {
    const unsigned char c = bytes[i];
    if (c < 0x80) {
      switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&apos;"; break;
        // Every byte below 0x20 is replaced, tab and line feed included, so the result stays on
        // one line.
        default: out += c < 0x20 ? "\xEF\xBF\xBD" : std::string(1, static_cast<char>(c));
      }
      ++i;
      continue;
    }
    // A well-formed sequence of 2 to 4 bytes: no overlong form, no
    // surrogate, nothing above U+10FFFF.
    int length = 0;
    std::uint32_t code = 0;
    // The first byte gives the length and its share of the code's bits. C0, C1, F5 to FF and stray
    // continuation bytes match no case, leave length at 0 and so count as invalid. C3 A9 starts
    // with code 3 and ends as (3 << 6) | 0x29 = 0xE9.
    if (c >= 0xC2 && c <= 0xDF) { length = 2; code = c & 0x1F; }
    else if (c >= 0xE0 && c <= 0xEF) { length = 3; code = c & 0x0F; }
    else if (c >= 0xF0 && c <= 0xF4) { length = 4; code = c & 0x07; }
    // The length test comes before the loop, so a sequence cut off by the end of the text is never
    // read past it.
    bool valid = length > 0 && i + length <= n;
    for (int k = 1; valid && k < length; ++k) {
      if ((bytes[i + k] & 0xC0) != 0x80) valid = false;
      else code = (code << 6) | (bytes[i + k] & 0x3F);
    }
    // The first byte alone does not settle these cases: E0 80 80 has the right shape but gives
    // code 0, which is below 0x800 and therefore overlong.
    if (valid && ((length == 3 && (code < 0x800 || (code >= 0xD800 && code <= 0xDFFF))) ||
                  (length == 4 && (code < 0x10000 || code > 0x10FFFF))))
      valid = false;
    if (valid) {
      out.append(text.substr(i, static_cast<std::size_t>(length)));
      i += static_cast<std::size_t>(length);
    } else {
      out += "\xEF\xBF\xBD";
      // Only one byte is skipped, so valid text right after a broken sequence survives: C3 28
      // becomes U+FFFD followed by "(".
      ++i;
    }
  }
  return out;
}

std::string number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", value);
  // A small negative value such as -0.04 rounds to "-0.0"; its sign is dropped so that zero has
  // one spelling.
  return text == std::string("-0.0") ? "0.0" : text;
}

std::string tickLabel(double value, double step) {
  // A tick that misses zero by rounding alone would print as something like 1e-17; anything under
  // a millionth of a step is taken as 0. The step serves only this test and does not set the
  // number of digits.
  if (std::fabs(value) < step * 1e-6) return "0";
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

// A step of 1, 2 or 5 times a power of ten giving about kTargetTicks ticks.
double niceStep(double span) {
  // A span of 299 gives rough 49.8, power 10 and fraction 4.98, hence a step of 50; a span of 1000
  // gives fraction 1.67 and a step of 200. The span must be positive for the logarithm, which
  // valueRange ensures by widening flat signals first.
  const double rough = span / kTargetTicks;
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  const double fraction = rough / power;
  return power * (fraction < 1.5 ? 1.0 : fraction < 3.5 ? 2.0 : fraction < 7.5 ? 5.0 : 10.0);
}

// A value axis: its ends lie on ticks `step` apart.
struct Range {
  double low = 0.0, high = 0.0, step = 1.0;
};

// The value range of the series, widened to whole ticks; a flat or empty
// signal gets a range around its value.
Range valueRange(std::initializer_list<const std::vector<float>*> series) {
  // Starting with the ends reversed makes the first finite value set both. If there is none, low
  // stays above high and the test after the loop picks the axis from -1 to 1.
  double low = INFINITY, high = -INFINITY;
  for (const std::vector<float>* values : series)
    for (float v : *values)
      if (std::isfinite(v)) {
        low = std::min(low, static_cast<double>(v));
        high = std::max(high, static_cast<double>(v));
      }
  if (!(low <= high)) return {-1.0, 1.0, 0.5};
  // A constant 5 gets a pad of 2.5, so 2.5 to 7.5, and with a step of 1 the axis runs from 2 to 8.
  // A constant 0 gets the tiny pad of 1e-30, which still keeps the span above zero for niceStep
  // and yOf.
  if (high - low < 1e-30 * std::max(1.0, std::fabs(high))) {
    const double pad = std::max(std::fabs(high) * 0.5, 1e-30);
    low -= pad;
    high += pad;
  }
  const double step = niceStep(high - low);
  // Values from -3.2 to 7.1 get a step of 2 and an axis from -4 to 8.
  return {std::floor(low / step) * step, std::ceil(high / step) * step, step};
}

// Collects the page's text and remembers the scale of the current panel. startPanel must come
// before series, analysisMarker and legend, which place themselves by the position and range it
// stored. The results are held by reference and must outlive the page.
class Page {
 public:
  explicit Page(const ReportResults& results) : results_(results) {}

  // writeSvgPlot appends its own group tags and captions to this same string, so the order of
  // calls is the order of elements on the page.
  std::string& out() { return out_; }

  // Samples count from 1: at 1000 Hz sample 1 lies at 0 ms and sample 300 at 299 ms.
  double timeOf(int sample) const {
    return (sample - 1) * 1000.0 / static_cast<double>(results_.sampleFrequency);
  }
  // This is the time of the last sample and not the window's duration, so that sample falls
  // exactly on the right edge of the plot.
  double lastTime() const { return timeOf(results_.windowSamples); }

  // The panel's frame, axes, ticks, labels; returns nothing, keeps the scale.
  void startPanel(double top, const std::string& title, const std::string& yLabel, const std::string& yUnit,
                  Range range) {
    // The scale is stored first because yOf, used for the ticks below, reads it. Title and labels
    // are written as they come, so callers must pass text that is already escaped.
    top_ = top;
    range_ = range;
    plotTop_ = top + kPlotTopOffset;
    plotBottom_ = top + kPlotBottomOffset;
    out_ += "  <text x=\"" + number(kPlotLeft - 64) + "\" y=\"" + number(top + 22) +
            "\" class=\"title\">" + title + "</text>\n";
    out_ += "  <rect x=\"" + number(kPlotLeft) + "\" y=\"" + number(plotTop_) + "\" width=\"" +
            number(kPlotRight - kPlotLeft) + "\" height=\"" + number(plotBottom_ - plotTop_) +
            "\" class=\"frame\"/>\n";
    // Value ticks and grid.
    const double valueStep = range.step;
    // Ticks are multiples of an integer, so rounding does not add up from one to the next and k ==
    // 0 marks the zero line exactly. The 1e-9 margins keep an end tick that rounding would push
    // just outside. An axis from -4 to 8 with step 2 has k from -2 to 4.
    for (int k = static_cast<int>(std::ceil(range.low / valueStep - 1e-9));
         k * valueStep <= range.high + valueStep * 1e-9; ++k) {
      const double value = k * valueStep;
      const double y = yOf(value);
      out_ += "  <line x1=\"" + number(kPlotLeft) + "\" y1=\"" + number(y) + "\" x2=\"" + number(kPlotRight) +
              "\" y2=\"" + number(y) + "\" class=\"" + (k == 0 ? "zero" : "grid") + "\"/>\n";
      // The 4 units bring the text's baseline down so that the digits sit about level with their
      // line.
      out_ += "  <text x=\"" + number(kPlotLeft - 6) + "\" y=\"" + number(y + 4) + "\" class=\"tick\" text-anchor=\"end\">" +
              tickLabel(value, valueStep) + "</text>\n";
    }
    // Time ticks.
    const double timeStep = niceStep(lastTime());
    // Unlike the value axis, the time axis is not widened to whole ticks: a window ending at 299
    // ms gets ticks from 0 to 250, and the plot goes on to 299.
    for (int k = 0; k * timeStep <= lastTime() + timeStep * 1e-9; ++k) {
      const double x = xOf(k * timeStep);
      out_ += "  <line x1=\"" + number(x) + "\" y1=\"" + number(plotBottom_) + "\" x2=\"" + number(x) +
              "\" y2=\"" + number(plotBottom_ + 5) + "\" class=\"axis\"/>\n";
      out_ += "  <text x=\"" + number(x) + "\" y=\"" + number(plotBottom_ + 18) +
              "\" class=\"tick\" text-anchor=\"middle\">" + tickLabel(k * timeStep, timeStep) + "</text>\n";
    }
    out_ += "  <text x=\"" + number((kPlotLeft + kPlotRight) / 2) + "\" y=\"" + number(plotBottom_ + 36) +
            "\" class=\"label\" text-anchor=\"middle\">time from the stimulus (ms)</text>\n";
    // The quantity, and below it its unit, turned to run up the axis.
    const double yMiddle = (plotTop_ + plotBottom_) / 2;
    // Each line turns about its own anchor point, so both stay centred on the plot's height.
    for (const auto& [line, x] : {std::pair{yLabel, kPlotLeft - 60}, std::pair{yUnit, kPlotLeft - 46}})
      out_ += "  <text x=\"" + number(x) + "\" y=\"" + number(yMiddle) +
              "\" class=\"label\" text-anchor=\"middle\" transform=\"rotate(-90 " + number(x) + " " +
              number(yMiddle) + ")\">" + line + "</text>\n";
  }

  // A polyline through samples first..first+size-1 of the window.
  void series(const std::vector<float>& values, int firstSample, const char* colour, const char* dash) {
    // Values that are not finite are left out, and the line joins the samples on either side of
    // them.
    std::string points;
    for (std::size_t i = 0; i < values.size(); ++i) {
      if (!std::isfinite(values[i])) continue;
      // The number comes from the position in the vector, so skipped values do not shift the later
      // ones in time.
      const int sample = firstSample + static_cast<int>(i);
      if (!points.empty()) points += ' ';
      points += number(xOf(timeOf(sample)));
      points += ',';
      points += number(yOf(values[i]));
    }
    // An empty dash text leaves the attribute out and gives a solid line.
    out_ += std::string("  <polyline fill=\"none\" stroke=\"") + colour + "\" stroke-width=\"1.3\"" +
            (dash[0] ? std::string(" stroke-dasharray=\"") + dash + "\"" : std::string()) + " points=\"" + points +
            "\"/>\n";
  }

  // The start of the analysed part: sample M, the first with a trailing mean.
  void analysisMarker() {
    // M is also the number of samples the trailing mean covers, so sample M is the first with a
    // full set behind it.
    const int m = results_.averagingSamples;
    const double x = xOf(timeOf(m));
    out_ += "  <line x1=\"" + number(x) + "\" y1=\"" + number(plotTop_) + "\" x2=\"" + number(x) + "\" y2=\"" +
            number(plotBottom_) + "\" stroke=\"" + kMarkerColour + "\" stroke-width=\"1\" stroke-dasharray=\"5 3\"/>\n";
    out_ += "  <text x=\"" + number(x + 4) + "\" y=\"" + number(plotTop_ + 13) + "\" class=\"marker\">sample M = " +
            std::to_string(m) + ", " + tickLabel(timeOf(m), 0.01) + " ms: analysis starts</text>\n";
  }

  void legend(std::initializer_list<std::pair<const char*, const char*>> entries) {
    double x = kPlotRight;
    // Right-aligned, laid out from the right edge.
    std::vector<std::pair<const char*, const char*>> items(entries);
    std::string svg;
    // Entries are placed from the last to the first, each to the left of the one before, so they
    // read in the order given.
    for (auto it = items.rbegin(); it != items.rend(); ++it) {
      // The width is an estimate: 20 units of line, gaps of 4 on each side of the text, and 6.2
      // per byte of it. "difference" takes 28 + 62 = 90 units. Characters outside ASCII count once
      // for each of their bytes.
      const double width = 28 + 6.2 * std::char_traits<char>::length(it->first);
      x -= width;
      // The sample of the trailing mean is dashed like its curve, whose pattern is passed to
      // series in writeSvgPlot; the two have to match.
      svg += "  <line x1=\"" + number(x) + "\" y1=\"" + number(top_ + 34) + "\" x2=\"" + number(x + 20) +
             "\" y2=\"" + number(top_ + 34) + "\" stroke=\"" + it->second + "\" stroke-width=\"2\"" +
             (std::string_view(it->second) == kMeanColour ? " stroke-dasharray=\"6 3\"" : "") + "/>\n";
      svg += "  <text x=\"" + number(x + 24) + "\" y=\"" + number(top_ + 38) + "\" class=\"tick\">" + it->first +
             "</text>\n";
    }
    out_ += svg;
  }

  // A panel with nothing to draw: its title, its frame and why.
  void emptyPanel(double top, const std::string& title, const std::string& why) {
    // Only the plot's edges are set here; top_ and range_ keep the values of an earlier panel, so
    // no curve or legend may follow this call.
    plotTop_ = top + kPlotTopOffset;
    plotBottom_ = top + kPlotBottomOffset;
    out_ += "  <text x=\"" + number(kPlotLeft - 64) + "\" y=\"" + number(top + 22) + "\" class=\"title\">" + title +
            "</text>\n";
    out_ += "  <rect x=\"" + number(kPlotLeft) + "\" y=\"" + number(plotTop_) + "\" width=\"" +
            number(kPlotRight - kPlotLeft) + "\" height=\"" + number(plotBottom_ - plotTop_) + "\" class=\"frame\"/>\n";
    out_ += "  <text x=\"" + number((kPlotLeft + kPlotRight) / 2) + "\" y=\"" + number((plotTop_ + plotBottom_) / 2) +
            "\" class=\"label\" text-anchor=\"middle\">" + why + "</text>\n";
  }

 private:
  // Time 0 maps to kPlotLeft and lastTime() to kPlotRight. The division needs a window of more
  // than one sample.
  double xOf(double time) const { return kPlotLeft + (kPlotRight - kPlotLeft) * time / lastTime(); }
  // SVG's y grows downwards, so the axis's low end lies on plotBottom_ and larger values are
  // subtracted from there. valueRange keeps high above low, so the divisor is not zero.
  double yOf(double value) const {
    return plotBottom_ - (plotBottom_ - plotTop_) * (value - range_.low) / (range_.high - range_.low);
  }

  const ReportResults& results_;
  std::string out_;
  double top_ = 0, plotTop_ = 0, plotBottom_ = 0;
  Range range_;
};

// The whole line is escaped once at the end, file name and message together; callers must not
// escape it again.
std::string failureLine(const PairFailure& failure) {
  std::string text = "not computed: error " + failure.number + ": " + failure.message;
  if (!failure.file.empty()) {
    text += " (" + failure.file;
    if (failure.row > 0) text += ", row " + std::to_string(failure.row);
    text += ")";
  }
  return xmlText(text);
}

// The console's fields without their padding, for running text.
std::string trimmed(std::string_view text) { return std::string(text.substr(text.find_first_not_of(' '))); }
// A padded field such as " -.68" becomes "-.68" within a sentence.
std::string field(float value) { return trimmed(formatFixed(value, 5, 2).view()); }

// An average has no single row, so it is named by its locator and its sweep counts. File names and
// locators come out escaped, ready for the page.
std::string recordingName(const RecordingArgument& argument) {
  if (argument.averaged)
    return xmlText(argument.file) + " @ " + xmlText(argument.locator) + ", " + std::to_string(argument.sweeps) +
           " sweeps averaged, " + std::to_string(argument.rejected) + " rejected";
  return xmlText(argument.file) + " @ row " + std::to_string(argument.row);
}

}  // namespace

std::string writeSvgPlot(const ReportResults& results) {
  const std::size_t recordings = results.od.size() + results.os.size();
  // One panel is counted for each recording and each pair, drawn or empty, and must match what the
  // loops below add to top. Two OD, two OS and four pairs give 96 + 8 * 250 = 2096 units, which is
  // 550.2 mm on paper.
  const double height = kHeaderHeight + kPanelHeight * static_cast<double>(recordings + results.pairs.size());
  Page page(results);
  std::string& out = page.out();
  out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" + number(kPrintedWidthMm) +
         "mm\" height=\"" + number(kPrintedWidthMm * height / kPageWidth) + "mm\" viewBox=\"0 0 " +
         number(kPageWidth) + " " + number(height) + "\">\n";
  out += "  <title>VEXLAN report</title>\n";
  out +=
      "  <style>\n"
      "    text { font-family: 'DejaVu Sans', Arial, Helvetica, sans-serif; fill: #1a1a1a; }\n"
      "    .heading { font-size: 20px; font-weight: bold; }\n"
      "    .title { font-size: 14px; font-weight: bold; }\n"
      "    .label { font-size: 12px; }\n"
      "    .tick { font-size: 11px; }\n"
      "    .marker { font-size: 11px; fill: #c0392b; }\n"
      "    .frame { fill: none; stroke: #444; stroke-width: 1; }\n"
      "    .grid { stroke: #ddd; stroke-width: 0.7; }\n"
      "    .zero { stroke: #999; stroke-width: 0.9; }\n"
      "    .axis { stroke: #444; stroke-width: 1; }\n"
      "  </style>\n";
  out += "  <rect x=\"0\" y=\"0\" width=\"" + number(kPageWidth) + "\" height=\"" + number(height) +
         "\" fill=\"#ffffff\"/>\n";

  const Summary summary = summarize(results.pairs);
  out += "  <text x=\"20\" y=\"34\" class=\"heading\">VEXLAN report</text>\n";
  out += "  <text x=\"20\" y=\"58\" class=\"label\">sample frequency " + shortestFloatText(results.sampleFrequency) +
         " Hz: window of " + std::to_string(results.windowSamples) + " samples from the stimulus, trailing mean over " +
         std::to_string(results.averagingSamples) + " samples</text>\n";
  std::string summaryLine = std::to_string(summary.succeeded) + " of " + std::to_string(results.pairs.size()) +
                            (results.pairs.size() == 1 ? " pair" : " pairs") + " computed";
  // Without a computed pair there is nothing to average, so the line ends after the count.
  if (summary.succeeded > 0)
    summaryLine += "; mean " + trimmed(formatSummaryField(summary.mean)) + ", range " + field(static_cast<float>(summary.minimum)) + " to " +
                   field(static_cast<float>(summary.maximum));
  out += "  <text x=\"20\" y=\"78\" class=\"label\">" + summaryLine + "</text>\n";

  double top = kHeaderHeight;
  const auto recordingPanel = [&](const char* eye, std::size_t index, const RecordingArgument& argument,
                                  const EyeSignals& signals) {
    // The lambda takes top by reference and moves it down one panel at the end, so the order of
    // its calls sets the layout.
    out += std::string("  <g class=\"panel recording\" id=\"") + eye + "-" + std::to_string(index + 1) + "\">\n";
    // The second letter tells "od" from "os".
    const std::string title = std::string(eye[1] == 'd' ? "OD " : "OS ") + std::to_string(index + 1) + ": " +
                              recordingName(argument);
    const std::string yLabel = "right minus left";
    const std::string yUnit = "(data units, usually µV)";
    if (!signals.available) {
      // A failure without a number means that no error was recorded for this recording, so the
      // reason given is the lack of a successful pair.
      page.emptyPanel(top, title,
                      signals.failure.number.empty() ? "not drawn: no pair with this recording succeeded"
                                                     : failureLine(signals.failure));
    } else {
      // The three curves share one range, so they can be compared by height in the same panel.
      page.startPanel(top, title, yLabel, yUnit,
                      valueRange({&signals.difference, &signals.movingMean, &signals.detrended}));
      page.legend({{"difference", kDifferenceColour}, {"trailing mean", kMeanColour}, {"detrended", kDetrendedColour}});
      page.analysisMarker();
      // Later elements are painted over earlier ones, so the detrended signal ends up on top.
      page.series(signals.difference, 1, kDifferenceColour, "");
      page.series(signals.movingMean, 1, kMeanColour, "6 3");
      page.series(signals.detrended, 1, kDetrendedColour, "");
    }
    out += "  </g>\n";
    top += kPanelHeight;
  };
  // Signals may be fewer than recordings, since they are filled only on request; a default
  // EyeSignals stands in for one that is not there.
  for (std::size_t i = 0; i < results.od.size(); ++i)
    recordingPanel("od", i, results.od[i], i < results.odSignals.size() ? results.odSignals[i] : EyeSignals{});
  for (std::size_t i = 0; i < results.os.size(); ++i)
    recordingPanel("os", i, results.os[i], i < results.osSignals.size() ? results.osSignals[i] : EyeSignals{});

  for (std::size_t p = 0; p < results.pairs.size(); ++p) {
    const PairResult& pair = results.pairs[p];
    out += "  <g class=\"panel pair\" id=\"pair-" + std::to_string(p + 1) + "\">\n";
    // pair.od and pair.os count from 0; adding 1 makes them agree with the numbers in the
    // recording panels' titles.
    std::string title = "OD " + std::to_string(pair.od + 1) + " × OS " + std::to_string(pair.os + 1) + ": ";
    title += pair.ok ? "coefficient " + field(pair.coefficient) + " (" +
                           shortestFloatText(pair.coefficient) + ")"
                     : std::string("no coefficient");
    const std::string yLabel = "product OD × OS";
    const std::string yUnit = "(data units², usually µV²)";
    // A named empty vector lets the reference below bind to either choice without copying the
    // product signal.
    const std::vector<float> empty;
    const std::vector<float>& product = p < results.productSignals.size() ? results.productSignals[p] : empty;
    if (!pair.ok || product.empty()) {
      page.emptyPanel(top, title, pair.ok ? std::string("not drawn") : failureLine(pair.failure));
    } else {
      page.startPanel(top, title, yLabel, yUnit, valueRange({&product}));
      page.legend({{"OD detrended × OS detrended", kProductColour}});
      page.analysisMarker();
      // The product's first element belongs to sample M, not sample 1: with M = 20 at 1000 Hz it
      // is drawn at 19 ms, where the analysis marker stands.
      page.series(product, results.averagingSamples, kProductColour, "");
    }
    // The caption is written for drawn and empty panels alike, so a failed pair still names both
    // of its recordings.
    out += "  <text x=\"" + number(kPlotLeft) + "\" y=\"" + number(top + kPanelHeight - 8) + "\" class=\"tick\">OD " +
           recordingName(results.od[pair.od]) + "   ×   OS " + recordingName(results.os[pair.os]) + "</text>\n";
    out += "  </g>\n";
    top += kPanelHeight;
  }
  out += "</svg>\n";
  return out;
}

}  // namespace vexlan::report
