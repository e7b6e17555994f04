// The fixed screens: every line fits the 51-character column of the rule,
// and the title line fills it.
#include "dialogue/screen_texts.h"

#include <gtest/gtest.h>

#include <string>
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

}  // namespace
}  // namespace vexlan
