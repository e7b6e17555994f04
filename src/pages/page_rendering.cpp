// PDF and PNG from the pages' SVG drawing, through librsvg and cairo.
//
//   renderPdf(pages)  -> "%PDF-1.5 ...": A4 pages, DejaVu Sans embedded,
//                        no creation date unless SOURCE_DATE_EPOCH gives one
//   SOURCE_DATE_EPOCH=1e9 -> throws Error (PlotFailed) "SOURCE_DATE_EPOCH is "1e9", ..."
//   renderPdf(pages, outline) -> the same, with the outline as its bookmarks
//   renderPng(page)   -> "\x89PNG...": 1240 x 1754 pixels, white, with a pHYs
//                        chunk of 150 dpi (5906 pixels per metre) and the
//                        tEXt "Software" = "vexlan-report" that marks its pages
//
// Text is set by Pango through fontconfig; the program gives fontconfig a
// configuration of its own that knows the package's DejaVu files and, for
// the Chinese, Japanese and Korean characters DejaVu lacks, WenQuanYi Micro
// Hei, and nothing else, so that every machine sets the same glyphs in the
// same places whatever other fonts it has.  DejaVu comes first: a
// character it has is always set in it, so a page without CJK text has the
// same bytes with the fallback as without.  Built without librsvg and
// cairo, both functions throw and the command line refuses PDF and PNG.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "pages/pages_internal.h"

#ifdef VEXLAN_HAVE_PAGE_RENDERING
#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <librsvg/rsvg.h>
#include <sys/stat.h>
#endif

#ifndef VEXLAN_FONT_DIR
#define VEXLAN_FONT_DIR "/usr/share/fonts/truetype/dejavu"
#endif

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
// The font files of fonts-dejavu-core that the pages use.
constexpr const char* kFontFiles[] = {"DejaVuSans.ttf", "DejaVuSans-Bold.ttf"};
constexpr const char* kFontPackage = "fonts-dejavu-core";
#ifdef VEXLAN_CJK_FONT_FILE
// The fallback's file, where configure found it; of its two faces only the
// first, the proportional one, so that no two faces tie for a character.
constexpr const char* kCjkFontFile = VEXLAN_CJK_FONT_FILE;
#else
constexpr const char* kCjkFontFile = nullptr;
#endif
constexpr unsigned int kCjkFontFace = 0;
// SOURCE_DATE_EPOCH's last second: 9999-12-31T23:59:59Z, the last date a
// PDF's four-digit year can hold.
constexpr long long kLastEpochSecond = 253402300799;

// Fontconfig with the page's fonts only; the problem that keeps the pages
// from them, empty when there is none.
std::string setUpOwnFonts() {
  FcConfig* config = FcConfigCreate();
  for (const char* name : kFontFiles) {
    const std::string path = std::string(VEXLAN_FONT_DIR) + "/" + name;
    struct stat status {};
    if (stat(path.c_str(), &status) != 0 || !FcConfigAppFontAddFile(config, reinterpret_cast<const FcChar8*>(path.c_str()))) {
      FcConfigDestroy(config);
      return "the font " + path + " is missing (install " + kFontPackage + ")";
    }
  }
  // A fallback gone since the build leaves those characters as boxes
  // rather than refusing pages whose names may need none of them.
  FcFontSet* fonts = FcConfigGetFonts(config, FcSetApplication);
  int faces = 0;
  FcPattern* cjk = kCjkFontFile == nullptr ? nullptr
                                           : FcFreeTypeQuery(reinterpret_cast<const FcChar8*>(kCjkFontFile),
                                                             kCjkFontFace, nullptr, &faces);
  if (cjk != nullptr && (fonts == nullptr || !FcFontSetAdd(fonts, cjk))) FcPatternDestroy(cjk);
  FcConfigSetCurrent(config);  // the library keeps the configuration
  return "";
}

// Set up once for the process, by the first call, however many threads
// render: a function-local static, not std::call_once, whose thread-local
// variables the libraries must not reach (src/CMakeLists.txt says why).
void useOwnFonts() {
  static const std::string problem = setUpOwnFonts();
  if (!problem.empty()) throw Error(ErrorNumber::PlotFailed, problem);
}

// Cairo hands its output over in pieces.
cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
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

// Draws one page's document into the cairo context, scaled to `width` x `height`.
void drawPage(cairo_t* cairo, const PageDrawing& page, double width, double height) {
  const std::string document = pageDocument(page);
  GError* error = nullptr;
  RsvgHandle* handle =
      rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(document.data()), document.size(), &error);
  if (handle == nullptr) {
    const std::string why = error != nullptr ? error->message : "unknown";
    if (error != nullptr) g_error_free(error);
    throw Error(ErrorNumber::PlotFailed, "cannot draw a page: " + why);
  }
  const RsvgRectangle viewport{0.0, 0.0, width, height};
  const gboolean drawn = rsvg_handle_render_document(handle, cairo, &viewport, &error);
  g_object_unref(handle);
  if (!drawn) {
    const std::string why = error != nullptr ? error->message : "unknown";
    if (error != nullptr) g_error_free(error);
    throw Error(ErrorNumber::PlotFailed, "cannot draw a page: " + why);
  }
}

// The cairo objects, released however the rendering ends.
struct SurfaceRelease {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct ContextRelease {
  void operator()(cairo_t* cairo) const { cairo_destroy(cairo); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceRelease>;
using Context = std::unique_ptr<cairo_t, ContextRelease>;

void check(cairo_status_t status) {
  if (status != CAIRO_STATUS_SUCCESS)
    throw Error(ErrorNumber::PlotFailed, std::string("cannot render: ") + cairo_status_to_string(status));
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


// The bookmarks, each under the last level 0 before it; a destination in
// points from the page's top left corner, pages counted from 1.
void addOutline(cairo_surface_t* surface, const Outline& outline) {
  int parent = CAIRO_PDF_OUTLINE_ROOT;
  for (const OutlineEntry& entry : outline) {
    char destination[64];
    std::snprintf(destination, sizeof destination, "page=%zu pos=[0 %.2f]", entry.page + 1, entry.top * kPointsPerMm);
    const int id = cairo_pdf_surface_add_outline(surface, entry.level == 0 ? CAIRO_PDF_OUTLINE_ROOT : parent,
                                                 withoutIsolates(entry.title).c_str(), destination,
                                                 entry.level == 0 ? CAIRO_PDF_OUTLINE_FLAG_OPEN
                                                                  : cairo_pdf_outline_flags_t{});
    if (entry.level == 0) parent = id;
  }
}

std::string renderPdf(const std::vector<PageDrawing>& pages, const Outline& outline) {
  useOwnFonts();
  const std::string date = creationDate();
  std::string bytes;
  const double width = kPageWidth * kPointsPerMm, height = kPageHeight * kPointsPerMm;
  const Surface surface(cairo_pdf_surface_create_for_stream(appendBytes, &bytes, width, height));
  cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, "VEXLAN report");
  cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR, "vexlan-report");
  cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATE_DATE, date.c_str());
  {
    const Context cairo(cairo_create(surface.get()));
    for (const PageDrawing& page : pages) {
      drawPage(cairo.get(), page, width, height);
      cairo_show_page(cairo.get());
    }
    addOutline(surface.get(), outline);
    check(cairo_status(cairo.get()));
  }
  cairo_surface_finish(surface.get());
  check(cairo_surface_status(surface.get()));
  return bytes;
}

std::string renderPng(const PageDrawing& page) {
  useOwnFonts();
  const int width = static_cast<int>(kPageWidth / 25.4 * kPngDotsPerInch + 0.5);
  const int height = static_cast<int>(kPageHeight / 25.4 * kPngDotsPerInch + 0.5);
  const Surface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
  const Context cairo(cairo_create(surface.get()));
  cairo_set_source_rgb(cairo.get(), 1.0, 1.0, 1.0);
  cairo_paint(cairo.get());
  drawPage(cairo.get(), page, width, height);
  check(cairo_status(cairo.get()));
  std::string bytes;
  check(cairo_surface_write_to_png_stream(surface.get(), appendBytes, &bytes));
  if (bytes.size() < kPngIhdrEnd) throw Error(ErrorNumber::PlotFailed, "cannot render: the PNG has no header");
  return withPageChunks(std::move(bytes));
}

#else

bool pageRenderingAvailable() { return false; }

std::string renderPdf(const std::vector<PageDrawing>&, const Outline&) {
  throw Error(ErrorNumber::PlotFailed, "PDF and PNG are not available: this build has no librsvg and cairo");
}
std::string renderPng(const PageDrawing&) {
  throw Error(ErrorNumber::PlotFailed, "PDF and PNG are not available: this build has no librsvg and cairo");
}

#endif

}  // namespace vexlan::report
