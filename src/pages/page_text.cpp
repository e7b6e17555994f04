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
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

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
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";  // also for every byte that is no UTF-8

// The isolates the pages put around every name: U+2068 FIRST STRONG
// ISOLATE and U+2069 POP DIRECTIONAL ISOLATE.
constexpr char32_t kIsolateStart = 0x2068, kIsolateEnd = 0x2069;
constexpr const char* kIsolateStartText = "\xE2\x81\xA8";
constexpr const char* kIsolateEndText = "\xE2\x81\xA9";

double advanceOf(char32_t code, bool bold);

// The escape's width: "<U+202E>" as its characters.
double escapeAdvance(char32_t code, bool bold) {
  double units = 0.0;
  for (const char c : shownAs(code)) units += advanceOf(static_cast<unsigned char>(c), bold);
  return units;
}

double advanceOf(char32_t code, bool bold) {
  if (code >= 0x20 && code <= 0x7E) return (bold ? kBoldAdvances : kRegularAdvances)[code - 0x20];
  if (code == kIsolateStart || code == kIsolateEnd) return 0.0;  // a name's own isolates draw nothing
  if (!shownAs(code).empty()) return escapeAdvance(code, bold);
  return kOtherAdvance;
}

// How a cut piece of a text stands to the isolates around it: the ends it
// lacks the starts of, and the starts left open at its end.
struct IsolateBalance {
  int unopened = 0, open = 0;
};
IsolateBalance isolateBalance(std::string_view text) {
  IsolateBalance balance;
  for (std::size_t i = 0; i < text.size();) {
    char32_t code = 0;
    i += utf8SequenceAt(text, i, code);
    if (code == kIsolateStart) ++balance.open;
    else if (code == kIsolateEnd && balance.open > 0) --balance.open;
    else if (code == kIsolateEnd) ++balance.unopened;
  }
  return balance;
}

std::string repeated(const char* text, int count) {
  std::string out;
  for (int k = 0; k < count; ++k) out += text;
  return out;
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

std::string lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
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
  // A name cut on one side only stays isolated: its start or its end is put
  // back beside the ellipsis.
  const std::string_view headText = text.substr(0, headBytes), tailText = text.substr(tailBytes);
  const int open = isolateBalance(headText).open, unopened = isolateBalance(tailText).unopened;
  return std::string(headText) + repeated(kIsolateStartText, unopened - open) + kEllipsis +
         repeated(kIsolateEndText, open - unopened) + std::string(tailText);
}

std::vector<std::string> wrapText(std::string_view text, double size, double width, bool bold) {
  std::vector<std::string> lines;
  const std::vector<Glyph> glyphs = glyphsOf(text, bold);
  const double room = width / size;
  std::size_t lineStart = 0;  // glyph index
  int carried = 0;            // isolates open at the end of the line before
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
    // Each line is drawn alone: a name broken across lines is isolated on each.
    line = repeated(kIsolateStartText, carried) + line;
    carried = isolateBalance(line).open;
    lines.push_back(line + repeated(kIsolateEndText, carried));
    lineStart = end;
  }
  if (lines.empty()) lines.emplace_back();
  return lines;
}

std::string shownAs(char32_t code) {
  const bool control = code < 0x20 || (code >= 0x7F && code <= 0x9F);
  // U+FFFE and U+FFFF too: no characters of XML 1.0.
  const bool format = isFormatCharacter(code) || code == 0xFFFE || code == 0xFFFF;
  if (!control && !format) return "";
  char text[16];
  std::snprintf(text, sizeof text, "<U+%04X>", static_cast<unsigned>(code));
  return text;
}

std::string visibleText(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    char32_t code = 0;
    const std::size_t length = utf8SequenceAt(text, i, code);
    const std::string escape = shownAs(code);
    if (!escape.empty()) out += escape;
    else out.append(code == 0xFFFD ? kReplacement : text.substr(i, length));
    i += length;
  }
  return out;
}

std::string pageName(std::string_view bytes) {
  std::string name = visibleText(utf8Text(bytes));
  // ASCII, its controls shown, has no right-to-left letter and so runs left
  // to right with its neighbours as it stands: only other names need it.
  const bool ascii = std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  return ascii ? name : kIsolateStartText + name + kIsolateEndText;
}

std::string withoutIsolates(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size();) {
    char32_t code = 0;
    const std::size_t length = utf8SequenceAt(text, i, code);
    if (code != kIsolateStart && code != kIsolateEnd) out.append(text.substr(i, length));
    i += length;
  }
  return out;
}

std::string xmlText(std::string_view text) {
  // The isolates that pair up are the names' own; any other is shown.
  std::vector<std::size_t> starts, paired;
  for (std::size_t i = 0; i < text.size();) {
    char32_t code = 0;
    const std::size_t length = utf8SequenceAt(text, i, code);
    if (code == kIsolateStart) starts.push_back(i);
    if (code == kIsolateEnd && !starts.empty()) {
      paired.push_back(starts.back());
      paired.push_back(i);
      starts.pop_back();
    }
    i += length;
  }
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
        if ((code == kIsolateStart || code == kIsolateEnd) &&
            std::find(paired.begin(), paired.end(), i) != paired.end())
          out.append(text.substr(i, length));
        else if (const std::string escape = shownAs(code); !escape.empty())
          out += "&lt;" + escape.substr(1, escape.size() - 2) + "&gt;";
        else
          out.append(code == 0xFFFD ? kReplacement : text.substr(i, length));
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
  const std::string file = pageName(argument.file);
  if (argument.averaged)
    return file + " @ " + pageName(argument.locator) + ": " + std::to_string(argument.sweeps) +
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
