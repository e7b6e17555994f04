// The result block: rules, the coefficient's line and where to read about it.
//
//   writeResultReport(0.36477387f)  -> " ", 33 hyphens,
//                                      "vexlan coefficient is   .36", " ",
//                                      the two lines naming docs/method.md
//                                      (the installed copy once installed),
//                                      33 hyphens
#include <array>
#include <string_view>

#include "dialogue/dialogue.h"
#include "dialogue/screen_texts.h"
#include "console/console.h"

namespace vexlan {
namespace {

constexpr std::string_view kRule = "---------------------------------";
// The label's first character is the record's carriage control, not shown.
constexpr std::string_view kCoefficientLabel = " vexlan coefficient is ";
constexpr std::string_view kReferenceFirstLine = "method and reading of the coefficient:";
constexpr std::string_view kReferenceLead = "VEXLAN documentation, ";
// The widest text that stays one line on the screen.
constexpr std::size_t kReferenceWidth = kLineWidth - 1;

// The second reference line names the method description where it is.
std::string_view referenceSecondLine() {
  static std::array<char, kReferenceWidth> line;
  return lineNamingDocument(kReferenceLead, methodDocumentPath(), kReferenceWidth,
                            "VEXLAN documentation, method.md", line);
}

}  // namespace

void writeResultReport(float vexlanCoefficient) {
  writeTextLine(" ");
  writeTextLine(kRule);
  writeLabelledNumber(kCoefficientLabel, vexlanCoefficient);
  writeTextLine(" ");
  writeTextLine(kReferenceFirstLine);
  writeTextLine(referenceSecondLine());
  writeTextLine(kRule);
}

}  // namespace vexlan
