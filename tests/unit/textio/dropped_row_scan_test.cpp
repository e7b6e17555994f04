// The dropped-row scan takes a row only when the general scanner reads that
// line, on its own, as two values with no stop and no look past its LF.
// Lines are drawn from near misses of a plain row (every value form, blank
// runs that cross the scan's 64-byte steps, commas, CRs, a third column,
// bytes the general scanner reads otherwise) and checked one by one against
// the general scanner alone; runs of them must be taken up
// to the first line the scan gives up, whatever the place of the end of the
// bytes or the limit; the SSE2, AVX2 and AVX-512 scans must agree
// everywhere, also on runs of many 512 bytes, where the AVX-512 scan takes
// eight 64s at once.  (The
// scan is x86-64's alone: elsewhere readDroppedRows reads row by row.)
#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "memory_source.h"
#include "textio/dropped_row_scan.h"
#include "textio/textio.h"

#if defined(__x86_64__)

namespace vexlan {
namespace {

using testing::MemorySource;
using Random = std::mt19937;

int below(Random& random, int limit) { return static_cast<int>(random() % static_cast<unsigned>(limit)); }

template <std::size_t n>
const char* pick(Random& random, const char* const (&choices)[n]) {
  return choices[below(random, static_cast<int>(n))];
}

std::string digits(Random& random, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += static_cast<char>('0' + below(random, 10));
  return text;
}

// A value, or something in its place: mostly plain forms, with every part
// now and then out of its rules (two points, no digit, a long exponent, a
// letter first, an exponent from 20 up, 16 characters and more, ...).
std::string nearValue(Random& random) {
  static const char* const kSigns[] = {"", "", "", "", "-", "-", "+", "--", "+-"};
  static const char* const kLetters[] = {"e", "E", "d", "D", "e+", "E-", "d-", "D+", "+", "-", "x", "e+-", "ee"};
  static const char* const kOddities[] = {".", "..", "*", "/", "'", "(", ";", "a", "\x80", "\f", "1*2", "e", "-"};
  std::string text = pick(random, kSigns);
  const int count = below(random, 10) == 0 ? 10 + below(random, 10) : below(random, 20) == 0 ? 0 : 1 + below(random, 8);
  std::string body = digits(random, count);
  const int points = below(random, 16) == 0 ? 2 : below(random, 3) == 0 ? 0 : 1;
  for (int i = 0; i < points; ++i) {
    body.insert(static_cast<std::size_t>(below(random, static_cast<int>(body.size()) + 1)), ".");
  }
  text += body;
  if (below(random, 3) == 0) {
    text += pick(random, kLetters);
    text += digits(random, below(random, 5) == 0 ? below(random, 5) : 1 + below(random, 2));
  }
  const std::string oddity = below(random, 6) == 0 ? pick(random, kOddities) : "";
  if (!oddity.empty()) text.insert(static_cast<std::size_t>(below(random, static_cast<int>(text.size()) + 1)), oddity);
  return text;
}

std::string blanks(Random& random, int most) {
  std::string text;
  for (int i = below(random, most + 1); i > 0; --i) text += below(random, 6) == 0 ? '\t' : ' ';
  return text;
}

// A line, LF included.
std::string nearRow(Random& random) {
  static const char* const kSeparators[] = {" ", " ", " ", "\t", ",", ", ", " , ", ",,", "\r", ", ,", ""};
  static const char* const kTails[] = {"", "", "", "", "", " ", "\r", ",", " x", ",3", " 7 8", "/", "*",
                                       "\r junk", "\t'a'"};
  const int shape = below(random, 30);
  if (shape == 0) return blanks(random, 3) + "\n";
  if (shape == 1) return blanks(random, 3) + nearValue(random) + blanks(random, 2) + "\n";
  std::string line = blanks(random, below(random, 4) == 0 ? 70 : 3) + nearValue(random);
  line += below(random, 3) == 0 ? blanks(random, 40) : "";
  line += pick(random, kSeparators);
  line += blanks(random, 2) + nearValue(random) + pick(random, kTails) + "\n";
  return line;
}

// The bytes of `text` in a buffer the scan may read 64 bytes past.
struct Bytes {
  explicit Bytes(const std::string& text) : storage(text) { storage.append(kScanSlack, '\0'); }
  const unsigned char* begin() const { return reinterpret_cast<const unsigned char*>(storage.data()); }
  const unsigned char* end() const { return begin() + storage.size() - kScanSlack; }
  std::string storage;
};

// A line of nearRow, drawn again, up to `tries` times while a draw of one in
// `oneIn` does not say stop, until the scan takes it alone: mostly plain
// lines, so that the runs are long.
std::string mostlyPlainRow(Random& random, int tries, int oneIn) {
  std::string line = nearRow(random);
  for (int i = 0; i < tries && below(random, oneIn) != 0; ++i) {
    const Bytes alone(line);
    if (scanDroppedRowsSse2(alone.begin(), alone.end(), 1).rows == 1) break;
    line = nearRow(random);
  }
  return line;
}

void expectSameScan(const DroppedRowScan& scan, const DroppedRowScan& sse2, const char* form) {
  EXPECT_EQ(scan.rows, sse2.rows) << form;
  EXPECT_EQ(scan.next, sse2.next) << form;
  EXPECT_EQ(scan.lastRow, sse2.lastRow) << form;
  EXPECT_EQ(scan.stoppedAtFault, sse2.stoppedAtFault) << form;
}

// Every scan the processor has, which must agree, from `text`'s start.
DroppedRowScan scanBoth(const Bytes& bytes, const unsigned char* end, std::int64_t limit) {
  const DroppedRowScan sse2 = scanDroppedRowsSse2(bytes.begin(), end, limit);
  if (avx2ScanAvailable()) expectSameScan(scanDroppedRowsAvx2(bytes.begin(), end, limit), sse2, "AVX2");
  if (avx512ScanAvailable()) expectSameScan(scanDroppedRowsAvx512(bytes.begin(), end, limit), sse2, "AVX-512");
  EXPECT_EQ(scanDroppedRows(bytes.begin(), end, limit).rows, sse2.rows);
  return sse2;
}

// Whether the general scanner reads `line` alone as one row: two values,
// no stop, and the end of the input only at the next read.
bool generalReadsOneRow(const std::string& line) {
  MemorySource general(line, MemorySource::kGeneralScanner);
  float first = 0.0f, second = 0.0f;
  if (MemorySource::stopOf([&] { readRowPair(general.source, first, second); }) != kNoError) return false;
  return MemorySource::stopOf([&] { readRowPair(general.source, first, second); }) == ErrorNumber::EndOfFile;
}

TEST(DroppedRowScan, TakesOnlyLinesTheGeneralScannerReadsAsOneRow) {
  Random random(2026);
  int taken = 0;
  for (int i = 0; i < 100000; ++i) {
    const std::string line = nearRow(random);
    const Bytes bytes(line);
    const DroppedRowScan scan = scanBoth(bytes, bytes.end(), 1);
    if (scan.rows == 0) continue;
    ++taken;
    ASSERT_TRUE(generalReadsOneRow(line)) << "taken: \"" << line << "\"";
    ASSERT_EQ(scan.next, bytes.end());
    ASSERT_EQ(scan.lastRow, bytes.begin());
  }
  // The near misses are near: a good share of them are plain rows.
  EXPECT_GT(taken, 10000) << taken;
}

TEST(DroppedRowScan, TakesEveryPlainForm) {
  for (const char* line : {
           "-12.345 7.8912\n", "     -12.345      7.8912\r\n", "3.1416e+01\t-0.52317\n",
           "1.5-3 , 2.5D2\n", "1.5 2.5 notes\n", "1 2,\n", "1,2,3\n", "+.5 5.\n", "007 -0\n",
           "1e19 1E-09\n", "1.e5 .5e+1\n", "123456789012345 1\n", "  1\t\t2\t\n", "1 2\r\n",
           "1 2\r junk\n", "1, 2\n", "1 ,2\n", "1 , 2\n", "1d0 2D-1\n", "1 2 3*4\n"}) {
    const Bytes bytes(line);
    EXPECT_EQ(scanBoth(bytes, bytes.end(), 1).rows, 1) << line;
    EXPECT_TRUE(generalReadsOneRow(line)) << line;
  }
}

TEST(DroppedRowScan, GivesUpWhatItCannotBeSureOf) {
  // Rows for the general scanner, or the general conversion, or a stop.
  for (const char* line : {
           "1.5\n", "\n", " \n", ",1 2\n", "1,,2\n", "1 2*3\n", "1e25 2\n", "1.2.3 4\n",
           "1234567890123456 1\n", "'a' 1\n", "1 2/\n", "1\r2\n", "1 \r 2\n", "e5 1\n", "- 1\n",
           "+. 1\n", "1e 2\n", "1e+ 2\n", "1e123 2\n", "1-2-3 4\n", "1 2e\n", "1;2\n", "2*1.5 3\n",
           "1\f 2\n", "1.5x 2\n", "1 2x\n", "1 \x80\n", "1..2 3\n", "1e5.5 2\n"}) {
    const Bytes bytes(line);
    const DroppedRowScan scan = scanBoth(bytes, bytes.end(), 1);
    EXPECT_EQ(scan.rows, 0) << line;
    EXPECT_TRUE(scan.stoppedAtFault) << line;
    EXPECT_EQ(scan.next, bytes.begin()) << line;
    EXPECT_EQ(scan.lastRow, nullptr) << line;
  }
}

// Runs of lines, cut at every kind of place: the scan takes the lines up to
// the first it gives up on alone, no line whose LF lies past the end, and
// no more than the limit.
TEST(DroppedRowScan, TakesRunsUpToTheFirstLineItGivesUp) {
  Random random(1524);
  for (int run = 0; run < 3000; ++run) {
    std::vector<std::string> lines;
    std::string text;
    const int count = 1 + below(random, 60);
    for (int i = 0; i < count; ++i) {
      const std::string line = mostlyPlainRow(random, 4, 8);
      lines.push_back(line);
      text += line;
    }
    const Bytes bytes(text);
    const auto endAt = static_cast<std::ptrdiff_t>(below(random, 4) == 0 ? below(random, static_cast<int>(text.size()) + 1)
                                                                       : static_cast<int>(text.size()));
    const std::int64_t limit = below(random, 4) == 0 ? 1 + below(random, count) : count + 1;
    const DroppedRowScan scan = scanBoth(bytes, bytes.begin() + endAt, limit);

    std::int64_t expected = 0;
    std::ptrdiff_t lineStart = 0, previousStart = -1;
    bool fault = false;
    for (const std::string& line : lines) {
      if (expected == limit) break;
      if (lineStart + static_cast<std::ptrdiff_t>(line.size()) > endAt) {
        // The unfinished line: a fault among its bytes read stops the scan.
        const Bytes part(line.substr(0, static_cast<std::size_t>(endAt - lineStart)));
        fault = scanDroppedRowsSse2(part.begin(), part.end(), 1).stoppedAtFault;
        break;
      }
      const Bytes alone(line);
      if (scanDroppedRowsSse2(alone.begin(), alone.end(), 1).rows == 0) {
        fault = true;
        break;
      }
      previousStart = lineStart;
      lineStart += static_cast<std::ptrdiff_t>(line.size());
      ++expected;
    }
    ASSERT_EQ(scan.rows, expected) << "run " << run;
    ASSERT_EQ(scan.next - bytes.begin(), lineStart) << "run " << run;
    ASSERT_EQ(scan.lastRow == nullptr ? -1 : scan.lastRow - bytes.begin(), previousStart) << "run " << run;
    ASSERT_EQ(scan.stoppedAtFault, fault) << "run " << run;
  }
}

// Long runs of mostly plain lines, with now and then a line the scan gives
// up, a run of blanks that crosses several 64s or a long line: the AVX-512
// scan's eight 64s at once must take what the 64s one by one take, wherever
// the fault, the end of the bytes and the limit fall among them.
TEST(DroppedRowScan, AllScansAgreeOnLongRuns) {
  Random random(4096);
  for (int run = 0; run < 3000; ++run) {
    const int lengthWanted = 64 * below(random, 48) + below(random, 64);
    const int oddOneIn = 1 << below(random, 10);  // now and then a near miss, more or less often
    std::string text;
    int lines = 0;
    while (lines == 0 || static_cast<int>(text.size()) < lengthWanted) {
      std::string line = mostlyPlainRow(random, 50, oddOneIn);
      if (below(random, 50) == 0) line.insert(0, static_cast<std::size_t>(below(random, 700)), ' ');
      text += line;
      ++lines;
    }
    const Bytes bytes(text);
    const auto endAt = below(random, 3) == 0 ? below(random, static_cast<int>(text.size()) + 1)
                                             : static_cast<int>(text.size());
    const std::int64_t limit = below(random, 3) == 0 ? 1 + below(random, lines) : lines + 1;
    scanBoth(bytes, bytes.begin() + endAt, limit);
    if (HasFailure()) FAIL() << "run " << run << ": \"" << text << "\" end " << endAt << " limit " << limit;
  }
}

// Each kind of line the scan gives up, and some it takes only just, placed
// across the borders of the 64s and of the eight 64s, byte by byte, among
// plain rows: the scans must agree, with the limit on every row around it.
TEST(DroppedRowScan, AllScansAgreeWhereverALineCrossesTheirSteps) {
  const std::string plain = "1 2\n";
  for (const char* line : {
           "1.5\n", "\n", ",1 2\n", "1,,2\n", "1 2*3\n", "1e25 2\n", "1.2.3 4\n", "1234567890123456 1\n",
           "1 1234567890123456\n", "123456789012345 -123456789012345\n", "'a' 1\n", "1\r2\n", "e5 1\n", "+. 1\n",
           "1e 2\n", "1e123 2\n", "1 2e\n", "1e5.5 2\n", "1.5e+01,-2\n", "1e19 1E-09\n", "1 2 3*4\n",
           "  1\t\t2\t\n", "1 2\r junk\n", "1 , 2\n"}) {
    for (const int border : {64, 448, 512, 960, 1024}) {
      for (int shift = 0; shift <= 40; ++shift) {
        const int before = border - shift;
        // Blanks first, so that the plain rows after them fill `before` bytes.
        std::string text(static_cast<std::size_t>(before % 4), ' ');
        int rows = 0;
        for (; static_cast<int>(text.size()) < before; ++rows) text += plain;
        text += line;
        while (text.size() < 1600) text += plain;
        const Bytes bytes(text);
        for (const std::int64_t limit : {std::int64_t{rows}, std::int64_t{rows} + 1, std::int64_t{rows} + 2,
                                         std::int64_t{1000}}) {
          scanBoth(bytes, bytes.end(), limit);
          if (HasFailure()) FAIL() << "\"" << line << "\" at " << before << ", limit " << limit;
        }
      }
    }
  }
}

// A scan begun at the start of any row it takes, with nothing of the rows
// before, takes the same rows from there on: what the rows before hand on
// to a row's start is all settled by their line feeds.  So a scan may go on
// from where the last one ended with its state, after the refill, as if it
// began at the start of the unfinished row.
TEST(DroppedRowScan, TakesTheSameRowsFromTheStartOfAnyRowItTakes) {
  Random random(512);
  for (int run = 0; run < 4000; ++run) {
    std::vector<int> starts;
    std::string text;
    const int lines = 1 + below(random, 40);
    for (int i = 0; i < lines; ++i) {
      starts.push_back(static_cast<int>(text.size()));
      text += mostlyPlainRow(random, 8, 16);
    }
    starts.push_back(static_cast<int>(text.size()));
    const Bytes bytes(text);
    const auto endAt = below(random, 3) == 0 ? below(random, static_cast<int>(text.size()) + 1)
                                             : static_cast<int>(text.size());
    const DroppedRowScan whole = scanDroppedRowsSse2(bytes.begin(), bytes.begin() + endAt, lines + 1);
    for (std::int64_t i = 1; i <= whole.rows; ++i) {
      const DroppedRowScan rest = scanDroppedRowsSse2(bytes.begin() + starts[static_cast<std::size_t>(i)],
                                                      bytes.begin() + endAt, lines + 1);
      ASSERT_EQ(rest.rows, whole.rows - i) << "run " << run << " row " << i;
      ASSERT_EQ(rest.next, whole.next) << "run " << run << " row " << i;
      ASSERT_EQ(rest.stoppedAtFault, whole.stoppedAtFault) << "run " << run << " row " << i;
      if (rest.rows >= 2) {
        ASSERT_EQ(rest.lastRow, whole.lastRow) << "run " << run << " row " << i;
      }
    }
  }
}

// A scan that goes to the end of its bytes hands its state on; after the
// bytes from the unfinished row on are moved to the front with the next
// block behind them, the scan going on from the first new byte takes what
// a scan begun afresh at the row's start takes, at every cut and limit.
TEST(DroppedRowScan, GoesOnAfterARefillAsIfItBeganAtTheRow) {
  Random random(1024);
  for (int run = 0; run < 3000; ++run) {
    std::string text;
    while (static_cast<int>(text.size()) < 2600) {
      text += mostlyPlainRow(random, 20, 64);
    }
    // The first bytes as the first read leaves them, from any row's start.
    const int cut = 1 + below(random, 1300);
    const Bytes first(text.substr(0, static_cast<std::size_t>(cut)));
    DroppedRowScanCarry carry;
    const DroppedRowScan before = scanDroppedRows(first.begin(), first.begin(), first.end(), 100000, carry);
    if (!carry.held) continue;
    // The refill: the unfinished row, then a block (or less, at the end).
    const auto unfinished = static_cast<int>(first.end() - before.next);
    const int block = below(random, 4) == 0 ? 1 + below(random, 1024) : 1024;
    const Bytes refilled(text.substr(static_cast<std::size_t>(cut - unfinished),
                                     static_cast<std::size_t>(unfinished + block)));
    const std::int64_t limit = below(random, 3) == 0 ? 1 + below(random, 80) : 100000;
    const DroppedRowScan goingOn =
        scanDroppedRows(refilled.begin(), refilled.begin() + unfinished, refilled.end(), limit, carry);
    expectSameScan(goingOn, scanDroppedRowsSse2(refilled.begin(), refilled.end(), limit), "going on");
    if (HasFailure()) FAIL() << "run " << run << ", cut " << cut << ", limit " << limit;
  }
}

}  // namespace
}  // namespace vexlan

#endif
