#include "textio/textio.h"
namespace vexlan {
FixedField formatFixed(float, int width, int) {
  FixedField field{};  // placeholder until formatting lands
  field.width = width;
  for (int i = 0; i < width; ++i) field.text[i] = '*';
  return field;
}
}  // namespace vexlan
