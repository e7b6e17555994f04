// The plot's files are written whole or not at all, as one set, and never
// over a data file, through a link, or into anything but a regular file; a
// shorter PNG report removes only the older pages that are its own.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "pages/pages.h"
#include "report/command_line.h"
#include "report/report.h"
#include "report/writers.h"

namespace vexlan::report {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

class PlotFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/vexlan-plot-XXXXXX";
    folder_ = mkdtemp(pattern);
    previous_ = fs::current_path();
    fs::current_path(folder_);
    std::ofstream("od.dat") << "1 2\n";
    RecordingArgument od, os;
    od.file = "od.dat";
    os.file = "missing.dat";
    options_.od = {od};
    options_.os = {os};
  }
  void TearDown() override {
    fs::current_path(previous_);
    fs::remove_all(folder_);
  }
  static std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // Names in the folder besides the ones the test made: a temporary file left behind.
  std::size_t entries() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(folder_), fs::directory_iterator()));
  }

  // The line of the PlotFailed error writing one file throws; "" when it writes.
  std::string plotFailure(const std::string& path, std::string_view bytes) {
    return setFailure({path}, [&](std::size_t) { return std::string(bytes); });
  }

  // The line of the PlotFailed error writePlotFiles throws; "" when it writes.
  std::string setFailure(const std::vector<std::string>& paths, const PlotBytes& bytesOf) {
    try {
      writePlotFiles(paths, bytesOf, options_);
    } catch (const vexlan::Error& error) {
      EXPECT_TRUE(error.failure().is(vexlan::ErrorNumber::PlotFailed));
      return error.what();
    }
    return {};
  }

  fs::path folder_, previous_;
  ReportOptions options_;
};

// Three pages of an earlier report, each with its own bytes.
const std::vector<std::string> kPages = {"rep-1.png", "rep-2.png", "rep-3.png"};
std::string oldPage(std::size_t k) { return "old page " + std::to_string(k + 1); }
std::string newPage(std::size_t k) { return std::string(10000 * (k + 1), static_cast<char>('a' + k)); }

// A PNG head as the pages start: signature, IHDR, then the given text chunk
// (the CRCs are not looked at).
std::string pngWithText(std::string_view text) {
  const auto chunk = [](std::string_view type, std::string_view data) {
    const auto size = static_cast<unsigned>(data.size());
    return std::string{'\0', '\0', static_cast<char>(size >> 8), static_cast<char>(size & 0xFF)} +
           std::string(type) + std::string(data) + std::string(4, '\0');
  };
  return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", std::string(13, '\1')) + chunk("tEXt", text) +
         chunk("IDAT", "xx") + chunk("IEND", "");
}

TEST(PageNames, NumberOnlyTheNamesThePagesGet) {
  struct Case {
    const char* plot;
    const char* path;
    std::optional<std::size_t> page;
  };
  const Case cases[] = {
      {"rep.png", "rep-1.png", 1},    {"rep.png", "./rep-12.png", 12}, {"d/rep.PNG", "d/rep-3.PNG", 3},
      {"rep.png", "rep-0.png", {}},   {"rep.png", "rep-012.png", {}},  {"rep.png", "rep-1x.png", {}},
      {"rep.png", "rep-.png", {}},    {"rep.png", "rep-1.PNG", {}},    {"rep.png", "d/rep-1.png", {}},
      {"rep.png", "rep.png", {}},     {"rep.png", "rep-1-1.png", {}},  {"rep.png", "rep-99999999999999999999.png", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.plot) + " " + c.path);
    EXPECT_EQ(pageNumberOf(c.plot, c.path), c.page);
  }
  EXPECT_EQ(pagePath("d/rep.v1.png", 7), "d/rep.v1-7.png");
}

// Whichever page fails to be written, every page of the earlier report is
// as it was and no temporary file is left.
TEST_F(PlotFileTest, AFailureAtAnyPageLeavesTheEarlierSet) {
  for (std::size_t failing = 0; failing < kPages.size(); ++failing) {
    SCOPED_TRACE("failing page " + std::to_string(failing + 1));
    for (std::size_t k = 0; k < kPages.size(); ++k) std::ofstream(kPages[k]) << oldPage(k);
    std::vector<std::size_t> rendered;
    const std::string failure = setFailure(kPages, [&](std::size_t k) {
      rendered.push_back(k);
      if (k == failing) throw vexlan::Error(vexlan::ErrorNumber::PlotFailed, "cannot render: out of memory");
      return newPage(k);
    });
    EXPECT_EQ(failure, "cannot render: out of memory");
    EXPECT_EQ(rendered.size(), failing + 1);
    for (std::size_t k = 0; k < kPages.size(); ++k) EXPECT_EQ(contents(kPages[k]), oldPage(k));
    EXPECT_EQ(entries(), 1 + kPages.size());
  }
}

// The same when the disk fills (here: the file-size limit) at any page.
TEST_F(PlotFileTest, AFullDiskAtAnyPageLeavesTheEarlierSet) {
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  for (std::size_t failing = 0; failing < kPages.size(); ++failing) {
    SCOPED_TRACE("failing page " + std::to_string(failing + 1));
    for (std::size_t k = 0; k < kPages.size(); ++k) std::ofstream(kPages[k]) << oldPage(k);
    struct rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string failure =
        setFailure(kPages, [&](std::size_t k) { return k == failing ? newPage(k) : std::string(100, 'x'); });
    ::setrlimit(RLIMIT_FSIZE, &saved);
    EXPECT_EQ(failure, "cannot write the plot " + kPages[failing] + ": File too large");
    for (std::size_t k = 0; k < kPages.size(); ++k) EXPECT_EQ(contents(kPages[k]), oldPage(k));
    EXPECT_EQ(entries(), 1 + kPages.size());
  }
  std::signal(SIGXFSZ, previousHandler);
}

// A page name that must not be written is refused before anything is
// rendered, and no page changes.
TEST_F(PlotFileTest, EveryPageNameIsCheckedBeforeRendering) {
  fs::create_symlink("elsewhere.png", "link-2.png");
  ASSERT_EQ(::mkfifo("fifo-2.png", 0644), 0);
  fs::create_directory("folder-2.png");
  fs::create_hard_link("od.dat", "hard-2.png");
  struct Case {
    const char* plot;
    const char* why;
  };
  const Case cases[] = {
      {"link", "it is a symbolic link"},
      {"fifo", "it is no regular file"},
      {"folder", "it is no regular file"},
      {"hard", "it is the data file od.dat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.plot);
    const std::vector<std::string> paths = {std::string(c.plot) + "-1.png", std::string(c.plot) + "-2.png"};
    std::ofstream(paths[0]) << "old page 1";
    bool rendered = false;
    const std::string failure = setFailure(paths, [&](std::size_t) {
      rendered = true;
      return std::string("new");
    });
    EXPECT_EQ(failure, "cannot write the plot " + paths[1] + ": " + c.why);
    EXPECT_FALSE(rendered);
    EXPECT_EQ(contents(paths[0]), "old page 1");
  }
  EXPECT_EQ(fs::read_symlink("link-2.png"), "elsewhere.png");
  EXPECT_EQ(contents("od.dat"), "1 2\n");
}

// cp and the shell keep a file without write permission, and a folder the
// user cannot write takes no plot; root may write both, so only another
// user sees the refusal.
TEST_F(PlotFileTest, RefusesWriteProtectedFilesAndFolders) {
  if (::geteuid() == 0) GTEST_SKIP() << "root may write any file";
  std::ofstream("rep-2.png") << "old page 2";
  ::chmod("rep-2.png", 0444);
  EXPECT_EQ(setFailure({"rep-1.png", "rep-2.png"}, newPage), "cannot write the plot rep-2.png: it is write-protected");
  EXPECT_FALSE(fs::exists("rep-1.png"));
  fs::create_directory("shut");
  ::chmod("shut", 0555);
  EXPECT_EQ(plotFailure("shut/p.svg", "<svg/>"), "cannot write the plot shut/p.svg: its folder " +
                                                      (fs::current_path() / "shut").string() + ": Permission denied");
  ::chmod("shut", 0755);
}

TEST_F(PlotFileTest, WritesEveryPageOfTheSet) {
  for (std::size_t k = 0; k < kPages.size(); ++k) std::ofstream(kPages[k]) << oldPage(k);
  EXPECT_EQ(setFailure(kPages, newPage), "");
  for (std::size_t k = 0; k < kPages.size(); ++k) EXPECT_EQ(contents(kPages[k]), newPage(k));
  EXPECT_EQ(entries(), 1 + kPages.size());
}

// Beyond the new report's last page, only this program's own pages go.
TEST_F(PlotFileTest, RemovesOnlyItsOwnOlderPages) {
  const std::string own = pngWithText("Software\0vexlan-report"s);
  std::ofstream("rep-1.png") << own;
  std::ofstream("rep-2.png") << own;
  std::ofstream("rep-3.png") << own;
  std::ofstream("rep-4.png") << pngWithText("Software\0other program"s);
  std::ofstream("rep-5.png") << "not a PNG";
  fs::create_symlink("rep-1.png", "rep-6.png");
  std::ofstream("rep-07.png") << own;  // no page name
  std::ofstream("rep-8.png") << own;
  options_.os[0].file = "rep-8.png";  // a data file, however it looks
  EXPECT_EQ(removeOlderPages("rep.png", 2, options_),
            (std::vector<std::string>{"kept rep-4.png beyond the report's 2 pages: it is no page of vexlan-report",
                                      "kept rep-5.png beyond the report's 2 pages: it is no page of vexlan-report",
                                      "kept rep-6.png beyond the report's 2 pages: it is a symbolic link",
                                      "kept rep-8.png beyond the report's 2 pages: it is the data file rep-8.png"}));
  EXPECT_TRUE(fs::exists("rep-1.png") && fs::exists("rep-2.png"));
  EXPECT_FALSE(fs::exists("rep-3.png"));
  EXPECT_TRUE(fs::exists("rep-4.png") && fs::exists("rep-5.png") && fs::is_symlink("rep-6.png"));
  EXPECT_TRUE(fs::exists("rep-07.png") && fs::exists("rep-8.png"));
}

TEST_F(PlotFileTest, ReplacesAnOldPlotKeepingItsPermissions) {
  std::ofstream("p.svg") << "old";
  ::chmod("p.svg", 0640);
  EXPECT_EQ(plotFailure("p.svg", "<svg/>"), "");
  EXPECT_EQ(contents("p.svg"), "<svg/>");
  struct stat status {};
  ASSERT_EQ(::stat("p.svg", &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0640u);
  EXPECT_EQ(entries(), 2u);  // od.dat and p.svg
}

TEST_F(PlotFileTest, RefusesLinksDataFilesAndOtherKinds) {
  fs::create_symlink("missing.dat", "link.svg");
  fs::create_directory_symlink(".", "here");
  fs::create_directory("folder.svg");
  fs::create_hard_link("od.dat", "hard.svg");  // the data file under another name
  struct Case {
    const char* path;
    const char* why;
  };
  const Case cases[] = {
      {"link.svg", "it is a symbolic link"},
      {"od.dat", "it is the data file od.dat"},
      {"./here/od.dat", "it is the data file od.dat"},
      {"missing.dat", "it is the data file missing.dat"},     // not there yet
      {"here/missing.dat", "it is the data file missing.dat"},  // through a linked folder
      {"folder.svg", "it is no regular file"},
      {"hard.svg", "it is the data file od.dat"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(plotFailure(c.path, "<svg/>"), std::string("cannot write the plot ") + c.path + ": " + c.why);
  }
  EXPECT_FALSE(fs::exists("missing.dat"));
  EXPECT_EQ(contents("od.dat"), "1 2\n");
  EXPECT_EQ(fs::read_symlink("link.svg"), "missing.dat");
}

// A write that fails half way (here: beyond the file-size limit) leaves the
// old plot whole and no temporary file behind.
TEST_F(PlotFileTest, AFailedWriteKeepsTheOldPlot) {
  std::ofstream("p.svg") << "old plot";
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 4096;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const std::string failure = plotFailure("p.svg", std::string(100000, 'x'));
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previousHandler);
  EXPECT_EQ(failure, "cannot write the plot p.svg: File too large");
  EXPECT_EQ(contents("p.svg"), "old plot");
  EXPECT_EQ(entries(), 2u);
}

}  // namespace
}  // namespace vexlan::report
