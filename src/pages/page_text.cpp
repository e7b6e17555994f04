// Text on the report's pages: widths from the font's advances, shortening
// in the middle, line breaking, XML escaping, and the value axes' labels.
//
//   textWidth("0", 3.2, false)        -> 2.04    (1303/2048 em)
//   middleEllipsis("abcdefghij.dat", 3.2, 14) -> "abcd…j.dat"
//   valueAxis(-2.5e-5, 2.5e-5, 6)     -> ticks -3e-5 .. 3e-5 by 1e-5, labels "-30" .. "30",
//                                        exponent -6
//   valueAxis(0, 1.2e7, 6)            -> labels "0" "2" .. "12", exponent 6
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>

#include "pages/pages_internal.h"

namespace vexlan::report {
namespace {

// Advance widths of DejaVu Sans and DejaVu Sans Bold (fonts-dejavu-core
// 2.37, the hmtx table) for U+0020..U+007E, in units of 1/2048 em.
constexpr double kUnitsPerEm = 2048.0;
constexpr std::array<std::uint16_t, 95> kRegularAdvances = {
    651,  821,  942,  1716, 1303, 1946, 1597, 563,  799,  799,  1024, 1716, 651,  739,  651,  690,
    1303, 1303, 1303, 1303, 1303, 1303, 1303, 1303, 1303, 1303, 690,  690,  1716, 1716, 1716, 1087,
    2048, 1401, 1405, 1430, 1577, 1294, 1178, 1587, 1540, 604,  604,  1343, 1141, 1767, 1532, 1612,
    1235, 1612, 1423, 1300, 1251, 1499, 1401, 2025, 1403, 1251, 1403, 799,  690,  799,  1716, 1024,
    1024, 1255, 1300, 1126, 1300, 1260, 721,  1300, 1298, 569,  569,  1186, 569,  1995, 1298, 1253,
    1300, 1300, 842,  1067, 803,  1298, 1212, 1675, 1212, 1212, 1075, 1303, 690,  1303, 1716};
constexpr std::array<std::uint16_t, 95> kBoldAdvances = {
    713,  934,  1067, 1716, 1425, 2052, 1786, 627,  936,  936,  1071, 1716, 778,  850,  778,  748,
    1425, 1425, 1425, 1425, 1425, 1425, 1425, 1425, 1425, 1425, 819,  819,  1716, 1716, 1716, 1188,
    2048, 1585, 1561, 1503, 1700, 1399, 1399, 1681, 1714, 762,  762,  1587, 1305, 2038, 1714, 1741,
    1501, 1741, 1577, 1475, 1397, 1663, 1585, 2259, 1579, 1483, 1485, 936,  748,  936,  1716, 1024,
    1024, 1382, 1466, 1214, 1466, 1389, 891,  1466, 1458, 702,  702,  1362, 702,  2134, 1458, 1407,
    1466, 1466, 1010, 1219, 979,  1458, 1335, 1892, 1321, 1335, 1192, 1458, 748,  1458, 1716};
// Any other character: wider than 99 % of the font's glyphs below U+3000
// (2550 units) and than the box drawn for a glyph the font lacks.
constexpr double kOtherAdvance = 2600.0;

constexpr const char* kEllipsis = "\xE2\x80\xA6";  // U+2026
constexpr const char* kReplacement = "\xEF\xBF\xBD";

// Characters a text from outside must not bring onto the page: control
// characters (C0, DEL, C1), which would steer or break the text; the
// explicit embeddings, overrides and isolates, which would turn the rest of
// a name around ("Harry" set as "yrraH"), while right-to-left letters take
// their direction by themselves; and U+FFFE and U+FFFF, no characters of
// XML 1.0.  U+FFFD is here too: it stands for every byte that is no UTF-8.
bool steersOrBreaks(char32_t code) {
  return code < 0x20 || (code >= 0x7F && code <= 0x9F) || (code >= 0x202A && code <= 0x202E) ||
         (code >= 0x2066 && code <= 0x2069) || (code >= 0xFFFD && code <= 0xFFFF);
}

double advanceOf(char32_t code, bool bold) {
  if (code >= 0x20 && code <= 0x7E) return (bold ? kBoldAdvances : kRegularAdvances)[code - 0x20];
  return kOtherAdvance;
}

// The characters of the text, each as its bytes and its width in em.
struct Glyph {
  std::size_t start = 0, length = 0;
  double width = 0.0;
};
std::vector<Glyph> glyphsOf(std::string_view text, bool bold) {
  std::vector<Glyph> glyphs;
  for (std::size_t i = 0; i < text.size();) {
    char32_t code = 0;
    const std::size_t length = utf8SequenceAt(text, i, code);
    glyphs.push_back({i, length, advanceOf(code, bold) / kUnitsPerEm});
    i += length;
  }
  return glyphs;
}

}  // namespace

double textWidth(std::string_view text, double size, bool bold) {
  double em = 0.0;
  for (const Glyph& glyph : glyphsOf(text, bold)) em += glyph.width;
  return em * size;
}

std::string middleEllipsis(std::string_view text, double size, double width, bool bold) {
  if (textWidth(text, size, bold) <= width) return std::string(text);
  const std::vector<Glyph> glyphs = glyphsOf(text, bold);
  double room = width / size - kOtherAdvance / kUnitsPerEm;  // the ellipsis, measured as textWidth does
  // Take characters from both ends in turn, the end first (it holds the
  // extension and the distinguishing number of a series of files).
  std::size_t head = 0, tail = glyphs.size();
  for (bool fromEnd = true; head < tail; fromEnd = !fromEnd) {
    const Glyph& next = fromEnd ? glyphs[tail - 1] : glyphs[head];
    if (next.width > room) break;
    room -= next.width;
    if (fromEnd) --tail; else ++head;
  }
  const std::size_t headBytes = head == 0 ? 0 : glyphs[head - 1].start + glyphs[head - 1].length;
  const std::size_t tailBytes = tail == glyphs.size() ? text.size() : glyphs[tail].start;
  return std::string(text.substr(0, headBytes)) + kEllipsis + std::string(text.substr(tailBytes));
}

std::vector<std::string> wrapText(std::string_view text, double size, double width, bool bold) {
  std::vector<std::string> lines;
  const std::vector<Glyph> glyphs = glyphsOf(text, bold);
  const double room = width / size;
  std::size_t lineStart = 0;  // glyph index
  while (lineStart < glyphs.size()) {
    double used = 0.0;
    std::size_t end = lineStart, lastBlank = 0;
    bool blankSeen = false;
    while (end < glyphs.size() && (end == lineStart || used + glyphs[end].width <= room)) {
      if (text[glyphs[end].start] == ' ') {
        lastBlank = end;
        blankSeen = true;
      }
      used += glyphs[end++].width;
    }
    // Break at the blank that did not fit, else after the last one that did.
    const bool atBlank = end < glyphs.size() && text[glyphs[end].start] == ' ';
    if (atBlank) ++end;
    else if (end < glyphs.size() && blankSeen && lastBlank > lineStart) end = lastBlank + 1;
    const std::size_t from = glyphs[lineStart].start;
    const std::size_t to = end == glyphs.size() ? text.size() : glyphs[end].start;
    std::string line(text.substr(from, to - from));
    while (!line.empty() && line.back() == ' ') line.pop_back();
    lines.push_back(std::move(line));
    lineStart = end;
  }
  if (lines.empty()) lines.emplace_back();
  return lines;
}

std::string xmlText(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    char32_t code = 0;
    const std::size_t length = utf8SequenceAt(text, i, code);
    switch (code) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default:
        if (steersOrBreaks(code))
          out += kReplacement;
        else
          out.append(text.substr(i, length));
    }
    i += length;
  }
  return out;
}

std::string mm(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  std::string result = text;
  if (result == "-0.00") return "0";
  // "12.50" -> "12.5", "12.00" -> "12": fewer bytes in every large report.
  if (result.find('.') != std::string::npos) {
    while (result.back() == '0') result.pop_back();
    if (result.back() == '.') result.pop_back();
  }
  return result;
}

std::string textElement(double x, double y, std::string_view text, const TextStyle& style) {
  std::string out = "<text x=\"" + mm(x) + "\" y=\"" + mm(y) + "\" font-size=\"" + mm(style.size) + "\"";
  if (style.bold) out += " font-weight=\"bold\"";
  if (std::string_view(style.anchor) != "start") out += std::string(" text-anchor=\"") + style.anchor + "\"";
  if (std::string_view(style.colour) != "#1a1a1a") out += std::string(" fill=\"") + style.colour + "\"";
  out += ">" + xmlText(text) + "</text>\n";
  return out;
}

std::string recordingCaption(const RecordingArgument& argument) {
  const std::string file = utf8Text(argument.file);
  if (argument.averaged)
    return file + " @ " + utf8Text(argument.locator) + ": " + std::to_string(argument.sweeps) +
           (argument.sweeps == 1 ? " sweep" : " sweeps") + " averaged, " + std::to_string(argument.rejected) +
           " rejected";
  return file + ", row " + std::to_string(argument.row);
}

// Value axes ---------------------------------------------------------------

namespace {

// Labels stay short: outside 0.01 .. 10000 the values are shown in units of
// a power of ten (a multiple of 3, as engineering notation) named once.
constexpr double kPlainLabelsAbove = 0.01;
constexpr double kPlainLabelsBelow = 1e4;

// A step of 1, 2 or 5 times a power of ten giving about `targetTicks` ticks.
double niceStep(double span, int targetTicks) {
  const double rough = span / targetTicks;
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  const double fraction = rough / power;
  return power * (fraction < 1.5 ? 1.0 : fraction < 3.5 ? 2.0 : fraction < 7.5 ? 5.0 : 10.0);
}

std::string tickText(double value, double step, int exponent) {
  const double scale = std::pow(10.0, exponent);
  if (std::fabs(value) < step * 1e-6) return "0";
  const int decimals = std::max(0, exponent - static_cast<int>(std::floor(std::log10(step) + 1e-9)));
  char text[48];
  std::snprintf(text, sizeof text, "%.*f", decimals, value / scale);
  return text;
}

}  // namespace

ValueAxis valueAxis(double low, double high, int targetTicks) {
  ValueAxis axis;
  if (!(low <= high) || !std::isfinite(low) || !std::isfinite(high)) {
    low = -1.0;
    high = 1.0;
  }
  if (high - low <= 1e-12 * std::max(std::fabs(low), std::fabs(high)) || high == low) {
    const double pad = high == 0.0 ? 1.0 : std::fabs(high) * 0.5;
    low -= pad;
    high += pad;
  }
  axis.step = niceStep(high - low, targetTicks);
  const double first = std::floor(low / axis.step), last = std::ceil(high / axis.step);
  axis.low = first * axis.step;
  axis.high = last * axis.step;
  const double largest = std::max(std::fabs(axis.low), std::fabs(axis.high));
  if (largest >= kPlainLabelsBelow || largest < kPlainLabelsAbove)
    axis.exponent = 3 * static_cast<int>(std::floor(std::log10(largest) / 3.0));
  for (double k = first; k <= last; k += 1.0) {
    axis.ticks.push_back(k * axis.step);
    axis.labels.push_back(tickText(k * axis.step, axis.step, axis.exponent));
  }
  return axis;
}

std::string exponentText(int exponent) { return "1e" + std::to_string(exponent); }

}  // namespace vexlan::report
