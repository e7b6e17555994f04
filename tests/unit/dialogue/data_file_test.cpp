// Opening the data file and reading one eye's window out of it, on real
// files in a scratch directory, as the library's reader reads it.
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "dialogue/dialogue.h"
#include "recording/recording.h"
#include "in_process_console.h"

namespace vexlan {
namespace {

namespace fs = std::filesystem;
using testing::InProcessConsole;

// Each test gets a new directory and runs inside it, so that files can be named without a path: a
// typed name holds 30 characters, and the scratch path with its slash would use up 24 of them.
class DataFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/vexlan-data-XXXXXX";
    directory_ = mkdtemp(pattern);
    previous_ = fs::current_path();
    fs::current_path(directory_);
  }
  void TearDown() override {
    // Leaves the directory before removing it; otherwise the process would stand in a deleted one,
    // and the next SetUp could not ask for the current path.
    fs::current_path(previous_);
    fs::remove_all(directory_);
  }
  static void write(const std::string& name, const std::string& bytes) {
    // Binary mode keeps the bytes as given, and the temporary stream closes at the end of the
    // statement, so the file is complete before anything opens it.
    std::ofstream(name, std::ios::binary) << bytes;
  }
  static std::string read(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // Builds a name as readName leaves it, padded with blanks; characters past the field's size are
  // cut.
  static DataFileName field(const std::string& name) {
    DataFileName f;
    f.fill(' ');
    for (std::size_t i = 0; i < name.size() && i < f.size(); ++i) f[i] = name[i];
    return f;
  }
  // Rows "k -k" for k = 1 to count.
  static std::string rows(int count) {
    std::string text;
    // The sign tells the columns apart, so values stored in the wrong one are noticed.
    for (int k = 1; k <= count; ++k) text += std::to_string(k) + " " + std::to_string(-k) + "\n";
    return text;
  }

  fs::path directory_;
  fs::path previous_;
  // The console's one pair of last-row values, zero at the start of a run.
  RowValues last;
};

// The window counts from 1 and the stimulus row is its first: with start 5 and 30 rows, slot 1
// holds row 5 and slot 30 holds row 34. The text in row 41 would stop the read as an invalid REAL,
// so passing also shows that nothing past the window is read as numbers.
TEST_F(DataFileTest, WindowStartsAtTheStimulusRow) {
  InProcessConsole io;
  write("a.dat", rows(40) + "patient notes: not numbers\n");
  EyeRecording eye;
  // A marker one slot past the window, to catch a read that stores a row too many.
  eye.firstColumn[31] = 99.0f;
  readRecordingWindow(field("a.dat"), 5, 30, last, eye);
  for (int k = 1; k <= 30; ++k) {
    EXPECT_EQ(eye.firstColumn[k], static_cast<float>(k + 4));
    EXPECT_EQ(eye.secondColumn[k], static_cast<float>(-(k + 4)));
  }
  EXPECT_EQ(eye.firstColumn[31], 99.0f);  // above the window: untouched
  // Opening and reading must leave the user's file byte for byte as it was.
  EXPECT_EQ(read("a.dat"), rows(40) + "patient notes: not numbers\n");
}

TEST_F(DataFileTest, FileExactlyLongEnoughWithOrWithoutFinalLineEnd) {
  // Start 5 and 30 rows need 5 + 30 - 1 = 34 rows. The second file is the same without its last
  // line feed, and its last row must still count.
  for (const std::string& file : {rows(34), rows(34).substr(0, rows(34).size() - 1)}) {
    InProcessConsole io;
    write("b.dat", file);
    EyeRecording eye;
    readRecordingWindow(field("b.dat"), 5, 30, last, eye);
    EXPECT_EQ(eye.firstColumn[30], 34.0f);
  }
}

TEST_F(DataFileTest, OneRowShortStopsNamingTheFile) {
  InProcessConsole io;
  // One fewer than the 34 rows needed, so the stop comes on the last row of the window.
  write("short.dat", rows(33));
  EyeRecording eye;
  EXPECT_EQ(io.stopOf([&] { readRecordingWindow(field("short.dat"), 5, 30, last, eye); }),
            ErrorNumber::EndOfFile);
  EXPECT_EQ(io.errors(), "\r\nrun-time error F6501: READ(short.dat)\r\n- end of file encountered\r\n");
}

// The last row wanted, 2147483647 + 599, does not fit in 32 bits. The read has to run out of rows
// after the tenth rather than go wrong on that sum.
TEST_F(DataFileTest, LargestStimulusRowReadsToTheEndOfTheFile) {
  InProcessConsole io;
  write("c.dat", rows(10));
  EyeRecording eye;
  EXPECT_EQ(io.stopOf([&] { readRecordingWindow(field("c.dat"), 2147483647, 600, last, eye); }),
            ErrorNumber::EndOfFile);
}

TEST_F(DataFileTest, LeftOutValueComesFromTheRowReadBefore) {
  // lastRowValues is shared by both eyes: a first value left out on row 1 of
  // the second file is the first value of the first file's last row.
  InProcessConsole io;
  write("od.dat", rows(30));
  // Replaces row 1, "1 -1", with ",5" and keeps rows 2 to 30.
  write("os.dat", ",5\n" + rows(30).substr(rows(30).find('\n') + 1));
  EyeRecording od, os;
  readRecordingWindow(field("od.dat"), 1, 30, last, od);
  readRecordingWindow(field("os.dat"), 1, 30, last, os);
  // The first file left 30 and -30 in the shared pair. The null first value keeps the 30, while
  // the 5 replaces the -30; row 2 has both its values, so nothing carries on from there.
  EXPECT_EQ(os.firstColumn[1], 30.0f);
  EXPECT_EQ(os.secondColumn[1], 5.0f);
  EXPECT_EQ(os.firstColumn[2], 2.0f);
}

TEST_F(DataFileTest, BlanksAroundTheNameAreRemoved) {
  InProcessConsole io;
  // The content is invalid on purpose. A name opened with its blanks would not match this file,
  // and a missing file is created empty and stops with end of file; the invalid REAL proves that
  // x.dat itself was opened.
  write("x.dat", "x\n");
  EyeRecording eye;
  EXPECT_EQ(io.stopOf([&] { readRecordingWindow(field("  x.dat   "), 1, 30, last, eye); }),
            ErrorNumber::InvalidReal);
  EXPECT_EQ(io.errors(), "\r\nrun-time error F6103: READ(x.dat)\r\n- invalid REAL\r\n");
}

// Opening a name that does not exist succeeds and creates it; the stop comes only from the first
// read, which finds no rows. The empty file stays behind.
TEST_F(DataFileTest, MissingNameCreatesAnEmptyFile) {
  InProcessConsole io;
  EyeRecording eye;
  EXPECT_EQ(io.stopOf([&] { readRecordingWindow(field("new.dat"), 1, 30, last, eye); }),
            ErrorNumber::EndOfFile);
  EXPECT_EQ(io.errors(), "\r\nrun-time error F6501: READ(new.dat)\r\n- end of file encountered\r\n");
  struct stat status;
  ASSERT_EQ(stat("new.dat", &status), 0);
  EXPECT_EQ(status.st_size, 0);
  EXPECT_TRUE(S_ISREG(status.st_mode));
}

// A directory is refused, and a missing parent directory is an error: only the file itself is
// created on opening, never the folders on its path.
TEST_F(DataFileTest, OpeningFailures) {
  fs::create_directory("folder");
  struct OpeningCase {
    const char* name;
    const char* message;
  };
  const OpeningCase cases[] = {
      {"folder", "\r\nrun-time error F6414: OPEN(folder)\r\n- access not allowed\r\n"},
      {"nodir/a.dat", "\r\nrun-time error F6416: OPEN(nodir/a.dat)\r\n- file not found\r\n"},
  };
  for (const auto& [name, message] : cases) {
    InProcessConsole io;
    const DataFileName typed = field(name);
    EXPECT_NE(io.stopOf([&] { openDataFile(typed); }), kNoError) << name;
    EXPECT_EQ(io.errors(), message);
  }
  EXPECT_FALSE(fs::exists("nodir"));
}

// The extension is ignored and so is the case, yet messages show the name as typed without the
// extension: "con" and "Prn".
TEST_F(DataFileTest, DeviceNames) {
  // CON reads standard input; the printer has no input on this platform.
  {
    InProcessConsole io;
    io.keyboard("1 2\n");
    openDataFile(field("con.dat"));
    float first = 0, second = 0;
    readRowPair(first, second);
    EXPECT_EQ(second, 2.0f);
    EXPECT_EQ(io.stopOf([&] { readRowPair(first, second); }), ErrorNumber::EndOfFile);
    EXPECT_EQ(io.errors(), "\r\nrun-time error F6501: READ(con)\r\n- end of file encountered\r\n");
  }
  {
    InProcessConsole io;
    // Opening the printer succeeds; it is the first read that stops.
    openDataFile(field("Prn.txt"));
    float first = 0, second = 0;
    EXPECT_EQ(io.stopOf([&] { readRowPair(first, second); }), ErrorNumber::NotOpenForReading);
    EXPECT_EQ(io.errors(),
              "\r\nrun-time error F6500: READ(Prn)\r\n- file not open for reading or file locked\r\n");
  }
  // A device name must not fall through to the disk, where opening would have created these files.
  EXPECT_FALSE(fs::exists("con.dat"));
  EXPECT_FALSE(fs::exists("Prn.txt"));
}

TEST_F(DataFileTest, AFaultNamesTheUnitAsTheConsoleStopWould) {
  // The console's reader and the library's, on the same files: the same
  // bits, and the stop the console writes is the library's fault spelt out.
  const std::string files[] = {
      rows(40),
      ",5\n2*\n7 8\n" + rows(40),
      "1.5\n2.5 3.5\n" + rows(40),
      "  1e-3, -2.5d2 x\n\t4+2 5-1\n" + rows(40),
      rows(12),
      rows(9) + "1.2.3 4\n" + rows(30),
  };
  // Comparing bits also tells -0 from 0, which compare equal as floats.
  const auto bitsOf = [](float value) { return std::bit_cast<std::uint32_t>(value); };
  int index = 0;
  for (const std::string& file : files) {
    // Names relative to the scratch folder: a typed name has 30 characters.
    const std::string name = "same" + std::to_string(index++) + ".dat";
    write(name, file);
    const auto reader = std::make_unique<DataFileReader>();
    EyeRecording library;
    RowValues libraryLast;
    // Rows 3 to 32 are wanted, so the file of 12 rows ends too early and the one with "1.2.3" in
    // row 10 holds an invalid value inside the window. Both must give a fault here and the
    // matching stop below.
    const Fault fault = readRecordingWindowFromFile(*reader, name, 3, 30, libraryLast, library);

    InProcessConsole io;
    last = RowValues{};  // each file read as the first of a run
    EyeRecording console;
    const ErrorNumber stop = io.stopOf([&] { readRecordingWindow(field(name), 3, 30, last, console); });

    // Holds for files read to the end as well: no stop and no fault are then both kNoError.
    EXPECT_EQ(stop, fault.number) << name;
    if (fault) {
      EXPECT_EQ(io.errors(), "\r\nrun-time error " + std::string(faultCode(fault).view()) + ": READ(" +
                                 name + ")\r\n- " + std::string(faultMessage(fault).view()) + "\r\n")
          << name;
      // After a stop only the message is compared, not the partly filled windows.
      continue;
    }
    for (int k = 1; k <= 30; ++k) {
      EXPECT_EQ(bitsOf(console.firstColumn[k]), bitsOf(library.firstColumn[k])) << name << k;
      EXPECT_EQ(bitsOf(console.secondColumn[k]), bitsOf(library.secondColumn[k])) << name << k;
    }
    // The last row's pair has to agree too, since it supplies values left out in the next file
    // read.
    EXPECT_EQ(bitsOf(last.first), bitsOf(libraryLast.first)) << name;
    EXPECT_EQ(bitsOf(last.second), bitsOf(libraryLast.second)) << name;
  }
}

// Each blank name takes the next program argument, trimmed of its blanks, so the first two reads
// open a.dat and b.dat without a question. The third has none left and asks; the empty line typed
// first is blank again, so it asks once more before taking c.dat. Hence two prompts for three
// files.
TEST_F(DataFileTest, BlankNameTakesArgumentsThenAsks) {
  write("a.dat", rows(30));
  write("b.dat", rows(30));
  write("c.dat", rows(30));
  char program[] = "vexlan", a[] = "a.dat", b[] = "  b.dat ";
  // Laid out as main receives it, program name first and a null pointer last; the count of 3
  // leaves out the null.
  char* arguments[] = {program, a, b, nullptr};
  startConsole(3, arguments);
  InProcessConsole io;
  io.keyboard("\n  c.dat\n");
  EyeRecording eye;
  for (int i = 0; i < 3; ++i) readRecordingWindow(field(""), 1, 30, last, eye);
  EXPECT_EQ(io.output(),
            "File name missing or blank - please enter file name\r\nUNIT 13? "
            "File name missing or blank - please enter file name\r\nUNIT 13? ");
  char* none[] = {program, nullptr};
  // Starts again with the program name alone, so that later tests in this process find no names to
  // take from this test's local arrays.
  startConsole(1, none);
}

}  // namespace
}  // namespace vexlan
