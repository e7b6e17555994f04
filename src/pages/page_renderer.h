/* The PDF and PNG renderer of the pages, a module of its own (vexlan-pages.so)
 * that vexlan-report loads the first time it writes a PDF or PNG plot.
 *
 *   vexlan_page_renderer()->pdf(svgs, 3, 595.28, 841.89, outline, 2, "", sink, &pdf, &why) -> 0, pdf "%PDF-1.5 ..."
 *   vexlan_page_renderer()->png(&svg, 1240, 1754, sink, &png, &why)                       -> 0, png "\x89PNG..."
 *   a font file missing -> VEXLAN_RENDER_FAILED, why "the font /usr/share/fonts/... is missing (install ...)"
 *
 * A C interface: no exception, no C++ object and no allocation crosses it,
 * so that the program and the module may each carry their own C++ runtime,
 * and a module of another build is recognised by its number and refused. */
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Raised whenever a function or a structure below changes. */
#define VEXLAN_PAGE_RENDERER_INTERFACE 1
/* The module's file and the one symbol it exports. */
#define VEXLAN_PAGE_RENDERER_FILE "vexlan-pages.so"
#define VEXLAN_PAGE_RENDERER_ENTRY "vexlan_page_renderer"

/* What a render returns. */
#define VEXLAN_RENDER_OK 0
#define VEXLAN_RENDER_FAILED 1        /* the reason went to `problem` */
#define VEXLAN_RENDER_OUT_OF_MEMORY 2 /* nothing more could be allocated */

/* Takes the next `size` bytes for `closure`; returns 0, or nonzero when it
 * cannot, which ends the render with VEXLAN_RENDER_OUT_OF_MEMORY. */
typedef int (*VexlanByteSink)(void* closure, const char* bytes, size_t size);

/* One page: a whole SVG document in UTF-8. */
typedef struct VexlanSvgPage {
  const char* bytes;
  size_t size;
} VexlanSvgPage;

/* A bookmark of the PDF: its NUL-terminated UTF-8 title, the page it leads
 * to (0 the first), the height on that page in points from the top, and
 * its level (0 at the top, 1 under the level 0 before it). */
typedef struct VexlanOutlineEntry {
  const char* title;
  size_t page;
  double top;
  int level;
} VexlanOutlineEntry;

typedef struct VexlanPageRenderer {
  unsigned interface_version; /* VEXLAN_PAGE_RENDERER_INTERFACE of its build */
  /* Every page on a sheet of `width` x `height` points, the outline as its
   * bookmarks, `creation_date` ("2026-12-24T00:00:00Z", or "" for none)
   * as its date; the file's bytes go to `output`, a reason to `problem`. */
  int (*pdf)(const VexlanSvgPage* pages, size_t page_count, double width, double height,
             const VexlanOutlineEntry* outline, size_t outline_count, const char* creation_date,
             VexlanByteSink sink, void* output, void* problem);
  /* One page on a white image of `width` x `height` pixels, as cairo writes PNG. */
  int (*png)(const VexlanSvgPage* page, int width, int height, VexlanByteSink sink, void* output, void* problem);
} VexlanPageRenderer;

/* The module's table of functions, valid for the life of the process. */
const VexlanPageRenderer* vexlan_page_renderer(void);
typedef const VexlanPageRenderer* (*VexlanPageRendererEntry)(void);

#ifdef __cplusplus
}
#endif
