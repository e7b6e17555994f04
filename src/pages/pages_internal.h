// The printed report's pages inside vexlan-report: drawn once as SVG, in
// millimetres on an A4 sheet, and rendered to PDF and PNG from that drawing.
//
//   drawReportPages(results, request)             -> page 1 (summary, matrix, ...),
//                                                    then the waveform pages
//   textWidth("OD 1", 3.2, false)                 -> 7.68 (mm, DejaVu Sans advances)
//   middleEllipsis("long-patient-name.dat", 3.2, 20) -> "long-p…name.dat"
//   tickLabels(-2.5e-5 .. 2.5e-5)                 -> "-20" .. "20" with the factor "1e-6"
//
// Widths are estimated from the font's own advance widths (no kerning, which
// only narrows), so that the layout decides every position before anything
// is rendered and the SVG, PDF and PNG show one and the same page.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pages/pages.h"
#include "report/report.h"
#include "report/writers.h"
#include "support/utf8_text.h"

namespace vexlan::report {

// The sheet, in millimetres.
inline constexpr double kPageWidth = 210.0;
inline constexpr double kPageHeight = 297.0;

// The frame every page shares: margins on every side, the content between,
// the page number below it.
inline constexpr double kMargin = 15.0;
inline constexpr double kContentLeft = kMargin;
inline constexpr double kContentRight = kPageWidth - kMargin;
inline constexpr double kContentWidth = kContentRight - kContentLeft;
inline constexpr double kContentTop = kMargin;
inline constexpr double kContentBottom = kPageHeight - kMargin;
inline constexpr double kFooterBaseline = kPageHeight - 8.0;

// Text sizes (mm; 1 mm is 2.83 pt): body 9 pt, small 7.4 pt, title 20 pt.
inline constexpr double kBodySize = 3.2;
inline constexpr double kSmallSize = 2.6;
inline constexpr double kHeadingSize = 4.2;
inline constexpr double kTitleSize = 7.0;
// Baseline to baseline, as a multiple of the text size.
inline constexpr double kLineSpacing = 1.45;

// One page's drawing: SVG elements in page coordinates (mm), without the
// document around them.
using PageDrawing = std::string;

// A bookmark of the PDF: the text it shows (as the page titles what it
// leads to), the page (0 the first) and the height on it (mm from the top);
// level 0 at the outline's top, level 1 under the level 0 before it.
struct OutlineEntry {
  std::string title;
  std::size_t page = 0;
  double top = 0.0;
  int level = 0;
};
using Outline = std::vector<OutlineEntry>;

// Every page of the report, page 1 first, each numbered "page k of n"; the
// outline of what they show where asked: "Summary" (its sections under
// it), "Recordings" (each recording's panel), "Pairs" (each pair's panel).
std::vector<PageDrawing> drawReportPages(const ReportResults& results, const PlotRequest& request,
                                         Outline* outline = nullptr);
// Page 1 to the matrix and the failures, and the waveform pages: each part
// appends its pages and their bookmarks; the numbers are added by drawReportPages.
void drawSummaryPages(const ReportResults& results, const PlotRequest& request, std::vector<PageDrawing>& pages,
                      Outline& outline);
void drawWaveformPages(const ReportResults& results, const PlotRequest& request, std::vector<PageDrawing>& pages,
                       Outline& outline);

// The patient in brief, for the foot of every page ("Haagse Harry,
// MCH-0234567", the --patient text); empty when the files do not agree.
std::string pageFootNote(const ReportResults& results, const PlotRequest& request);
// The line for standard error when the headers name different patients or
// one that --patient does not (it holds neither the name nor the code):
//   "patient mismatch: a.edf: Haagse Harry, MCH-0234567; b.edf: Anna Jansen; check that ..."
std::optional<std::string> patientMismatchLine(const ReportResults& results, const PlotRequest& request);

// A page as a document of its own (for rendering), and all pages one below
// the other in one document (the SVG file).
std::string pageDocument(const PageDrawing& page);
std::string stackedDocument(const std::vector<PageDrawing>& pages);

// PDF of every page with the outline as its bookmarks, PNG of one, by the
// renderer module (loaded by the first call); throw Error (PlotFailed) when
// it cannot be loaded or rendering fails.
std::string renderPdf(const std::vector<PageDrawing>& pages, const Outline& outline = {});
std::string renderPng(const PageDrawing& page);

// Text ---------------------------------------------------------------------

// The family every text is set in, and the files it comes from.
inline constexpr const char* kFontFamily = "DejaVu Sans";

// The advance width of UTF-8 text set at `size` (mm), bold or not.
double textWidth(std::string_view text, double size, bool bold);
// The text itself when it fits `width`, else its start and end around "…".
std::string middleEllipsis(std::string_view text, double size, double width, bool bold = false);
// ASCII letters in lower case, for names compared without regard to case:
// lowered("Rep.PNG") -> "rep.png".
std::string lowered(std::string_view text);
// Lines of at most `width`, broken after blanks where possible, else
// anywhere between two characters (file names have no blanks).
std::vector<std::string> wrapText(std::string_view text, double size, double width, bool bold = false);
// A character that is invisible or steers the text, as the pages show it:
// the control characters (C0, DEL, C1) and the format characters (general
// category Cf: the bidirectional marks, embeddings, overrides and isolates,
// the soft hyphen, zero-width characters, U+FEFF, tags, ...) and U+FFFE,
// U+FFFF as "<U+XXXX>"; any other character as nothing (it stands as it is).
//   shownAs(0x202E) -> "<U+202E>"   shownAs(0x1B) -> "<U+001B>"   shownAs('a') -> ""
std::string shownAs(char32_t code);
// The UTF-8 text with each such character as its escape.
std::string visibleText(std::string_view text);
// A name from outside (a file, a stimulus, a header field, --patient) as the
// pages draw it: Unicode through utf8Text, every invisible character shown,
// and, unless it is ASCII, isolated (U+2068 ... U+2069), so that its letters
// can never reorder the text around it:
//   "od.dat" -> "od.dat"   "abc\u202Edef.dat" -> "abc<U+202E>def.dat"   "\u05D0.dat" -> "\u2068\u05D0.dat\u2069"
std::string pageName(std::string_view bytes);
// The text without the names' isolates (for the PDF's bookmarks).
std::string withoutIsolates(std::string_view text);
// XML character data: markup characters as entities, every character
// shownAs escapes as its escape, except the isolates that pair up (the
// names'); bytes that are not UTF-8 as U+FFFD.
// The texts from outside reach it through pageName or utf8Text:
//   xmlText("<b> & \x1b") -> "&lt;b&gt; &amp; &lt;U+001B&gt;"    xmlText(utf8Text("M\xFCller")) -> "Müller"
std::string xmlText(std::string_view text);
// A coordinate or length: two decimals, "-0.00" as "0".
std::string mm(double value);

// One <text> element; `anchor` is "start", "middle" or "end".
struct TextStyle {
  double size = 3.2;
  bool bold = false;
  const char* anchor = "start";
  const char* colour = "#1a1a1a";
};
std::string textElement(double x, double y, std::string_view text, const TextStyle& style);

// Axis ticks ---------------------------------------------------------------

// A value axis: its ends on ticks `step` apart, labels divided by 10^exponent.
struct ValueAxis {
  double low = -1.0, high = 1.0, step = 0.5;
  int exponent = 0;           // labels are value / 10^exponent; 0: as they stand
  std::vector<double> ticks;  // low, low + step, ..., high
  std::vector<std::string> labels;
};
// The axis over [low, high], about `targetTicks` ticks; an empty or flat
// range gets one around its value.
ValueAxis valueAxis(double low, double high, int targetTicks);
// "1e-6" for exponent -6.
std::string exponentText(int exponent);

// A recording as the pages name it: "od.dat, row 301", or for an average
// "n170.bdf @ face#all: 120 sweeps averaged, 3 rejected"; the file and the
// stimulus each through pageName.
std::string recordingCaption(const RecordingArgument& argument);

}  // namespace vexlan::report
