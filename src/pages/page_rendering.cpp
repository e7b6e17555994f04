// PDF and PNG from the pages' SVG drawing, through the renderer module
// (pages/page_renderer.h), which is loaded the first time it is needed.
//
//   renderPdf(pages)  -> "%PDF-1.5 ...": A4 pages, DejaVu Sans embedded,
//                        no creation date unless SOURCE_DATE_EPOCH gives one
//   SOURCE_DATE_EPOCH=1e9 -> throws Error (PlotFailed) "SOURCE_DATE_EPOCH is "1e9", ..."
//   renderPdf(pages, outline) -> the same, with the outline as its bookmarks
//   renderPng(page)   -> "\x89PNG...": 1240 x 1754 pixels, white, with a pHYs
//                        chunk of 150 dpi (5906 pixels per metre) and the
//                        tEXt "Software" = "vexlan-report" that marks its pages
//   no module -> throws Error (PlotFailed) "cannot load the page renderer:
//                /usr/lib/x86_64-linux-gnu/vexlan/vexlan-pages.so: cannot open shared object file: ..."
//
// The module alone links librsvg, cairo and fontconfig, so that a run
// without PDF or PNG never loads them (they took most of the program's
// start-up time and memory).  It is found beside the program: in the
// install's private library folder, or in the build folder's lib/vexlan.
// Built without librsvg and cairo, there is no module: both functions
// throw and the command line refuses PDF and PNG.
#include <dlfcn.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <new>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pages/page_renderer.h"
#include "pages/pages_internal.h"

namespace vexlan::report {

#ifdef VEXLAN_HAVE_PAGE_RENDERING
namespace {

// A4 in PDF points (1/72 inch).
constexpr double kPointsPerMm = 72.0 / 25.4;
// PNG resolution: print quality for text of 7 pt and up.
constexpr double kPngDotsPerInch = 150.0;
// The same resolution in the PNG's own unit: 150 / 0.0254 m, rounded.
constexpr std::uint32_t kPngPixelsPerMetre = 5906;
// A PNG's 8-byte signature and its IHDR chunk (length, type, 13 bytes, CRC),
// which the PNG format puts first.
constexpr std::size_t kPngIhdrEnd = 8 + 4 + 4 + 13 + 4;
// SOURCE_DATE_EPOCH's last second: 9999-12-31T23:59:59Z, the last date a
// PDF's four-digit year can hold.
constexpr long long kLastEpochSecond = 253402300799;
// Where the renderer module is, from the program's folder: installed
// (bin to the private library folder) and in the build folder (CMake).
constexpr std::string_view kRendererFromInstalledProgram = VEXLAN_RENDERER_FROM_INSTALLED_PROGRAM;
constexpr std::string_view kRendererFromBuiltProgram = VEXLAN_RENDERER_FROM_BUILT_PROGRAM;

// The module's table, or why there is none.
struct LoadedRenderer {
  const VexlanPageRenderer* table = nullptr;
  std::string problem;
};

// The loader's reason, with the module's name where it lacks it (a library
// the module needs is named by itself).
std::string loadingProblem(const std::string& file, const char* why) {
  std::string text = why != nullptr ? why : "unknown";
  if (text.find(VEXLAN_PAGE_RENDERER_FILE) == std::string::npos) text = file + ": " + text;
  return "cannot load the page renderer: " + text;
}

// `relative` (a folder, "../" steps first) from the running program's
// folder, with the module's name; empty when the system does not say
// where the program is.
std::string besideProgram(std::string_view relative) {
  std::string program(4096, '\0');
  const ssize_t length = readlink("/proc/self/exe", program.data(), program.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= program.size()) return "";
  program.resize(static_cast<std::size_t>(length));
  std::string folder = program.substr(0, program.rfind('/'));
  for (; relative.substr(0, 3) == "../"; relative.remove_prefix(3)) {
    const std::size_t slash = folder.rfind('/');
    if (slash == std::string::npos) return "";
    folder.erase(slash);
  }
  return folder + "/" + std::string(relative) + "/" + VEXLAN_PAGE_RENDERER_FILE;
}

LoadedRenderer loadRenderer() {
  // The install's private folder, else the build folder's; named relative
  // to the program, so that a moved install or build finds its own, and no
  // variable of the environment chooses another file.
  const std::string installed = besideProgram(kRendererFromInstalledProgram);
  const std::string built = besideProgram(kRendererFromBuiltProgram);
  const std::string& file = access(installed.c_str(), F_OK) != 0 && access(built.c_str(), F_OK) == 0 ? built : installed;
  // RTLD_NOW: a module that lacks a library or a symbol is refused here,
  // not halfway through the first page.
  void* module = file.empty() ? nullptr : dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr)
    return {nullptr, loadingProblem(VEXLAN_PAGE_RENDERER_FILE, file.empty() ? "the program's folder is unknown" : dlerror())};
  const auto entry = reinterpret_cast<VexlanPageRendererEntry>(dlsym(module, VEXLAN_PAGE_RENDERER_ENTRY));
  if (entry == nullptr) return {nullptr, loadingProblem(file, dlerror())};
  const VexlanPageRenderer* table = entry();
  // A module left by another version of the program.
  if (table == nullptr || table->interface_version != VEXLAN_PAGE_RENDERER_INTERFACE)
    return {nullptr, loadingProblem(file, "it is of another version of the program")};
  return {table, ""};
}

// Loaded once for the process, by the first call, and never unloaded: a
// function-local static, not std::call_once (src/CMakeLists.txt says why).
const VexlanPageRenderer& renderer() {
  static const LoadedRenderer loaded = loadRenderer();
  if (loaded.table == nullptr) throw Error(ErrorNumber::PlotFailed, loaded.problem);
  return *loaded.table;
}

// The module's bytes into a string; no exception goes back into the module.
int appendBytes(void* closure, const char* bytes, std::size_t size) noexcept {
  try {
    static_cast<std::string*>(closure)->append(bytes, size);
    return 0;
  } catch (...) {
    return 1;
  }
}

// A render's result as this program's failures.
void checkRender(int result, const std::string& problem) {
  if (result == VEXLAN_RENDER_OUT_OF_MEMORY) throw std::bad_alloc();
  if (result != VEXLAN_RENDER_OK) throw Error(ErrorNumber::PlotFailed, problem);
}

// The PDF's date: SOURCE_DATE_EPOCH where it is set, so that a rebuild of
// a report is the same file; otherwise (unset or empty) none at all.  A
// value that is no count of seconds is refused rather than left out: the
// rebuild it was meant for would differ from the report it checks.
std::string creationDate() {
  const char* epoch = std::getenv("SOURCE_DATE_EPOCH");
  if (epoch == nullptr || *epoch == '\0') return "";
  const std::string text = epoch;
  long long seconds = 0;
  for (const char c : text)
    if (c < '0' || c > '9' || (seconds = seconds * 10 + (c - '0')) > kLastEpochSecond) {
      seconds = -1;
      break;
    }
  if (seconds < 0)
    throw Error(ErrorNumber::PlotFailed, "SOURCE_DATE_EPOCH is \"" + text +
                                             "\", not a count of seconds since 1970 from 0 to " +
                                             std::to_string(kLastEpochSecond));
  const std::time_t time = static_cast<std::time_t>(seconds);
  std::tm utc {};
  gmtime_r(&time, &utc);
  char date[32];
  std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return date;
}

// The CRC-32 of a PNG chunk (ISO 3309, reflected 0xEDB88320), over its type and data.
std::uint32_t chunkCrc(std::string_view bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const char byte : bytes) {
    crc ^= static_cast<unsigned char>(byte);
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return crc ^ 0xFFFFFFFFu;
}

void appendBigEndian(std::string& out, std::uint32_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((value >> shift) & 0xFFu));
}

std::string pngChunk(std::string_view type, std::string_view data) {
  std::string body(type);
  body += data;
  std::string chunk;
  appendBigEndian(chunk, static_cast<std::uint32_t>(data.size()));
  chunk += body;
  appendBigEndian(chunk, chunkCrc(body));
  return chunk;
}

// Cairo's PNG writer records no resolution and no text, and has no way to be
// told: the two chunks go in by hand right after IHDR, where both are allowed
// (before IDAT), rather than encoding the image a second time through libpng.
std::string withPageChunks(std::string png) {
  std::string density;
  appendBigEndian(density, kPngPixelsPerMetre);
  appendBigEndian(density, kPngPixelsPerMetre);
  density.push_back('\1');  // unit: the metre
  const std::string software = std::string(kPngSoftwareKeyword) + '\0' + std::string(kPngSoftware);
  png.insert(kPngIhdrEnd, pngChunk("pHYs", density) + pngChunk("tEXt", software));
  return png;
}

}  // namespace

bool pageRenderingAvailable() { return true; }

void loadPageRenderer(const PlotRequest& request) {
  if (request.format == PlotFormat::Svg) return;
  try {
    renderer();
  } catch (const Error& error) {
    throw error.within("cannot write the plot " + request.path + ": ");
  }
}

std::string renderPdf(const std::vector<PageDrawing>& pages, const Outline& outline) {
  const VexlanPageRenderer& module = renderer();
  const std::string date = creationDate();
  std::vector<std::string> documents;
  std::vector<VexlanSvgPage> svgs;
  for (const PageDrawing& page : pages) documents.push_back(pageDocument(page));
  for (const std::string& document : documents) svgs.push_back({document.data(), document.size()});
  std::vector<std::string> titles;
  std::vector<VexlanOutlineEntry> entries;
  for (const OutlineEntry& entry : outline) titles.push_back(withoutIsolates(entry.title));
  for (std::size_t k = 0; k < outline.size(); ++k)
    entries.push_back({titles[k].c_str(), outline[k].page, outline[k].top * kPointsPerMm, outline[k].level});
  std::string bytes, problem;
  checkRender(module.pdf(svgs.data(), svgs.size(), kPageWidth * kPointsPerMm, kPageHeight * kPointsPerMm,
                         entries.data(), entries.size(), date.c_str(), appendBytes, &bytes, &problem),
              problem);
  return bytes;
}

std::string renderPng(const PageDrawing& page) {
  const VexlanPageRenderer& module = renderer();
  const int width = static_cast<int>(kPageWidth / 25.4 * kPngDotsPerInch + 0.5);
  const int height = static_cast<int>(kPageHeight / 25.4 * kPngDotsPerInch + 0.5);
  const std::string document = pageDocument(page);
  const VexlanSvgPage svg{document.data(), document.size()};
  std::string bytes, problem;
  checkRender(module.png(&svg, width, height, appendBytes, &bytes, &problem), problem);
  if (bytes.size() < kPngIhdrEnd) throw Error(ErrorNumber::PlotFailed, "cannot render: the PNG has no header");
  return withPageChunks(std::move(bytes));
}

#else

namespace {

[[noreturn]] void refuseWithoutRenderer() {
  throw Error(ErrorNumber::PlotFailed, "PDF and PNG are not available: this build has no librsvg and cairo");
}

}  // namespace

bool pageRenderingAvailable() { return false; }

void loadPageRenderer(const PlotRequest&) {}

std::string renderPdf(const std::vector<PageDrawing>&, const Outline&) { refuseWithoutRenderer(); }
std::string renderPng(const PageDrawing&) { refuseWithoutRenderer(); }

#endif

}  // namespace vexlan::report
