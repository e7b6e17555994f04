#include "textio/textio_internal.h"
namespace vexlan {
RealConversion convertRealValue(std::string_view) { return {0.0f, kNoError}; }  // placeholder
}  // namespace vexlan
