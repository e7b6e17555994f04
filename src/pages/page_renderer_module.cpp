// vexlan-pages.so: the pages' SVG documents rendered to PDF and PNG by
// librsvg and cairo, behind the C table of pages/page_renderer.h.
//
//   pdf(3 pages, A4 in points, 2 bookmarks, "") -> "%PDF-1.5 ...": DejaVu Sans embedded, no date
//   png(1 page, 1240, 1754)                     -> "\x89PNG...", white behind the drawing
//   an SVG librsvg refuses -> VEXLAN_RENDER_FAILED, "cannot draw a page: ..."
//
// Text is set by Pango through fontconfig; the module gives fontconfig a
// configuration of its own that knows the package's DejaVu files and, for
// the Chinese, Japanese and Korean characters DejaVu lacks, WenQuanYi Micro
// Hei, and nothing else, so that every machine sets the same glyphs in the
// same places whatever other fonts it has.  DejaVu comes first: a
// character it has is always set in it, so a page without CJK text has the
// same bytes with the fallback as without.  Only the entry point is
// exported; the program loads the libraries below only with this module.
#include <cairo-pdf.h>
#include <cairo.h>
#include <fontconfig/fontconfig.h>
#include <librsvg/rsvg.h>
#include <sys/stat.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <new>
#include <string>

#include "pages/page_renderer.h"

#ifndef VEXLAN_FONT_DIR
#define VEXLAN_FONT_DIR "/usr/share/fonts/truetype/dejavu"
#endif

namespace {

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

// A render that cannot go on: its reason for the program.
struct Refusal {
  std::string why;
};
// The program's sink refused bytes: it is out of memory.
struct SinkFull {};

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
// variables would make the module need the dynamic loader by name.
void useOwnFonts() {
  static const std::string problem = setUpOwnFonts();
  if (!problem.empty()) throw Refusal{problem};
}

// Where cairo's pieces of output go: the program's sink.
struct Output {
  VexlanByteSink sink;
  void* closure;
  bool full = false;
};

cairo_status_t writeOutput(void* closure, const unsigned char* data, unsigned int length) {
  Output& output = *static_cast<Output*>(closure);
  if (output.sink(output.closure, reinterpret_cast<const char*>(data), length) != 0) {
    output.full = true;
    return CAIRO_STATUS_WRITE_ERROR;
  }
  return CAIRO_STATUS_SUCCESS;
}

// Draws one SVG document into the cairo context, scaled to `width` x `height`.
void drawPage(cairo_t* cairo, const VexlanSvgPage& page, double width, double height) {
  GError* error = nullptr;
  RsvgHandle* handle = rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(page.bytes), page.size, &error);
  if (handle == nullptr) {
    const std::string why = error != nullptr ? error->message : "unknown";
    if (error != nullptr) g_error_free(error);
    throw Refusal{"cannot draw a page: " + why};
  }
  const RsvgRectangle viewport{0.0, 0.0, width, height};
  const gboolean drawn = rsvg_handle_render_document(handle, cairo, &viewport, &error);
  g_object_unref(handle);
  if (!drawn) {
    const std::string why = error != nullptr ? error->message : "unknown";
    if (error != nullptr) g_error_free(error);
    throw Refusal{"cannot draw a page: " + why};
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

void check(cairo_status_t status, const Output& output) {
  if (output.full) throw SinkFull{};
  if (status != CAIRO_STATUS_SUCCESS) throw Refusal{std::string("cannot render: ") + cairo_status_to_string(status)};
}

// The bookmarks, each under the last level 0 before it.
void addOutline(cairo_surface_t* surface, const VexlanOutlineEntry* outline, std::size_t count) {
  int parent = CAIRO_PDF_OUTLINE_ROOT;
  for (std::size_t k = 0; k < count; ++k) {
    const VexlanOutlineEntry& entry = outline[k];
    char destination[64];
    std::snprintf(destination, sizeof destination, "page=%zu pos=[0 %.2f]", entry.page + 1, entry.top);
    const int id = cairo_pdf_surface_add_outline(surface, entry.level == 0 ? CAIRO_PDF_OUTLINE_ROOT : parent,
                                                 entry.title, destination,
                                                 entry.level == 0 ? CAIRO_PDF_OUTLINE_FLAG_OPEN
                                                                  : cairo_pdf_outline_flags_t{});
    if (entry.level == 0) parent = id;
  }
}

void renderPdf(const VexlanSvgPage* pages, std::size_t pageCount, double width, double height,
               const VexlanOutlineEntry* outline, std::size_t outlineCount, const char* date, Output& output) {
  useOwnFonts();
  const Surface surface(cairo_pdf_surface_create_for_stream(writeOutput, &output, width, height));
  cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, "VEXLAN report");
  cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR, "vexlan-report");
  cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATE_DATE, date);
  {
    const Context cairo(cairo_create(surface.get()));
    for (std::size_t k = 0; k < pageCount; ++k) {
      drawPage(cairo.get(), pages[k], width, height);
      cairo_show_page(cairo.get());
    }
    addOutline(surface.get(), outline, outlineCount);
    check(cairo_status(cairo.get()), output);
  }
  cairo_surface_finish(surface.get());
  check(cairo_surface_status(surface.get()), output);
}

void renderPng(const VexlanSvgPage& page, int width, int height, Output& output) {
  useOwnFonts();
  const Surface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
  const Context cairo(cairo_create(surface.get()));
  cairo_set_source_rgb(cairo.get(), 1.0, 1.0, 1.0);
  cairo_paint(cairo.get());
  drawPage(cairo.get(), page, width, height);
  check(cairo_status(cairo.get()), output);
  check(cairo_surface_write_to_png_stream(surface.get(), writeOutput, &output), output);
}

// Runs a render and turns whatever ends it into the interface's result.
template <typename Render>
int guarded(VexlanByteSink sink, void* output, void* problem, Render render) {
  Output out{sink, output};
  try {
    render(out);
    return VEXLAN_RENDER_OK;
  } catch (const Refusal& refusal) {
    return sink(problem, refusal.why.data(), refusal.why.size()) == 0 ? VEXLAN_RENDER_FAILED
                                                                      : VEXLAN_RENDER_OUT_OF_MEMORY;
  } catch (const SinkFull&) {
    return VEXLAN_RENDER_OUT_OF_MEMORY;
  } catch (const std::bad_alloc&) {
    return VEXLAN_RENDER_OUT_OF_MEMORY;
  } catch (const std::exception& error) {
    const std::string why = std::string("cannot render: ") + error.what();
    return sink(problem, why.data(), why.size()) == 0 ? VEXLAN_RENDER_FAILED : VEXLAN_RENDER_OUT_OF_MEMORY;
  }
}

int pdf(const VexlanSvgPage* pages, size_t pageCount, double width, double height, const VexlanOutlineEntry* outline,
        size_t outlineCount, const char* date, VexlanByteSink sink, void* output, void* problem) {
  return guarded(sink, output, problem, [&](Output& out) {
    renderPdf(pages, pageCount, width, height, outline, outlineCount, date, out);
  });
}

int png(const VexlanSvgPage* page, int width, int height, VexlanByteSink sink, void* output, void* problem) {
  return guarded(sink, output, problem, [&](Output& out) { renderPng(*page, width, height, out); });
}

constexpr VexlanPageRenderer kRenderer{VEXLAN_PAGE_RENDERER_INTERFACE, pdf, png};

}  // namespace

extern "C" __attribute__((visibility("default"))) const VexlanPageRenderer* vexlan_page_renderer(void) {
  return &kRenderer;
}
