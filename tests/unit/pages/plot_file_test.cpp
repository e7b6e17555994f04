// The plot's files are written whole or not at all, and never over a data
// file, through a link, or into anything but a regular file.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <gtest/gtest.h>

#include "pages/pages.h"
#include "report/command_line.h"
#include "report/report.h"
#include "report/writers.h"

namespace vexlan::report {
namespace {

namespace fs = std::filesystem;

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

  // The line of the PlotFailed error writePlotFile throws; "" when it writes.
  std::string plotFailure(const std::string& path, std::string_view bytes) {
    try {
      writePlotFile(path, bytes, options_);
    } catch (const vexlan::Error& error) {
      EXPECT_TRUE(error.failure().is(vexlan::ErrorNumber::PlotFailed));
      return error.what();
    }
    return {};
  }

  fs::path folder_, previous_;
  ReportOptions options_;
};

TEST_F(PlotFileTest, ReplacesAnOldPlotKeepingItsPermissions) {
  std::ofstream("p.svg") << "old";
  ::chmod("p.svg", 0640);
  writePlotFile("p.svg", "<svg/>", options_);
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
