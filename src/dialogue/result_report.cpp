// The result block: rules, the coefficient's line and where to read about it.
//
//   writeResultReport(0.36477387f)  -> " ", 33 hyphens,
//                                      "vexlan coefficient is   .36", " ",
//                                      the two lines naming docs/method.md,
//                                      33 hyphens
#include <string_view>

#include "dialogue/dialogue.h"
#include "console/console.h"

namespace vexlan {
namespace {

constexpr std::string_view kRule = "---------------------------------";
// The label's first character is the record's carriage control, not shown.
constexpr std::string_view kCoefficientLabel = " vexlan coefficient is ";
constexpr std::string_view kReferenceFirstLine = "method and reading of the coefficient:";
constexpr std::string_view kReferenceSecondLine = "VEXLAN documentation, docs/method.md";

}  // namespace

void writeResultReport(float vexlanCoefficient) {
  writeTextLine(" ");
  writeTextLine(kRule);
  writeLabelledNumber(kCoefficientLabel, vexlanCoefficient);
  writeTextLine(" ");
  writeTextLine(kReferenceFirstLine);
  writeTextLine(kReferenceSecondLine);
  writeTextLine(kRule);
}

}  // namespace vexlan
