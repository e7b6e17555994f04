// Renderer modules vexlan-report must refuse (check_renderer_module.sh):
//
//   -DVEXLAN_OTHER_VERSION -> vexlan_page_renderer() gives a table of the next interface version
//   (without it)           -> a shared object without the entry point
#include "pages/page_renderer.h"

#ifdef VEXLAN_OTHER_VERSION
extern "C" __attribute__((visibility("default"))) const VexlanPageRenderer* vexlan_page_renderer(void) {
  static const VexlanPageRenderer table{VEXLAN_PAGE_RENDERER_INTERFACE + 1, nullptr, nullptr};
  return &table;
}
#else
extern "C" __attribute__((visibility("default"))) int vexlan_no_renderer(void) { return 0; }
#endif
