// The library's typed calls and the checks both of its shells share: each
// check's verdict at and around its limits, the messages of a refused
// request, one recording read as a fresh session reads it, and a report
// from its request equal to the report of the same command line.
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "report/command_line.h"
#include "report/report.h"
#include "report/request.h"
#include "report/writers.h"

namespace vexlan::report {
namespace {

namespace fs = std::filesystem;

// NaN compares false with both ends of a range, so a check that only asked "below the lowest or
// above the highest?" would accept it. The rows that use it pin down that each of these limits
// refuses it.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// These are the ends of sentences: a bare check throws just this text, and the caller puts the
// subject in front, as in "reject 0 must be a positive number (in data units)".
const std::string kOutsideRange = "lies outside 100 to 2000 Hz";
const std::string kNotPositive = "must be a positive number (in data units)";
const std::string kJobs = "must be a whole number from 1 to 1024";
// Unlike the three above, this text brings its own subject, so it follows a colon when a recording
// is named: "--os 'b@0': the stimulus row must be ...".
const std::string kRow = "the stimulus row must be a whole number from 1 to 2147483647";

// The message of the usage error `call` throws, or "accepted"; any other
// failure is not a refusal of the request.
template <class Call>
std::string refusal(Call call) {
  try {
    call();
  } catch (const Error& error) {
    // A wrong error number is noted without ending the call, so the text is still returned and
    // compared by the caller. An exception of another type isn't caught here and fails the test
    // itself.
    EXPECT_TRUE(error.failure().is(ErrorNumber::UsageError)) << error.what();
    return error.what();
  }
  return "accepted";
}

TEST(RequestChecks, ValuesAtTheirLimits) {
  struct Case {
    const char* what;
    // A plain function pointer, so the lambdas in the table can't capture anything; they use
    // literals and constants of namespace scope.
    void (*check)();
    std::string expected;  // "" when accepted
  };
  // std::nextafter gives the adjacent float, so the rows at 100 and 2000 and their neighbours show
  // that both ends belong to the range and nothing beyond them does. With true as second argument
  // the range no longer applies: 4096 Hz passes, and only a rate that isn't positive is refused,
  // with a different text.
  const Case cases[] = {
      {"100 Hz", [] { checkFrequency(100.0f, false); }, ""},
      {"2000 Hz", [] { checkFrequency(2000.0f, false); }, ""},
      {"just below 100 Hz", [] { checkFrequency(std::nextafter(100.0f, 0.0f), false); }, kOutsideRange},
      {"just above 2000 Hz", [] { checkFrequency(std::nextafter(2000.0f, 3000.0f), false); }, kOutsideRange},
      {"NaN Hz", [] { checkFrequency(kNaN, false); }, kOutsideRange},
      {"a text rate of 4096 Hz", [] { checkFrequency(4096.0f, true); }, ""},
      {"a text rate of 0 Hz", [] { checkFrequency(0.0f, true); }, "must be a positive rate"},
      {"a text rate of NaN", [] { checkFrequency(kNaN, true); }, "must be a positive rate"},
      {"resampling to 99 Hz", [] { checkResample(99.0f); }, kOutsideRange},
      {"resampling to 1000 Hz", [] { checkResample(1000.0f); }, ""},
      {"rejecting the smallest amplitude", [] { checkReject(std::numeric_limits<float>::denorm_min()); }, ""},
      {"rejecting at 0", [] { checkReject(0.0f); }, kNotPositive},
      {"rejecting at -1", [] { checkReject(-1.0f); }, kNotPositive},
      {"rejecting at NaN", [] { checkReject(kNaN); }, kNotPositive},
      {"0 jobs", [] { checkJobs(0); }, kJobs},
      {"1 job", [] { checkJobs(1); }, ""},
      {"1024 jobs", [] { checkJobs(1024); }, ""},
      {"1025 jobs", [] { checkJobs(1025); }, kJobs},
      {"row 0", [] { checkStimulusRow(0); }, kRow},
      {"row 1", [] { checkStimulusRow(1); }, ""},
      {"row 2147483647", [] { checkStimulusRow(2147483647); }, ""},
      {"row 2147483648", [] { checkStimulusRow(2147483648); }, kRow},
      {"row -1", [] { checkStimulusRow(-1); }, kRow},
  };
  // An empty expectation is turned into the word refusal() returns when nothing was thrown, so one
  // comparison covers both outcomes.
  for (const Case& c : cases) EXPECT_EQ(refusal(c.check), c.expected.empty() ? "accepted" : c.expected) << c.what;
}

TEST(RequestChecks, ANamedRefusalIsOneSentence) {
  // The first argument goes in front of the check's text and the third behind it, with nothing
  // added between them, so the blank after '0' has to be part of the first.
  EXPECT_EQ(refusal([] { withName("--jobs '0' ", [] { checkJobs(0); }, "; see --help"); }),
            "--jobs '0' " + kJobs + "; see --help");
  // Any other failure goes on as it is.
  try {
    // Only usage errors get the name. This one must come out with the same number and without "od
    // " in front of its text.
    withName("od ", [] { throw Error(ErrorNumber::RecordingUnreadable, "a.edf: no samples"); });
    // Without this line the test would pass if withName swallowed the exception.
    FAIL() << "went on";
  } catch (const Error& error) {
    EXPECT_TRUE(error.failure().is(ErrorNumber::RecordingUnreadable));
    EXPECT_STREQ(error.what(), "a.edf: no samples");
  }
}

TEST(RequestChecks, NumbersByTheConsolesRules) {
  EXPECT_EQ(numberValue("1e3"), 1000.0f);
  // An exponent may stand without its letter: 2.5+2 is 2.5 times 10 to the power 2, so 250.
  EXPECT_EQ(numberValue("2.5+2"), 250.0f);
  // Floats near 2000 lie about 0.00012 apart, so the extra 0.00001 is rounded away and the value
  // lands on the upper frequency limit, not above it.
  EXPECT_EQ(numberValue("2000.00001"), 2000.0f);
  EXPECT_EQ(numberValue("1000Hz"), std::nullopt);
  EXPECT_EQ(numberValue(""), std::nullopt);
  // The largest float is about 3.4e38; a number beyond it gives no value instead of infinity.
  EXPECT_EQ(numberValue("1e39"), std::nullopt);
}

TEST(RequestChecks, ChannelLabels) {
  // Blanks and tabs are dropped at the ends only; the one inside "TP 10" belongs to the label. A
  // comma is refused because it separates the two labels of a pair.
  EXPECT_EQ(channelLabel(" \tO4 "), "O4");
  EXPECT_EQ(channelLabel("TP 10"), "TP 10");
  for (const char* refused : {"", " ", "\t", "O3,O1"}) EXPECT_EQ(channelLabel(refused), std::nullopt) << refused;
  const std::optional<ChannelLabels> labels = channelLabelsOf(" TP10 ,TP9");
  // Has to end the test on failure, since the next lines dereference the optional.
  ASSERT_TRUE(labels);
  // The first label is the right channel and the second the left.
  EXPECT_EQ(labels->right, "TP10");
  EXPECT_EQ(labels->left, "TP9");
  // Exactly two labels are needed, and each is trimmed before it is judged, so " ,O3" fails for
  // its blank first label just as ",O3" does.
  for (const char* refused : {"O4", "O4,", ",O3", "O4,O3,O1", " ,O3"})
    EXPECT_FALSE(channelLabelsOf(refused)) << refused;
}

TEST(RequestChecks, RecordingTexts) {
  // The split is at the last @, so a file name may contain one itself. The first argument serves
  // to name the option in a refusal.
  const RecordingText split = splitRecordingText("--od", "x@y.dat@12");
  EXPECT_EQ(split.file, "x@y.dat");
  EXPECT_EQ(split.stimulus, "12");
  EXPECT_EQ(refusal([] { splitRecordingText("od", "a.dat"); }), "od 'a.dat' needs the form FILE@ROW");

  EXPECT_EQ(refusal([] { recordingArgument("od", {"", "301"}, {}, false); }), "od '@301' names no file");
  EXPECT_EQ(refusal([] { recordingArgument("--os", {"b", "0"}, {}, false); }), "--os 'b@0': " + kRow);
  RecordingArgument argument = recordingArgument("od", {"x@y.dat", "12"}, {}, false);
  // The two parts are joined again with @ for the text, while the row is also kept as a number.
  EXPECT_EQ(argument.text, "x@y.dat@12");
  EXPECT_EQ(argument.row, 12);
  EXPECT_EQ(argument.source, RecordingSource::DataFile);
  // Converted, a data file is read once before the pairs.
  argument = recordingArgument("od", {"a.dat", "12"}, {}, true);
  EXPECT_EQ(argument.source, RecordingSource::DataFileOnce);
}

// A folder with the example recordings' names and a few small data files.
class RequestFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process number keeps test processes that run at the same time out of each other's
    // folder, which TearDown deletes whole.
    folder = fs::temp_directory_path() / ("vexlan_request_test_" + std::to_string(::getpid()));
    fs::create_directories(folder);
    // Two rows only, so any window that starts at row 1 and needs more stops at row 3.
    write("short.dat", "1 2\n3 4\n");
    // The first row leaves out its right value: a session carries 0 into it.
    std::string rows = ",2.5\n";
    // Row k holds k and -k, so a sample's value tells which row and column it came from. Forty
    // rows outlast the 30 samples that the window takes at 100 Hz.
    for (int k = 2; k <= 40; ++k) rows += std::to_string(k) + " " + std::to_string(-k) + "\n";
    write("carried.dat", rows);
  }
  void TearDown() override { fs::remove_all(folder); }

  // The stream is a temporary, destroyed at the end of the statement, so the text is flushed and
  // the file closed before a test reads it.
  void write(const std::string& name, const std::string& text) { std::ofstream(folder / name) << text; }
  std::string path(const std::string& name) const { return (folder / name).string(); }
  static std::string example(const std::string& name) { return (fs::path(VEXLAN_EXAMPLES) / name).string(); }

  fs::path folder;
};

// A data file's window at its row.
RecordingRequest dataFile(const std::string& file, const std::string& row, float frequency) {
  RecordingRequest request;
  request.file = file;
  request.stimulus = row;
  request.reading.frequency = frequency;
  return request;
}

TEST_F(RequestFiles, OneRecordingAsAFreshSessionReadsIt) {
  const RecordingRequest request = dataFile(example("od.dat"), "301", 1000.0f);
  const RecordingResult read = readRecording(request);
  ASSERT_FALSE(read.failed()) << read.failure.line();
  EXPECT_EQ(read.row, 301);
  // The window is 0.3 s and the averaging stretch 0.06 s: at 1000 Hz 300 and 60 samples, and at
  // 100 Hz the window has the 30 samples expected below.
  EXPECT_EQ(read.windowSamples, 300);
  EXPECT_EQ(read.averagingSamples, 60);
  EXPECT_EQ(read.sweeps, 1);
  EXPECT_EQ(read.rejected, 0);
  // An independent reading of the two columns of the first 600 rows: each
  // value through a double.
  std::ifstream file(request.file);
  std::vector<float> right, left;
  for (std::string a, b; right.size() < 600 && file >> a >> b;) {
    right.push_back(static_cast<float>(std::stod(a)));
    left.push_back(static_cast<float>(std::stod(b)));
  }
  // The loop also ends early on a short or unreadable file; stopping here keeps the iterators
  // below inside the vectors.
  ASSERT_EQ(right.size(), 600u);
  // Rows count from 1 and the vector from 0, so row 301 is index 300, and the 300 samples end
  // before index 600.
  EXPECT_EQ(read.right, std::vector<float>(right.begin() + 300, right.begin() + 600));
  EXPECT_EQ(read.left, std::vector<float>(left.begin() + 300, left.begin() + 600));

  const RecordingResult carried = readRecording(dataFile(path("carried.dat"), "1", 100.0f));
  ASSERT_EQ(carried.right.size(), 30u);
  EXPECT_EQ(carried.right[0], 0.0f);
  EXPECT_EQ(carried.left[0], 2.5f);
  EXPECT_EQ(carried.right[1], 2.0f);
}

TEST_F(RequestFiles, ARecordingsFailuresAreItsResult) {
  RecordingRequest request = dataFile(path("short.dat"), "1", 1000.0f);
  const RecordingResult stop = readRecording(request);
  EXPECT_TRUE(stop.failed());
  // At 1000 Hz the window needs 300 rows, but the file has two, so the read fails at row 3. The
  // samples already read aren't handed out, as the next check shows.
  EXPECT_EQ(failureText(stop.failure), "error F6501: end of file encountered (" + request.file + ", row 3)");
  EXPECT_TRUE(stop.right.empty());

  // A single window whose peak-to-peak exceeds the amplitude is its one sweep, rejected.
  request.file = example("od.dat");
  request.stimulus = "301";
  request.reading.reject = 1e-3f;
  const RecordingResult rejected = readRecording(request);
  EXPECT_TRUE(rejected.failed());
  EXPECT_TRUE(rejected.failure.is(ErrorNumber::EverySweepRejected)) << rejected.failure.line();
  EXPECT_EQ(rejected.failure.file, request.file);
  // Sweeps counts those that were kept, so the rejected one appears only in the other count.
  EXPECT_EQ(rejected.sweeps, 0);
  EXPECT_EQ(rejected.rejected, 1);
}

TEST_F(RequestFiles, ARecordingThatCannotBeReadAsAskedThrowsItsFailure) {
  // A table of two rows at 100 Hz has no sample at 5 s.
  write("table.csv", "O4,O3\n1,2\n3,4\n");
  // The stimulus "+5" is a time in seconds here, not a row; two rows at 100 Hz cover just 0.02 s.
  const RecordingRequest request = dataFile(path("table.csv"), "+5", 100.0f);
  try {
    readRecording(request);
    FAIL() << "read";
  } catch (const Error& error) {
    EXPECT_TRUE(error.failure().is(ErrorNumber::RecordingUnreadable)) << error.what();
    // rfind with position 0 looks only at the start of the text, so this asks whether the message
    // begins with the file name; the rest is left open.
    EXPECT_EQ(std::string(error.what()).rfind(request.file + ": ", 0), 0u) << error.what();
  }
}

TEST(ReportRequest, RefusalsNameTheRequestsMembers) {
  // A request that passes, as the first row of the table proves; each other row spoils a copy of
  // it, so the refusal comes from that change.
  ReportRequest good;
  good.od = {{"od.dat", "301"}};
  good.os = {{"os.dat", "301"}};
  good.reading.frequency = 1000.0f;
  struct Case {
    const char* what;
    void (*change)(ReportRequest&);
    std::string message;
  };
  // The names are those of the request's members, without the dashes of the options. The row
  // "nothing" also fixes an order: with the frequency and both recordings missing, the frequency
  // is reported.
  const Case cases[] = {
      {"as it is", [](ReportRequest&) {}, "accepted"},
      {"no frequency", [](ReportRequest& r) { r.reading.frequency.reset(); }, "frequency is missing"},
      {"nothing", [](ReportRequest& r) { r = {}; }, "frequency is missing"},
      {"no od", [](ReportRequest& r) { r.od.clear(); }, "no od recording given"},
      {"no os", [](ReportRequest& r) { r.os.clear(); }, "no os recording given"},
      {"99.99 Hz", [](ReportRequest& r) { r.reading.frequency = 99.99f; },
       "frequency 99.99 Hz lies outside 100 to 2000 Hz; resample converts other rates"},
      {"a text rate of 0 Hz",
       [](ReportRequest& r) {
         // With a resampling rate set, the frequency is judged as a text rate, so 0 is told to be
         // positive instead of to lie within 100 to 2000 Hz.
         r.reading.frequency = 0.0f;
         r.reading.resample = 1000.0f;
       },
       "frequency 0 Hz must be a positive rate"},
      {"resampling to 50 Hz", [](ReportRequest& r) { r.reading.resample = 50.0f; },
       "resample 50 Hz lies outside 100 to 2000 Hz"},
      {"reject 0", [](ReportRequest& r) { r.reading.reject = 0.0f; }, "reject 0 " + kNotPositive},
      {"blank markers", [](ReportRequest& r) { r.reading.markers = " \t"; }, "markers needs a channel or column label"},
      {"a blank channel", [](ReportRequest& r) { r.reading.channels.left = " "; },
       "channels: ' ' is not a channel label"},
      {"a comma in a channel", [](ReportRequest& r) { r.reading.channels.right = "O4,O2"; },
       "channels: 'O4,O2' is not a channel label"},
      {"0 jobs", [](ReportRequest& r) { r.jobs = 0; }, "jobs 0 " + kJobs},
      {"2^40 jobs", [](ReportRequest& r) { r.jobs = std::int64_t{1} << 40; }, "jobs 1099511627776 " + kJobs},
      {"no file", [](ReportRequest& r) { r.os[0].file.clear(); }, "os '@301' names no file"},
      {"row 0", [](ReportRequest& r) { r.od.push_back({"od.dat", "0"}); }, "od 'od.dat@0': " + kRow},
  };
  for (const Case& c : cases) {
    ReportRequest request = good;
    c.change(request);
    EXPECT_EQ(refusal([&] { reportOptions(request); }), c.message) << c.what;
  }
}

TEST_F(RequestFiles, AReportFromItsRequestIsTheReportOfItsCommandLine) {
  const std::string od = example("od.dat"), os = example("os.dat"), shortFile = path("short.dat");
  const std::vector<std::string> arguments = {"--frequency", "1e3", "--od", od + "@301", "--od", shortFile + "@1",
                                              "--os", os + "@301", "--os", os + "@250", "--reject", "1e4"};
  // The views point into the strings of arguments, which therefore has to outlive the parsing.
  const std::vector<std::string_view> views(arguments.begin(), arguments.end());
  const CommandLine line = parseCommandLine(views, 3);
  ASSERT_EQ(line.action, CommandLine::Action::Report) << line.error.line();

  ReportRequest request;
  request.od = {{od, "301"}, {shortFile, "1"}};
  request.os = {{os, "301"}, {os, "250"}};
  request.reading.frequency = 1000.0f;
  request.reading.reject = 1e4f;
  request.jobs = 3;
  // A copy, because prepareRecordings changes the options it is given. It has to run before
  // computeReport is called with options; the call with a request needs no such step.
  ReportOptions options = line.options;
  prepareRecordings(options);
  const ReportResults mine = computeReport(request);
  const ReportResults theirs = computeReport(options, false);
  EXPECT_EQ(writeCsv(mine), writeCsv(theirs));
  EXPECT_EQ(writeTable(mine), writeTable(theirs));
  // Two od by two os recordings make four pairs, with od varying slowest: pairs 0 and 1 use
  // od.dat, 2 and 3 short.dat. The latter has too few rows for 1000 Hz, yet its pairs keep their
  // places in the results.
  ASSERT_EQ(mine.pairs.size(), 4u);
  EXPECT_TRUE(mine.pairs[0].ok);
  EXPECT_FALSE(mine.pairs[2].ok);
  // The command line's own request is the same request.
  EXPECT_EQ(writeCsv(computeReport(line.request)), writeCsv(theirs));
}

}  // namespace
}  // namespace vexlan::report
