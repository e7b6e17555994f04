// The plot's documents: the pages put together as SVG, and rendered
// to PDF or PNG where asked.
//
//   --plot report.svg -> report.svg: every page, one below the other
//   --plot report.pdf -> report.pdf: every page, A4
//   --plot report.png -> report-1.png, report-2.png, ...: one image per page,
//                        an older report-4.png of this program's removed
#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "pages/pages_internal.h"

namespace vexlan::report {
namespace {

constexpr const char* kPageNumberColour = "#555555";
// The patient at the foot of each page, clear of the page number in the middle.
constexpr double kFootNoteWidth = kPageWidth / 2 - kContentLeft - 15.0;
// A gap between two pages of the SVG document, so that they read as sheets.
constexpr double kSheetGap = 6.0;

std::string documentStart(double height) {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"" +
         mm(kPageWidth) + "mm\" height=\"" + mm(height) + "mm\" viewBox=\"0 0 " + mm(kPageWidth) + " " + mm(height) +
         "\" font-family=\"" + kFontFamily + ", sans-serif\">\n<title>VEXLAN report</title>\n";
}

std::string sheet(double top) {
  return "<rect x=\"0\" y=\"" + mm(top) + "\" width=\"" + mm(kPageWidth) + "\" height=\"" + mm(kPageHeight) +
         "\" fill=\"#ffffff\"/>\n";
}

}  // namespace

std::string pagePath(const std::string& plotPath, std::size_t page) {
  const std::size_t dot = plotPath.rfind('.');
  return plotPath.substr(0, dot) + "-" + std::to_string(page) + plotPath.substr(dot);
}

std::optional<PlotFormat> plotFormatOf(std::string_view path) {
  const std::size_t dot = path.rfind('.');
  const std::size_t slash = path.rfind('/');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash) || dot + 1 == path.size())
    return std::nullopt;
  const std::string extension = lowered(path.substr(dot + 1));
  if (extension == "svg") return PlotFormat::Svg;
  if (extension == "pdf") return PlotFormat::Pdf;
  if (extension == "png") return PlotFormat::Png;
  return std::nullopt;
}

std::vector<PageDrawing> drawReportPages(const ReportResults& results, const PlotRequest& request,
                                         Outline* outline) {
  std::vector<PageDrawing> pages;
  Outline entries;
  drawSummaryPages(results, request, pages, entries);
  drawWaveformPages(results, request, pages, entries);
  if (outline != nullptr) *outline = std::move(entries);
  const std::string of = " of " + std::to_string(pages.size());
  // A page that strays from the others still says whose it is.
  const std::string patient = middleEllipsis(pageFootNote(results, request), kSmallSize, kFootNoteWidth);
  for (std::size_t k = 0; k < pages.size(); ++k) {
    pages[k] += textElement(kPageWidth / 2, kFooterBaseline, "page " + std::to_string(k + 1) + of,
                            {kSmallSize, false, "middle", kPageNumberColour});
    if (!patient.empty())
      pages[k] += textElement(kContentLeft, kFooterBaseline, patient, {kSmallSize, false, "start", kPageNumberColour});
  }
  return pages;
}

std::string pageDocument(const PageDrawing& page) {
  return documentStart(kPageHeight) + sheet(0.0) + page + "</svg>\n";
}

std::string stackedDocument(const std::vector<PageDrawing>& pages) {
  const double count = static_cast<double>(pages.size());
  const double height = count * kPageHeight + (count - 1.0) * kSheetGap;
  std::string out = documentStart(height);
  out += "<rect x=\"0\" y=\"0\" width=\"" + mm(kPageWidth) + "\" height=\"" + mm(height) + "\" fill=\"#cccccc\"/>\n";
  for (std::size_t k = 0; k < pages.size(); ++k) {
    const double top = static_cast<double>(k) * (kPageHeight + kSheetGap);
    out += "<g class=\"page\" id=\"page-" + std::to_string(k + 1) + "\" transform=\"translate(0 " + mm(top) + ")\">\n";
    out += sheet(0.0) + pages[k] + "</g>\n";
  }
  return out + "</svg>\n";
}

std::string writeSvgPlot(const ReportResults& results, const PlotRequest& request) {
  return stackedDocument(drawReportPages(results, request));
}

std::vector<std::string> writePlot(const ReportResults& results, const PlotRequest& request,
                                   const ReportOptions& options) {
  Outline outline;
  const std::vector<PageDrawing> pages = drawReportPages(results, request, &outline);
  const bool png = request.format == PlotFormat::Png;
  std::vector<std::string> paths;
  if (png) {
    for (std::size_t k = 0; k < pages.size(); ++k) paths.push_back(pagePath(request.path, k + 1));
  } else {
    paths.push_back(request.path);
  }
  // The renderer says what went wrong; the line names the plot.
  const auto render = [&](std::size_t file) {
    try {
      switch (request.format) {
        case PlotFormat::Svg: return stackedDocument(pages);
        case PlotFormat::Pdf: return renderPdf(pages, outline);
        case PlotFormat::Png: return renderPng(pages[file]);
      }
    } catch (const Error& error) {
      throw error.within("cannot write the plot " + request.path + ": ");
    }
    return std::string();
  };
  writePlotFiles(paths, render, options);
  std::vector<std::string> lines;
  if (const std::optional<std::string> mismatch = patientMismatchLine(results, request)) lines.push_back(*mismatch);
  if (png)
    for (std::string& line : removeOlderPages(request.path, pages.size(), options)) lines.push_back(std::move(line));
  return lines;
}

}  // namespace vexlan::report
