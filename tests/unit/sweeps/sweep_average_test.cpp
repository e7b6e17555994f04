// Averaged sweeps: the exact average against a reference worked out another
// way, the sweep forms of a stimulus, the peak-to-peak rejection at its
// edge, tables with a header line, and the conversion of a sine's rate.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "formats/formats.h"
#include "scratch_files.h"
#include "sweeps/sweeps.h"

namespace vexlan {
namespace {

std::uint32_t bitsOf(float value) { return std::bit_cast<std::uint32_t>(value); }

// The binary32 nearest to sum / count, found without the code under test:
// of the binary32 values around the quotient, the one whose product with
// the count lies nearest the sum.  Each product candidate * count has at
// most 24 + 20 bits and lies within a factor of two of the sum, so its
// difference from the sum is exact in double (Sterbenz).
float referenceAverage(double sum, std::int64_t count) {
  const float guess = static_cast<float>(sum / static_cast<double>(count));
  float best = guess;
  double bestError = -1.0;
  for (const float candidate : {std::nextafter(guess, -INFINITY), guess, std::nextafter(guess, INFINITY)}) {
    const double error = std::fabs(static_cast<double>(candidate) * static_cast<double>(count) - sum);
    const bool tieToEven = error == bestError && (bitsOf(candidate) & 1u) == 0;
    if (bestError < 0.0 || error < bestError || tieToEven) {
      best = candidate;
      bestError = error;
    }
  }
  return best;
}

TEST(SweepAverage, EqualsTheNearestBinary32OfTheExactQuotient) {
  std::mt19937_64 random(20261224);
  std::uniform_int_distribution<std::int64_t> counts(2, 1000);
  std::uniform_real_distribution<float> values(-500.0f, 500.0f);
  for (int trial = 0; trial < 200000; ++trial) {
    const std::int64_t count = counts(random);
    // A sum of binary32 values, added in double as the sweeps are.
    double sum = 0.0;
    for (std::int64_t i = 0; i < std::min<std::int64_t>(count, 8); ++i) sum += values(random);
    ASSERT_EQ(bitsOf(averageOfSum(sum, count)), bitsOf(referenceAverage(sum, count))) << sum << " / " << count;
  }
  // The hardest quotients: sums next to count times a halfway point
  // between two binary32 values, and the halfway point itself (a tie).
  for (int trial = 0; trial < 20000; ++trial) {
    const std::int64_t count = counts(random);
    const float low = values(random);
    const double halfway = (static_cast<double>(low) + std::nextafter(low, INFINITY)) / 2;
    const double exact = halfway * static_cast<double>(count);  // 25 + 10 bits: exact
    for (const double sum : {std::nextafter(exact, -INFINITY), exact, std::nextafter(exact, INFINITY)})
      ASSERT_EQ(bitsOf(averageOfSum(sum, count)), bitsOf(referenceAverage(sum, count))) << sum << " / " << count;
  }
}

TEST(SweepAverage, EdgesOfTheRounding) {
  struct Case {
    double sum;
    std::int64_t count;
    float expected;
  };
  const float tiny = std::ldexp(1.0f, -149);
  const Case cases[] = {
      {5.0, 3, 5.0f / 3.0f},                        // 1.6666666f
      {-5.0, 3, -5.0f / 3.0f},
      {0.0, 7, 0.0f},
      {-0.0, 2, 0.0f},                              // zero is +0
      {3.0 * tiny, 2, 2.0f * tiny},                 // 1.5 steps: ties to even
      {5.0 * tiny, 2, 2.0f * tiny},                 // 2.5 steps: ties to even
      {7.0 * tiny, 2, 4.0f * tiny},                 // 3.5 steps: ties to even
      {static_cast<double>(tiny), 3, 0.0f},         // below half a step
      {3.4028234663852886e38 * 4, 4, 3.4028234663852886e38f},
      {0.1f, 1, 0.1f},                              // one sweep: its own bits
  };
  for (const Case& c : cases)
    EXPECT_EQ(bitsOf(averageOfSum(c.sum, c.count)), bitsOf(c.expected)) << c.sum << " / " << c.count;
}

TEST(SweepChoiceText, FormsAndErrors) {
  struct Case {
    const char* text;
    SweepChoice::Kind kind;
    const char* name;
    std::int64_t first, last;
    std::vector<std::int64_t> rows;
  };
  using Kind = SweepChoice::Kind;
  const Case cases[] = {
      {"face#all", Kind::Occurrences, "face", 1, 0, {}},
      {"face#2-5", Kind::Occurrences, "face", 2, 5, {}},
      {"a#b#3-3", Kind::Occurrences, "a#b", 3, 3, {}},
      {"2#all", Kind::Occurrences, "2", 1, 0, {}},
      {"301,655", Kind::Rows, "", 1, 0, {301, 655}},
      {"7", Kind::Single, "", 1, 0, {}},
      {"face#2", Kind::Single, "", 1, 0, {}},
      {"face", Kind::Single, "", 1, 0, {}},
      {"+1.5", Kind::Single, "", 1, 0, {}},
      {"left, right", Kind::Single, "", 1, 0, {}},  // an annotation holding a comma
      {"#all", Kind::Single, "", 1, 0, {}},
  };
  for (const Case& c : cases) {
    const SweepChoice choice = parseSweepChoice(c.text);
    EXPECT_EQ(choice.kind, c.kind) << c.text;
    if (c.kind == Kind::Occurrences) {
      EXPECT_EQ(choice.text, c.name) << c.text;
      EXPECT_EQ(choice.first, c.first) << c.text;
      EXPECT_EQ(choice.last, c.last) << c.text;
    }
    EXPECT_EQ(choice.rows, c.rows) << c.text;
  }
  for (const char* wrong : {"face#3-2", "face#0-4", "face#1-2147483648", "301,,5", "301,", ",5", "0,5"})
    EXPECT_THROW(parseSweepChoice(wrong), Error) << wrong;
}

TEST(SweepRejection, PeakToPeakAgainstTheAmplitudeExactly) {
  struct Case {
    std::vector<float> values;
    float amplitude;
    bool exceeds;
  };
  const float justAbove100 = std::nextafter(100.0f, 200.0f);
  const Case cases[] = {
      {{0.0f, 100.0f}, 100.0f, false},         // exactly the amplitude is kept
      {{0.0f, justAbove100}, 100.0f, true},
      {{-50.0f, 50.0f, 10.0f}, 100.0f, false},
      {{-50.0f, 50.0f, -50.5f}, 100.0f, true},
      {{-1e-30f, 1.0f}, 1.0f, true},           // the double difference rounds to 1: its error decides
      {{1e-30f, 1.0f}, 1.0f, false},
      {{5.0f}, 0.5f, false},
      {{}, 0.5f, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(peakToPeakExceeds(c.values, c.amplitude), c.exceeds) << c.values.size() << " " << c.amplitude;
}

class TableFolder : public ::testing::Test {
 protected:
  std::string write(const std::string& name, const std::string& text) const { return files_.write(name, text); }
  ReadingOptions options(std::int32_t window) const {
    ReadingOptions o;
    o.channels = {"R", "L"};
    o.markers = "Mark";
    o.frequency = 100.0f;
    o.textRate = 100.0f;
    o.windowSamples = window;
    return o;
  }
  testing::ScratchFiles files_{"vexlan-sweeps"};
};

// Rows marked 2 at rows 2, 5 and 7; windows of 3 samples.  The sums of the
// chosen values are exact in double, so the reference needs no rounding
// before its one division.
TEST_F(TableFolder, AverageOfMarkedRowsEqualsTheExactAverage) {
  const std::vector<float> right = {1, 0.1f, 2, 3, 0.2f, 5, 0.3f, 7, 8, 9};
  const std::vector<float> left = {-1, 4, -2, -3, 5, -5, 7, -7, -8, -9};
  const std::vector<int> marks = {0, 2, 0, 0, 2, 1, 2, 0, 0, 0};
  std::string text = "Mark;R;L\n";
  for (std::size_t i = 0; i < right.size(); ++i) {
    char line[96];
    std::snprintf(line, sizeof line, "%d;%.9g;%.9g\r\n", marks[i], static_cast<double>(right[i]),
                  static_cast<double>(left[i]));
    text += line;
  }
  const std::string path = write("marks.csv", text);
  const RecordingWindow window = readWindow(path, "2#all", options(3));
  ASSERT_FALSE(window.failed());
  EXPECT_TRUE(window.averaged);
  EXPECT_EQ(window.sweeps, 3);
  for (std::size_t k = 0; k < 3; ++k) {
    double sumRight = 0.0, sumLeft = 0.0;
    for (const std::size_t row : {2u, 5u, 7u}) {
      sumRight += right[row - 1 + k];
      sumLeft += left[row - 1 + k];
    }
    EXPECT_EQ(bitsOf(window.right[k]), bitsOf(referenceAverage(sumRight, 3))) << k;
    EXPECT_EQ(bitsOf(window.left[k]), bitsOf(referenceAverage(sumLeft, 3))) << k;
  }
  // The 2nd to the 3rd mark only; a list of rows gives the same sweeps.
  const RecordingWindow two = readWindow(path, "2#2-3", options(3));
  const RecordingWindow rows = readWindow(path, "5,7", options(3));
  EXPECT_EQ(two.sweeps, 2);
  EXPECT_EQ(two.right, rows.right);
  EXPECT_EQ(two.left, rows.left);
  // The window of the last mark ends at row 9; one more sample and it runs past.
  const RecordingWindow past = readWindow(path, "2#all", options(5));
  ASSERT_TRUE(past.failed());
  EXPECT_TRUE(past.failure.is(ErrorNumber::SweepOutsideRecording));
  EXPECT_EQ(past.failure.message(), "sweep \"2\"#3 runs past the end of the recording");
  EXPECT_EQ(past.failure.row, 7);
  EXPECT_EQ(past.failure.file, path);
}

TEST_F(TableFolder, RejectionLeavesOutTheWideSweepsOrAll) {
  const std::string path = write("reject.tsv",
                                 "R\tL\tMark\n0\t0\t1\n1\t0\t0\n0\t0\t1\n9\t0\t0\n0\t0\t1\n0\t-3\t0\n0\t0\t0\n");
  ReadingOptions o = options(2);
  o.rejecting = true;
  struct Case {
    float amplitude;
    std::int64_t kept, rejected;
  };
  // Peak-to-peak of the sweeps at rows 1, 3, 5: 1, 9 and 3.
  for (const Case& c : {Case{10.0f, 3, 0}, Case{3.0f, 2, 1}, Case{1.0f, 1, 2}, Case{0.5f, 0, 3}}) {
    o.reject = c.amplitude;
    const RecordingWindow window = readWindow(path, "1#all", o);
    EXPECT_EQ(window.sweeps, c.kept) << c.amplitude;
    EXPECT_EQ(window.rejected, c.rejected) << c.amplitude;
    EXPECT_EQ(window.failed(), c.kept == 0) << c.amplitude;
    if (c.kept == 0) {
      EXPECT_TRUE(window.failure.is(ErrorNumber::EverySweepRejected));
      EXPECT_EQ(window.failure.message(), "every sweep rejected");
      EXPECT_EQ(window.failure.file, path);
    }
  }
}

TEST_F(TableFolder, HeaderFormsAndErrorsNameFileRowAndColumn) {
  for (const char* header : {"R,L,Mark", "R\tL\tMark", "R;L;Mark", " r , \"L\" ,mark"}) {
    std::string text = header;
    const char separator = text.find('\t') != std::string::npos ? '\t' : text.find(';') != std::string::npos ? ';' : ',';
    text += "\n";
    for (int row = 1; row <= 4; ++row)
      text += std::to_string(row) + separator + std::to_string(-row) + separator + "0\n";
    const std::string path = write("forms.txt", text);
    EXPECT_TRUE(isTableRecording(path, {"R", "L"})) << header;
    const RecordingWindow window = readWindow(path, "2", options(3));
    EXPECT_EQ(window.row, 2) << header;
    EXPECT_EQ(window.right, (std::vector<float>{2, 3, 4})) << header;
    EXPECT_EQ(window.left, (std::vector<float>{-2, -3, -4})) << header;
  }
  EXPECT_FALSE(isTableRecording(write("numbers.dat", "1 2\n3 4\n"), {"R", "L"}));

  struct Case {
    const char* text;
    const char* message;  // after the path
  };
  const Case cases[] = {
      {"R,L,Mark\n1,2,0\n1,2.5.1,0\n", ": row 2, column \"L\": \"2.5.1\" is not a number (invalid REAL)"},
      {"R,L,Mark\n1,2,0\n1,,0\n", ": row 2, column \"L\": \"\" is not a number"},
      {"R;L;Mark\n1;2,5;0\n3;4;0\n", ": row 1, column \"L\": \"2,5\" is not a number (invalid REAL)"},
      {"R,L,Mark\n1,2,0\n3\n", ": row 2, column \"L\": no such field in the row"},
      {"R,L,Mark\n1,2,0\n\n3,4,0\n", ": row 2 is empty"},
      {"R,L\n1,2\n", ": no column labelled \"Mark\" (the columns are R, L)"},
      {"R,L,Mark,r\n1,2,0,4\n", ": two columns are labelled \"R\""},
      {"R,L,Mark\n", ": no rows after the header"},
  };
  // Rows 1 and 2 read: a value is converted when its row is read.
  for (const Case& c : cases) {
    const std::string path = write("bad.csv", c.text);
    try {
      readWindow(path, "1", options(2));
      ADD_FAILURE() << c.text << ": no error";
    } catch (const Error& error) {
      EXPECT_EQ(error.what(), path + c.message) << c.text;
    }
  }
  // Trailing blank lines end the table.
  const RecordingWindow trailing = readWindow(write("blank.csv", "R,L,Mark\n1,2,0\n3,4,0\n\n\r\n"), "2", options(1));
  EXPECT_EQ(trailing.right, (std::vector<float>{3}));
}

TEST_F(TableFolder, ResampledSineKeepsItsAmplitudeAndPhase) {
  if (!resamplingBuiltIn()) GTEST_SKIP() << "built without libsamplerate";
  // 4 s of a 10 Hz sine of amplitude 100 at 512 Hz, a stimulus at 1.5 s.
  constexpr double kFrom = 512, kTo = 1000, kHertz = 10, kAmplitude = 100;
  std::string text = "R,L,Mark\n";
  for (int i = 0; i < 4 * 512; ++i) {
    const double t = i / kFrom;
    char line[96];
    std::snprintf(line, sizeof line, "%.9g,%.9g,%d\n", kAmplitude * std::sin(2 * M_PI * kHertz * t),
                  kAmplitude * std::cos(2 * M_PI * kHertz * t), i == 768 ? 1 : 0);
    text += line;
  }
  const std::string path = write("sine.csv", text);
  ReadingOptions o = options(300);
  o.textRate = static_cast<float>(kFrom);
  o.frequency = static_cast<float>(kTo);
  o.resample = true;
  // Row 769 at 512 Hz is t = 1.5 s: sample 1500 from 0 at 1000 Hz, row 1501.
  const RecordingWindow marked = readWindow(path, "1#1", o);
  EXPECT_EQ(marked.row, 1501);
  // Row 770 is t = 1.501953125 s: the first 1000 Hz sample at or after it is 1502 from 0.
  EXPECT_EQ(readWindow(path, "770", o).row, 1503);
  ASSERT_EQ(marked.right.size(), 300u);
  double worst = 0.0;
  for (std::size_t k = 0; k < marked.right.size(); ++k) {
    const double t = 1.5 + static_cast<double>(k) / kTo;
    worst = std::max(worst, std::fabs(marked.right[k] - kAmplitude * std::sin(2 * M_PI * kHertz * t)));
    worst = std::max(worst, std::fabs(marked.left[k] - kAmplitude * std::cos(2 * M_PI * kHertz * t)));
  }
  // Within 0.01 % of the amplitude: no gain, no shift of a sample (a shift
  // of 1 ms alone would be off by 6 % of it).
  EXPECT_LT(worst, 1e-4 * kAmplitude);
  // The same conversion twice gives the same bits.
  EXPECT_EQ(readWindow(path, "1#1", o).right, marked.right);
}

}  // namespace
}  // namespace vexlan
