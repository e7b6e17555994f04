#include "textio/textio_internal.h"
namespace vexlan {
IntegerConversion convertIntegerValue(std::string_view) { return {0, kNoError}; }  // placeholder
}  // namespace vexlan
