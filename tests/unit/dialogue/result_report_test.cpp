// The result block: seven lines, the coefficient's field after the label,
// and the two lines that name the method description.
#include <string>

#include <gtest/gtest.h>

#include "analysis/analysis.h"
#include "dialogue/dialogue.h"
#include "in_process_console.h"

namespace vexlan {
namespace {

TEST(ResultReportTest, WritesTheSevenLineBlock) {
  const std::string rule(33, '-');
  const struct {
    float coefficient;
    const char* line;
  } cases[] = {
      {0.36477387f, "vexlan coefficient is   .36"},
      {-1.0f, "vexlan coefficient is -1.00"},
      {1.0f, "vexlan coefficient is  1.00"},
      {-0.003f, "vexlan coefficient is  -.00"},
  };
  for (const auto& c : cases) {
    testing::InProcessConsole io;
    writeResultReport(c.coefficient);
    const std::string output = io.output();
    EXPECT_EQ(output, " \r\n" + rule + "\r\n" + c.line +
                          "\r\n \r\nmethod and reading of the coefficient:\r\n"
                          "VEXLAN documentation, docs/method.md\r\n" + rule);
  }
}

}  // namespace
}  // namespace vexlan
