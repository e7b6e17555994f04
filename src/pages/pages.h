// The printed report: numbered A4 pages of the results (page 1 the patient,
// the analysis and the OD x OS matrix; then the waveforms), as one SVG
// document, a PDF or one PNG per page, each file written whole or not at all.
//
//   plotFormatOf("out.pdf") -> Pdf      plotFormatOf("OUT.PNG") -> Png
//   writePlot(results, {Png, "rep.png"}, options) -> rep-1.png, rep-2.png, ... all or none
//   writePlotFiles({"od.dat"}, svg, options)
//     -> throws Error "cannot write the plot od.dat: it is the data file od.dat"
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "report/report.h"

namespace vexlan::report {

// "out.pdf" -> Pdf, "OUT.PNG" -> Png; any other extension -> nothing.
std::optional<PlotFormat> plotFormatOf(std::string_view path);
// Whether this build renders PDF and PNG (it was built with librsvg and cairo,
// and has their module).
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

// Loads the renderer a PDF or PNG plot needs (nothing for SVG), so that one
// that cannot be loaded ends the run before the pairs are computed:
//   loadPageRenderer({Pdf, "rep.pdf"}), no module -> throws Error (PlotFailed)
//     "cannot write the plot rep.pdf: cannot load the page renderer: vexlan-pages.so: cannot open ..."
void loadPageRenderer(const PlotRequest& request);

// The SVG document of every page, one below the other.
std::string writeSvgPlot(const ReportResults& results, const PlotRequest& request = {});

// PNG pages carry the tEXt chunk Software = vexlan-report: what proves an
// older page to be one of this program's, which a shorter report removes.
inline constexpr std::string_view kPngSoftwareKeyword = "Software";
inline constexpr std::string_view kPngSoftware = "vexlan-report";

// The PNG pages' names: pagePath("rep.png", 2) -> "rep-2.png".  A page is
// the plot's name with "-k" before the extension, k in plain decimal from 1:
//   pageNumberOf("rep.png", "./rep-12.png") -> 12
//   pageNumberOf("rep.png", "rep-012.png"), ("rep.png", "rep-0.png"), ("rep.png", "d/rep-1.png") -> nothing
std::string pagePath(const std::string& plotPath, std::size_t page);
std::optional<std::size_t> pageNumberOf(const std::string& plotPath, const std::string& path);
// The pages of that name that exist now, in the order of their numbers
// (named as beside `plotPath`): {"rep-1.png", "rep-2.png", "rep-7.png"}.
std::vector<std::string> existingPages(const std::string& plotPath);

// Writes the plot: every page drawn, every file name checked, then each file
// rendered into a temporary beside its target, and only when all are whole
// renamed into place; then the pages of an older, longer PNG report that
// are provably this program's are removed.  Throws Error (PlotFailed), naming
// the file, and leaves every target as it was when any of that fails.
// Returns the lines to show on standard error: the older pages it left.
//   writePlot(results, {Png, "rep.png"}, options) -> rep-1.png .. rep-3.png, rep-4.png removed
std::vector<std::string> writePlot(const ReportResults& results, const PlotRequest& request,
                                   const ReportOptions& options);

// The steps of writePlot, for any bytes.  writePlotFiles writes every path
// whole or none: bytesOf(k) gives the k-th file's bytes (0-based), called
// only once every path has been checked, one file at a time.  Each path is
// refused that is a symbolic link, anything but a regular file, the report's
// own standard output, a data file the options name (also one that does not
// exist yet, also through a linked folder), an existing file without write
// permission, or in a folder the user cannot write:
//   writePlotFiles({"p-1.png", "p-2.png"}, page, options) -> both replaced, or neither
//   writePlotFiles({"od.dat"}, svg, options) -> throws "cannot write the plot od.dat: it is the data file od.dat"
using PlotBytes = std::function<std::string(std::size_t)>;
void writePlotFiles(const std::vector<std::string>& paths, const PlotBytes& bytesOf, const ReportOptions& options);
// Removes the pages of `plotPath` numbered above `pages` that this program
// wrote (a regular PNG with its Software chunk, none of the above refused);
// returns a line for each one it leaves, and why.
std::vector<std::string> removeOlderPages(const std::string& plotPath, std::size_t pages, const ReportOptions& options);

}  // namespace vexlan::report
