// The fixed screens: every line fits the 51-character column of the rule,
// and the title line fills it.
#include "dialogue/screen_texts.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace vexlan {
namespace {

// The width of the help rule, the widest line any screen may hold.
constexpr std::size_t kColumnWidth = 51;

std::vector<std::span<const ScreenLine>> allScreens() {
  std::vector<std::span<const ScreenLine>> screens{mainMenuScreen()};
  for (int page = 1; page <= kHelpPageCount; ++page) screens.push_back(helpPage(page));
  return screens;
}

TEST(ScreenTexts, EveryEntryIsABlankRunOrOneFittingLine) {
  for (std::span<const ScreenLine> screen : allScreens()) {
    for (const ScreenLine& entry : screen) {
      if (entry.blankLines > 0) {
        EXPECT_TRUE(entry.text.empty());
      } else {
        EXPECT_FALSE(entry.text.empty());
        EXPECT_LE(entry.text.size(), kColumnWidth) << std::string(entry.text);
        // A line that depends on where the program runs fits as well.
        EXPECT_FALSE(screenText(entry).empty());
        EXPECT_LE(screenText(entry).size(), kColumnWidth) << std::string(screenText(entry));
      }
    }
  }
}

TEST(ScreenTexts, HelpPageOneTitleFillsTheColumn) {
  const ScreenLine& title = helpPage(1)[2];
  EXPECT_EQ(title.blankLines, 0);
  EXPECT_EQ(title.text.size(), kColumnWidth);
  EXPECT_EQ(title.text.substr(0, 6), "VEXLAN");
}

// The line that names the method description keeps to its width: the lead
// and the path, the path alone, or the fallback.
TEST(ScreenTexts, LineNamingTheDocumentKeepsToItsWidth) {
  const struct {
    std::string_view path;
    std::size_t width;
    std::string_view expected;
  } cases[] = {
      {"docs/method.md", 51, "read: docs/method.md"},
      {"/usr/share/doc/vexlan/method.md", 51, "read: /usr/share/doc/vexlan/method.md"},
      {"/usr/share/doc/vexlan/method.md", 37, "read: /usr/share/doc/vexlan/method.md"},
      {"/usr/share/doc/vexlan/method.md", 36, "/usr/share/doc/vexlan/method.md"},
      {"/usr/share/doc/vexlan/method.md", 31, "/usr/share/doc/vexlan/method.md"},
      {"/usr/share/doc/vexlan/method.md", 30, "fallback"},
      {"", 51, "read: "},
  };
  for (const auto& c : cases) {
    std::array<char, 51> line{};
    EXPECT_EQ(lineNamingDocument("read: ", c.path, c.width, "fallback", line), c.expected)
        << c.path << " in " << c.width;
  }
  // A line buffer too short for what would fit gives the fallback, never a
  // cut path.
  std::array<char, 10> shortLine{};
  EXPECT_EQ(lineNamingDocument("read: ", "docs/method.md", 51, "fallback", shortLine), "fallback");
}

// The program in the build folder (this test's own folder has no installed
// documentation beside it) names the source tree's document.
TEST(ScreenTexts, BuildFolderProgramNamesTheSourceTreeDocument) {
  EXPECT_EQ(methodDocumentPath(), "docs/method.md");
  EXPECT_EQ(screenText(helpPage(1)[12]), "further reading: docs/method.md");
}

}  // namespace
}  // namespace vexlan
