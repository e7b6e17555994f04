// The measures the pages are laid out by: text widths from the font's
// advances, names shortened in the middle, lines broken to a width, XML
// escaping, and value axes whose labels stay short at any magnitude.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pages/pages_internal.h"

namespace vexlan::report {
namespace {

TEST(ReportPageText, WidthsFromTheFontsAdvances) {
  // "0" is 1303/2048 em in DejaVu Sans, 1425/2048 in its bold.
  EXPECT_DOUBLE_EQ(textWidth("0", 2048.0, false), 1303.0);
  EXPECT_DOUBLE_EQ(textWidth("00", 2048.0, true), 2850.0);
  EXPECT_DOUBLE_EQ(textWidth("", 3.2, false), 0.0);
  // Every other character is taken wider than the font's widest common glyph.
  EXPECT_GT(textWidth("µ", 2048.0, false), 2048.0);
  EXPECT_DOUBLE_EQ(textWidth("\xff", 2048.0, false), textWidth("µ", 2048.0, false));
}

TEST(ReportPageText, NamesShortenedInTheMiddle) {
  const std::string name = "recording-of-the-right-eye-number-000017.dat";
  EXPECT_EQ(middleEllipsis(name, 3.0, 1000.0), name);
  const double width = textWidth(name, 3.0, false) / 2;
  const std::string shortened = middleEllipsis(name, 3.0, width);
  EXPECT_LE(textWidth(shortened, 3.0, false), width);
  EXPECT_EQ(shortened.substr(0, 5), "recor");
  EXPECT_NE(shortened.find("…"), std::string::npos);
  // The end, with the number and the extension, is kept.
  EXPECT_EQ(shortened.substr(shortened.size() - 8), "0017.dat");
  // Multi-byte characters are never cut.
  const std::string shortGreek = middleEllipsis("αβγδεζηθικλμνξοπρστυφχψω.dat", 3.0, 30.0);
  EXPECT_LE(textWidth(shortGreek, 3.0, false), 30.0);
  EXPECT_EQ(xmlText(shortGreek), shortGreek) << "not UTF-8 any more";
}

TEST(ReportPageText, LinesBrokenToTheWidth) {
  const struct {
    std::string text;
    double width;
    std::vector<std::string> lines;
  } cases[] = {
      {"error F6416: file not found (od.dat)", 1000.0, {"error F6416: file not found (od.dat)"}},
      {"error F6416: file not found (od.dat)", textWidth("error F6416: file not", 3.0, false) + 0.01,
       {"error F6416: file not", "found (od.dat)"}},
      // No blank: broken between two characters.
      {"abcdefghij", textWidth("abcd", 3.0, false) + 0.01, {"abcd", "efgh", "ij"}},
      {"", 10.0, {""}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(wrapText(c.text, 3.0, c.width), c.lines) << c.text;
    for (const std::string& line : wrapText(c.text, 3.0, c.width)) EXPECT_LE(textWidth(line, 3.0, false), c.width);
  }
}

TEST(ReportPageText, XmlTextEscapesMarkupAndBadBytes) {
  EXPECT_EQ(xmlText("a&b <c> \"d\" 'e'"), "a&amp;b &lt;c&gt; &quot;d&quot; &apos;e&apos;");
  EXPECT_EQ(xmlText("tab\there\n"), "tab\xEF\xBF\xBDhere\xEF\xBF\xBD");
  EXPECT_EQ(xmlText("\xff.dat"), "\xEF\xBF\xBD.dat");
  EXPECT_EQ(xmlText("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD");  // an overlong "/"
  EXPECT_EQ(xmlText("µV²"), "µV²");
}

// What reaches the renderer from a header, a file name or the command line:
// UTF-8 as it stands, Latin-1 made UTF-8, and never a character that would
// steer the text or break the XML, each such one shown as U+FFFD.
TEST(ReportPageText, TextsFromOutsideReachTheRendererClean) {
  const std::string kFffd = "\xEF\xBF\xBD";
  const struct {
    const char* what;
    std::string bytes, shown;
  } cases[] = {
      {"UTF-8", "M\xC3\xBCller \xC3\x86r\xC3\xB8 \xC5\x81\xC3\xB3" "d\xC5\xBA",
       "M\xC3\xBCller \xC3\x86r\xC3\xB8 \xC5\x81\xC3\xB3" "d\xC5\xBA"},
      {"Latin-1", "M\xFCller", "M\xC3\xBCller"},
      {"right to left as it stands", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD8\xB3\xD9\x84\xD8\xA7\xD9\x85",
       "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD8\xB3\xD9\x84\xD8\xA7\xD9\x85"},
      {"markup", "<script>alert('&amp;')</script>", "&lt;script&gt;alert(&apos;&amp;amp;&apos;)&lt;/script&gt;"},
      {"C0 and DEL", std::string("\x01\x1B[2J\x7F\0", 7), kFffd + kFffd + "[2J" + kFffd + kFffd},
      {"C1 in UTF-8", "a\xC2\x85\xC2\x9B" "b", "a" + kFffd + kFffd + "b"},
      {"C1 in Latin-1", "a\x85\x9B\xE9", "a" + kFffd + kFffd + "\xC3\xA9"},
      {"override", "\xE2\x80\xAEHarry\xE2\x80\xAC", kFffd + "Harry" + kFffd},
      {"isolate", "\xE2\x81\xA7x\xE2\x81\xA9", kFffd + "x" + kFffd},
      {"right-to-left mark kept", "a\xE2\x80\x8F", "a\xE2\x80\x8F"},
      {"no XML characters", "\xEF\xBF\xBE\xEF\xBF\xBF", kFffd + kFffd},
  };
  for (const auto& c : cases) EXPECT_EQ(xmlText(utf8Text(c.bytes)), c.shown) << c.what;
}

// The pages name a recording by its file and stimulus, each decided alone.
TEST(ReportPageText, RecordingCaptionDecidesEachText) {
  RecordingArgument argument;
  argument.file = "M\xFCller.edf";  // Latin-1
  argument.locator = "r\xC3\xA9ponse#all";  // UTF-8
  argument.averaged = true;
  argument.sweeps = 2;
  EXPECT_EQ(recordingCaption(argument), "M\xC3\xBCller.edf @ r\xC3\xA9ponse#all: 2 sweeps averaged, 0 rejected");
  argument.averaged = false;
  argument.row = 301;
  EXPECT_EQ(recordingCaption(argument), "M\xC3\xBCller.edf, row 301");
}

// Labels of any magnitude stay a few characters long; the power of ten is
// named once, in the caption.
TEST(ReportPageText, AxisLabelsShortAtAnyMagnitude) {
  const struct {
    double low, high;
    int exponent;
    std::vector<std::string> labels;
  } cases[] = {
      {-7.3, 8.1, 0, {"-10", "-5", "0", "5", "10"}},
      {-2.5e-5, 2.4e-5, -6, {"-30", "-20", "-10", "0", "10", "20", "30"}},
      {0.0, 1.2e7, 6, {"0", "2", "4", "6", "8", "10", "12"}},
      {-0.04, 0.09, 0, {"-0.04", "-0.02", "0", "0.02", "0.04", "0.06", "0.08", "0.10"}},
      {0.0, 0.004, -3, {"0", "1", "2", "3", "4"}},
      {3.0, 3.0, 0, {"1", "2", "3", "4", "5"}},  // flat: a range around the value
  };
  for (const auto& c : cases) {
    const ValueAxis axis = valueAxis(c.low, c.high, 4);
    EXPECT_EQ(axis.exponent, c.exponent) << c.low << " " << c.high;
    EXPECT_EQ(axis.labels, c.labels) << c.low << " " << c.high;
    EXPECT_LE(axis.low, c.low);
    EXPECT_GE(axis.high, c.high);
  }
}

TEST(ReportPageText, PlotFormatOfTheName) {
  EXPECT_EQ(plotFormatOf("r.pdf"), PlotFormat::Pdf);
  EXPECT_EQ(plotFormatOf("R.SVG"), PlotFormat::Svg);
  EXPECT_EQ(plotFormatOf("a/b.png"), PlotFormat::Png);
  EXPECT_EQ(plotFormatOf("a.pdf/b"), std::nullopt);
  EXPECT_EQ(plotFormatOf("out."), std::nullopt);
  EXPECT_EQ(plotFormatOf("out.jpeg"), std::nullopt);
}

}  // namespace
}  // namespace vexlan::report
