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
  EXPECT_EQ(xmlText("tab\there\n"), "tab&lt;U+0009&gt;here&lt;U+000A&gt;");
  EXPECT_EQ(xmlText("\xff.dat"), "\xEF\xBF\xBD.dat");
  EXPECT_EQ(xmlText("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD");  // an overlong "/"
  EXPECT_EQ(xmlText("µV²"), "µV²");
  // Isolates that pair up are the names' own; one alone is shown.
  EXPECT_EQ(xmlText("\u2068\u05D0\u2069, row 1"), "\u2068\u05D0\u2069, row 1");
  EXPECT_EQ(xmlText("\u2068a\u2068b\u2069"), "&lt;U+2068&gt;a\u2068b\u2069");
  EXPECT_EQ(xmlText("a\u2069"), "a&lt;U+2069&gt;");
}

// Every character that is invisible or steers the text is shown as its
// code point, one rule for all: control characters and general category Cf.
TEST(ReportPageText, InvisibleCharactersShownByCodePoint) {
  const struct {
    char32_t code;
    const char* shown;
  } cases[] = {
      {0x00, "<U+0000>"},     {0x1B, "<U+001B>"},     {0x7F, "<U+007F>"},     {0x85, "<U+0085>"},
      {0xAD, "<U+00AD>"},     {0x600, "<U+0600>"},    {0x605, "<U+0605>"},    {0x61C, "<U+061C>"},
      {0x6DD, "<U+06DD>"},    {0x70F, "<U+070F>"},    {0x180E, "<U+180E>"},   {0x200B, "<U+200B>"},
      {0x200E, "<U+200E>"},   {0x200F, "<U+200F>"},   {0x202A, "<U+202A>"},   {0x202E, "<U+202E>"},
      {0x2060, "<U+2060>"},   {0x2064, "<U+2064>"},   {0x2066, "<U+2066>"},   {0x2069, "<U+2069>"},
      {0x206F, "<U+206F>"},   {0xFEFF, "<U+FEFF>"},   {0xFFF9, "<U+FFF9>"},   {0xFFFB, "<U+FFFB>"},
      {0xFFFE, "<U+FFFE>"},   {0x110BD, "<U+110BD>"}, {0x1BCA0, "<U+1BCA0>"}, {0x1BCA3, "<U+1BCA3>"},
      {0x1D173, "<U+1D173>"}, {0x1D17A, "<U+1D17A>"}, {0xE0001, "<U+E0001>"}, {0xE0020, "<U+E0020>"},
      {0xE007F, "<U+E007F>"},
      // Visible neighbours of those ranges stand as they are.
      {0x20, ""},             {0x7E, ""},             {0xA0, ""},             {0xAE, ""},
      {0x606, ""},            {0x200A, ""},           {0x2010, ""},           {0x2065, ""},
      {0xFFFD, ""},           {0x1D172, ""},          {0x1D17B, ""},          {0xE0080, ""},
      {0x05D0, ""},           {0x0627, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(shownAs(c.code), c.shown) << std::hex << static_cast<unsigned>(c.code);
}

// What reaches the renderer from a header, a file name or the command line:
// UTF-8 as it stands, Latin-1 made UTF-8, every invisible character shown,
// and a name beyond ASCII isolated, so that it cannot reorder its neighbours.
TEST(ReportPageText, TextsFromOutsideReachTheRendererClean) {
  const std::string kStart = "\u2068", kEnd = "\u2069";
  const struct {
    const char* what;
    std::string bytes, shown;
  } cases[] = {
      {"ASCII as it stands", "od.dat", "od.dat"},
      {"UTF-8", "M\xC3\xBCller \xC3\x86r\xC3\xB8 \xC5\x81\xC3\xB3" "d\xC5\xBA",
       kStart + "M\xC3\xBCller \xC3\x86r\xC3\xB8 \xC5\x81\xC3\xB3" "d\xC5\xBA" + kEnd},
      {"Latin-1", "M\xFCller", kStart + "M\xC3\xBCller" + kEnd},
      {"right to left, isolated", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD8\xB3\xD9\x84\xD8\xA7\xD9\x85",
       kStart + "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD8\xB3\xD9\x84\xD8\xA7\xD9\x85" + kEnd},
      {"markup", "<script>alert('&amp;')</script>", "&lt;script&gt;alert(&apos;&amp;amp;&apos;)&lt;/script&gt;"},
      {"C0 and DEL", std::string("\x01\x1B[2J\x7F\0", 7), "&lt;U+0001&gt;&lt;U+001B&gt;[2J&lt;U+007F&gt;&lt;U+0000&gt;"},
      {"C1 in UTF-8", "a\xC2\x85\xC2\x9B" "b", "a&lt;U+0085&gt;&lt;U+009B&gt;b"},
      {"C1 in Latin-1", "a\x85\x9B\xE9", kStart + "a&lt;U+0085&gt;&lt;U+009B&gt;\xC3\xA9" + kEnd},
      {"override", "abc\xE2\x80\xAE" "def.dat", "abc&lt;U+202E&gt;def.dat"},
      {"the name's own isolates", "\xE2\x81\xA7x\xE2\x81\xA9", "&lt;U+2067&gt;x&lt;U+2069&gt;"},
      {"right-to-left mark", "\xD7\x90\xE2\x80\x8F", kStart + "\xD7\x90&lt;U+200F&gt;" + kEnd},
      {"no XML characters", "\xEF\xBF\xBE\xEF\xBF\xBF", "&lt;U+FFFE&gt;&lt;U+FFFF&gt;"},
  };
  for (const auto& c : cases) EXPECT_EQ(xmlText(pageName(c.bytes)), c.shown) << c.what;
}

// A name cut by the ellipsis or broken across lines stays isolated on each
// piece drawn, and its isolates take no width.
TEST(ReportPageText, CutNamesStayIsolated) {
  const std::string name = pageName("\xD7\x90" + std::string(60, 'a') + ".dat");
  const std::string caption = name + ", row 301";
  EXPECT_DOUBLE_EQ(textWidth(name, 3.0, false), textWidth(withoutIsolates(name), 3.0, false));
  const std::string head = middleEllipsis("OD 1: " + name, 3.0, 30.0);     // cut inside the name's end
  const std::string tail = middleEllipsis(caption, 3.0, 30.0);             // cut from inside to outside
  for (const std::string& shortened : {head, tail}) {
    EXPECT_EQ(xmlText(shortened).find("U+206"), std::string::npos) << shortened;
    EXPECT_LE(textWidth(shortened, 3.0, false), 30.0);
  }
  EXPECT_LT(tail.find("\u2069"), tail.find("row 301")) << "the isolate does not close before the row: " << tail;
  for (const std::string& line : wrapText(caption, 3.0, 40.0)) {
    EXPECT_EQ(xmlText(line).find("U+206"), std::string::npos) << line;
    if (line.find('a') != std::string::npos) {
      EXPECT_EQ(line.rfind("\u2068", 0), 0u) << line;  // every piece of the name opens its isolate
    }
  }
  // An escape is measured as drawn.
  EXPECT_DOUBLE_EQ(textWidth("\u202E", 3.0, false), textWidth("<U+202E>", 3.0, false));
}

// The pages name a recording by its file and stimulus, each decided alone.
TEST(ReportPageText, RecordingCaptionDecidesEachText) {
  RecordingArgument argument;
  argument.file = "M\xFCller.edf";  // Latin-1
  argument.locator = "r\xC3\xA9ponse#all";  // UTF-8
  argument.averaged = true;
  argument.sweeps = 2;
  EXPECT_EQ(recordingCaption(argument),
            "\u2068M\xC3\xBCller.edf\u2069 @ \u2068r\xC3\xA9ponse#all\u2069: 2 sweeps averaged, 0 rejected");
  argument.averaged = false;
  argument.row = 301;
  EXPECT_EQ(recordingCaption(argument), "\u2068M\xC3\xBCller.edf\u2069, row 301");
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
