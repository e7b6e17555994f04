// The printed report: numbered A4 pages of the results (page 1 the patient,
// the analysis and the OD x OS matrix; then the waveforms), as one SVG
// document, a PDF or one PNG per page, each file written whole or not at all.
//
//   plotFormatOf("out.pdf") -> Pdf      plotFormatOf("OUT.PNG") -> Png
//   renderPlot(results, {Png, "rep.png"}) -> rep-1.png, rep-2.png, ...
//   writePlotFile("od.dat", svg, options)
//     -> throws Error "cannot write the plot od.dat: it is the data file od.dat"
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "report/report.h"

namespace vexlan::report {

// "out.pdf" -> Pdf, "OUT.PNG" -> Png; any other extension -> nothing.
std::optional<PlotFormat> plotFormatOf(std::string_view path);
// Whether this build renders PDF and PNG (it was built with librsvg and cairo).
bool pageRenderingAvailable();

// What the printed report needs beyond the results.
struct PlotRequest {
  PlotFormat format = PlotFormat::Svg;
  std::string path;                        // the name given to --plot
  std::optional<std::string> patient, recorded;
  bool allProducts = false;
  std::string version;                     // the program's, for page 1
};
// The products of at most this many pairs are drawn (the first ones in the
// table's order) unless every pair is asked for: a 100 x 100 report stays a
// document of a few megabytes that opens at once.
inline constexpr std::size_t kDrawnProductPairs = 16;

// The files of the plot, each with its bytes: OUT.svg or OUT.pdf alone, or
// OUT-1.png to OUT-n.png, one per page.  Throws Error (PlotFailed), naming
// the plot, when rendering fails.
struct PlotFile {
  std::string path;
  std::string bytes;
};
std::vector<PlotFile> renderPlot(const ReportResults& results, const PlotRequest& request);
// The SVG document of every page, one below the other.
std::string writeSvgPlot(const ReportResults& results, const PlotRequest& request = {});

// Writes one file of the plot as `path`, whole or not at all: through a new
// file in the same folder renamed into place, so that a failed write leaves
// the old file as it was.  Refuses a symbolic link, anything but a regular
// file, the report's own standard output and every data file the options
// name (also one that does not exist yet, also through a linked folder).
// Throws Error (PlotFailed) with the one line that says why not:
//   writePlotFile("p.svg", svg, options)   -> p.svg replaced
//   writePlotFile("od.dat", svg, options)  -> throws "cannot write the plot od.dat: it is the data file od.dat"
void writePlotFile(const std::string& path, std::string_view bytes, const ReportOptions& options);

}  // namespace vexlan::report
