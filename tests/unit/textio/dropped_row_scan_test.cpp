// The dropped-row scan takes a row only when the general scanner reads that
// line, on its own, as two values with no stop and no look past its LF.
// Lines are drawn from near misses of a plain row (every value form, blank
// runs that cross the scan's 64-byte steps, commas, CRs, a third column,
// bytes the general scanner reads otherwise) and checked one by one against
// the general scanner alone, by every form of the scan the processor runs;
// runs of them must be taken up to the first line the scan gives up,
// whatever the place of the end of the bytes or the limit.  All the forms
// must agree everywhere, in their rows and in their words: also on runs of
// many 512 bytes, where the AVX-512 scan takes eight 64s at once, and after
// a refill, where a form that hands a carry on goes on from it.
#include <algorithm>
#include <cstdint>
#include <ostream>
#include <random>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "memory_source.h"
#include "textio/dropped_row_scan.h"
#include "textio/textio.h"

namespace vexlan {

// A form by its name in the tests' messages.
void PrintTo(const DroppedRowScanForm& form, std::ostream* out) { *out << form.name; }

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

// The scan of `form` from `text`'s start; the scan the processor takes
// must take the same rows.
DroppedRowScan scanWith(const DroppedRowScanForm& form, const Bytes& bytes, const unsigned char* end,
                        std::int64_t limit) {
  const DroppedRowScan scan = form.scan(bytes.begin(), end, limit);
  const DroppedRowScan chosen = scanDroppedRows(bytes.begin(), end, limit);
  EXPECT_EQ(chosen.rows, scan.rows);
  EXPECT_EQ(chosen.next, scan.next);
  EXPECT_EQ(chosen.lastRow, scan.lastRow);
  EXPECT_EQ(chosen.stoppedAtFault, scan.stoppedAtFault);
  return scan;
}

// A line of nearRow, drawn again, up to `tries` times while a draw of one in
// `oneIn` does not say stop, until the scan takes it alone: mostly plain
// lines, so that the runs are long.
std::string mostlyPlainRow(Random& random, int tries, int oneIn) {
  std::string line = nearRow(random);
  for (int i = 0; i < tries && below(random, oneIn) != 0; ++i) {
    const Bytes alone(line);
    if (scanDroppedRowsPortable(alone.begin(), alone.end(), 1).rows == 1) break;
    line = nearRow(random);
  }
  return line;
}

void expectSameScan(const DroppedRowScan& scan, const DroppedRowScan& reference, const char* form) {
  EXPECT_EQ(scan.rows, reference.rows) << form;
  EXPECT_EQ(scan.next, reference.next) << form;
  EXPECT_EQ(scan.lastRow, reference.lastRow) << form;
  EXPECT_EQ(scan.stoppedAtFault, reference.stoppedAtFault) << form;
}

// Every form of the scan this processor runs, which must agree with the
// portable form (the last), and the scan it takes, from `text`'s start.
DroppedRowScan scanEveryForm(const Bytes& bytes, const unsigned char* end, std::int64_t limit) {
  const std::span<const DroppedRowScanForm> forms = droppedRowScanForms();
  const DroppedRowScan reference = forms.back().scan(bytes.begin(), end, limit);
  for (const DroppedRowScanForm& form : forms.first(forms.size() - 1)) {
    expectSameScan(form.scan(bytes.begin(), end, limit), reference, form.name);
  }
  expectSameScan(scanDroppedRows(bytes.begin(), end, limit), reference, "the scan taken");
  return reference;
}

// Whether the general scanner reads `line` alone as one row: two values,
// no stop, and the end of the input only at the next read.
bool generalReadsOneRow(const std::string& line) {
  MemorySource general(line, MemorySource::kGeneralScanner);
  float first = 0.0f, second = 0.0f;
  if (MemorySource::stopOf([&] { readRowPair(general.source, first, second); }) != kNoError) return false;
  return MemorySource::stopOf([&] { readRowPair(general.source, first, second); }) == ErrorNumber::EndOfFile;
}

class DroppedRowScanTest : public ::testing::TestWithParam<DroppedRowScanForm> {};

INSTANTIATE_TEST_SUITE_P(EveryForm, DroppedRowScanTest, ::testing::ValuesIn(droppedRowScanForms().begin(),
                                                                       droppedRowScanForms().end()),
                         [](const auto& form) { return std::string(form.param.name); });

TEST_P(DroppedRowScanTest, TakesOnlyLinesTheGeneralScannerReadsAsOneRow) {
  Random random(2026);
  int taken = 0;
  for (int i = 0; i < 100000; ++i) {
    const std::string line = nearRow(random);
    const Bytes bytes(line);
    const DroppedRowScan scan = scanWith(GetParam(), bytes, bytes.end(), 1);
    if (scan.rows == 0) continue;
    ++taken;
    ASSERT_TRUE(generalReadsOneRow(line)) << "taken: \"" << line << "\"";
    ASSERT_EQ(scan.next, bytes.end());
    ASSERT_EQ(scan.lastRow, bytes.begin());
  }
  // The near misses are near: a good share of them are plain rows.
  EXPECT_GT(taken, 10000) << taken;
}

TEST_P(DroppedRowScanTest, TakesEveryPlainForm) {
  for (const char* line : {
           "-12.345 7.8912\n", "     -12.345      7.8912\r\n", "3.1416e+01\t-0.52317\n",
           "1.5-3 , 2.5D2\n", "1.5 2.5 notes\n", "1 2,\n", "1,2,3\n", "+.5 5.\n", "007 -0\n",
           "1e19 1E-09\n", "1.e5 .5e+1\n", "123456789012345 1\n", "  1\t\t2\t\n", "1 2\r\n",
           "1 2\r junk\n", "1, 2\n", "1 ,2\n", "1 , 2\n", "1d0 2D-1\n", "1 2 3*4\n"}) {
    const Bytes bytes(line);
    EXPECT_EQ(scanWith(GetParam(), bytes, bytes.end(), 1).rows, 1) << line;
    EXPECT_TRUE(generalReadsOneRow(line)) << line;
  }
}

TEST_P(DroppedRowScanTest, GivesUpWhatItCannotBeSureOf) {
  // Rows for the general scanner, or the general conversion, or a stop.
  for (const char* line : {
           "1.5\n", "\n", " \n", ",1 2\n", "1,,2\n", "1 2*3\n", "1e25 2\n", "1.2.3 4\n",
           "1234567890123456 1\n", "'a' 1\n", "1 2/\n", "1\r2\n", "1 \r 2\n", "e5 1\n", "- 1\n",
           "+. 1\n", "1e 2\n", "1e+ 2\n", "1e123 2\n", "1-2-3 4\n", "1 2e\n", "1;2\n", "2*1.5 3\n",
           "1\f 2\n", "1.5x 2\n", "1 2x\n", "1 \x80\n", "1..2 3\n", "1e5.5 2\n"}) {
    const Bytes bytes(line);
    const DroppedRowScan scan = scanWith(GetParam(), bytes, bytes.end(), 1);
    EXPECT_EQ(scan.rows, 0) << line;
    EXPECT_TRUE(scan.stoppedAtFault) << line;
    EXPECT_EQ(scan.next, bytes.begin()) << line;
    EXPECT_EQ(scan.lastRow, nullptr) << line;
  }
}

// Runs of lines, cut at every kind of place: the scan takes the lines up to
// the first it gives up on alone, no line whose LF lies past the end, and
// no more than the limit.
TEST_P(DroppedRowScanTest, TakesRunsUpToTheFirstLineItGivesUp) {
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
    const DroppedRowScan scan = scanWith(GetParam(), bytes, bytes.begin() + endAt, limit);

    std::int64_t expected = 0;
    std::ptrdiff_t lineStart = 0, previousStart = -1;
    bool fault = false;
    for (const std::string& line : lines) {
      if (expected == limit) break;
      if (lineStart + static_cast<std::ptrdiff_t>(line.size()) > endAt) {
        // The unfinished line: a fault among its bytes read stops the scan.
        const Bytes part(line.substr(0, static_cast<std::size_t>(endAt - lineStart)));
        fault = GetParam().scan(part.begin(), part.end(), 1).stoppedAtFault;
        break;
      }
      const Bytes alone(line);
      if (GetParam().scan(alone.begin(), alone.end(), 1).rows == 0) {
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


// The kinds of 64 bytes, byte by byte, with the faults left at zero.
DroppedRowMasks kindsByByte(const unsigned char* p) {
  DroppedRowMasks kinds{};
  for (int i = 0; i < 64; ++i) {
    const unsigned char b = p[i];
    const std::uint64_t bit = std::uint64_t{1} << i;
    if (b == '\n') kinds.lineFeed |= bit;
    if (b == ' ' || b == '\t') kinds.blank |= bit;
    if (b == ',') kinds.comma |= bit;
    if (b == '\r') kinds.carriageReturn |= bit;
    if (b >= '0' && b <= '9') kinds.digit |= bit;
    if (b == '.') kinds.point |= bit;
    if (b == '+' || b == '-') kinds.sign |= bit;
    if (b == 'e' || b == 'E' || b == 'd' || b == 'D') kinds.letter |= bit;
    if (b == '0' || b == '1') kinds.lowDigit |= bit;
  }
  return kinds;
}

// The words of every form for the steps of `text` (a whole number of 64
// bytes, from a line's start): all alike, and the kinds those of each
// byte on its own.  Returns the words for a look at the faults.
std::vector<DroppedRowMasks> masksOfEveryForm(const std::string& text) {
  const std::size_t steps = text.size() / 64;
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const std::span<const DroppedRowScanForm> forms = droppedRowScanForms();
  std::vector<DroppedRowMasks> reference(steps), masks(steps);
  forms.back().masks(bytes, steps, reference.data());
  for (std::size_t step = 0; step < steps; ++step) {
    DroppedRowMasks kinds = kindsByByte(bytes + 64 * step);
    kinds.faults = reference[step].faults;
    if (kinds != reference[step]) {
      ADD_FAILURE() << forms.back().name << " sorts a byte of step " << step << " wrongly";
      return reference;
    }
  }
  for (const DroppedRowScanForm& form : forms.first(forms.size() - 1)) {
    form.masks(bytes, steps, masks.data());
    const auto differs = std::mismatch(masks.begin(), masks.end(), reference.begin());
    if (differs.first != masks.end()) {
      ADD_FAILURE() << form.name << " and " << forms.back().name << " differ at step "
                    << differs.first - masks.begin();
      return reference;
    }
  }
  return reference;
}

TEST(DroppedRowScanForms, TheLastIsThePortableForm) {
  ASSERT_FALSE(droppedRowScanForms().empty());
  EXPECT_STREQ(droppedRowScanForms().back().name, "portable");
  EXPECT_EQ(droppedRowScanForms().back().scan, &scanDroppedRowsPortable);
}

// Every byte value at every place of a step, among bytes of every value.
TEST(DroppedRowScanForms, SortEveryByteAtEveryPlaceAlike) {
  std::string text;
  for (int shift = 0; shift < 256; ++shift) {
    for (int place = 0; place < 64; ++place) text += static_cast<char>((place * 5 + shift) & 0xFF);
  }
  masksOfEveryForm(text);
  Random random(64);
  std::string noise(64 * 20000, '\0');
  for (char& b : noise) b = static_cast<char>(random());
  masksOfEveryForm(noise);
}

// Bytes next to a kind's edges: each kind's characters, their neighbours,
// the same with the top bit set, and the bytes that the sorting's "or" of
// 0x21 and 0x01 brings near an exponent letter or a low digit.
constexpr unsigned char kEdgeBytes[] = {
    '\n', '\t', '\v', '\r', '\f', ' ', '!', '*', '+', ',', '-', '.', '/', '0', '1', '2', '8', '9', ':',
    '@', 'A', 'C', 'D', 'E', 'F', '`', 'a', 'c', 'd', 'e', 'f', 'x', 0x00, 0x01, 0x04, 0x05, 0x10,
    0x11, 0x21, 0x24, 0x25, 0x7F, 0x80, 0x8A, 0xA0, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF, 0xB0, 0xB1, 0xB9,
    0xBA, 0xC4, 0xC5, 0xE4, 0xE5, 0xFF};

// A million steps of near-miss rows, a byte of them now and then one from
// the edges, in runs of 4096 steps each from a line's start: every form
// finds the same faults, and a good share of the steps have some and a
// good share none.
TEST(DroppedRowScanForms, FindTheSameFaultsInAMillionStepsOfNearMisses) {
  constexpr std::size_t kStepsPerRun = 4096;
  constexpr int kRuns = 256;
  Random random(1000003);
  // Three rows in four plain, so that runs of plain rows carry the rules
  // across many steps too.
  std::vector<std::string> rows;
  while (rows.size() < 50000) {
    std::string row = nearRow(random);
    const Bytes alone(row);
    if (rows.size() % 4 == 0 || scanDroppedRowsPortable(alone.begin(), alone.end(), 1).rows == 1) rows.push_back(row);
  }
  std::size_t stepsWithFaults = 0, steps = 0;
  for (int run = 0; run < kRuns; ++run) {
    std::string text;
    while (text.size() < 64 * kStepsPerRun) text += rows[random() % rows.size()];
    text.resize(64 * kStepsPerRun);
    const int edges = below(random, 4) == 0 ? 0 : 1 + below(random, 2000);
    for (int i = 0; i < edges; ++i) {
      text[random() % text.size()] = static_cast<char>(kEdgeBytes[random() % std::size(kEdgeBytes)]);
    }
    for (const DroppedRowMasks& masks : masksOfEveryForm(text)) stepsWithFaults += masks.faults != 0;
    steps += kStepsPerRun;
    if (HasFailure()) break;
  }
  EXPECT_GT(stepsWithFaults, steps / 10) << stepsWithFaults;
  EXPECT_LT(stepsWithFaults, steps - steps / 10) << stepsWithFaults;
}

// Long runs of mostly plain lines, with now and then a line the scan gives
// up, a run of blanks that crosses several 64s or a long line: the AVX-512
// scan's eight 64s at once must take what the 64s one by one take, wherever
// the fault, the end of the bytes and the limit fall among them.
TEST(DroppedRowScanForms, AgreeOnLongRuns) {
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
    scanEveryForm(bytes, bytes.begin() + endAt, limit);
    if (HasFailure()) FAIL() << "run " << run << ": \"" << text << "\" end " << endAt << " limit " << limit;
  }
}

// Each kind of line the scan gives up, and some it takes only just, placed
// across the borders of the 64s and of the eight 64s, byte by byte, among
// plain rows: the forms must agree, with the limit on every row around it.
TEST(DroppedRowScanForms, AgreeWhereverALineCrossesTheirSteps) {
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
          scanEveryForm(bytes, bytes.end(), limit);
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
TEST_P(DroppedRowScanTest, TakesTheSameRowsFromTheStartOfAnyRowItTakes) {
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
    const DroppedRowScan whole = GetParam().scan(bytes.begin(), bytes.begin() + endAt, lines + 1);
    for (std::int64_t i = 1; i <= whole.rows; ++i) {
      const DroppedRowScan rest = GetParam().scan(bytes.begin() + starts[static_cast<std::size_t>(i)],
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
// a scan begun afresh at the row's start takes, at every cut and limit: for
// every form that hands a carry on.
TEST(DroppedRowScanForms, GoOnAfterARefillAsIfTheyBeganAtTheRow) {
  int carrying = 0;
  for (const DroppedRowScanForm& form : droppedRowScanForms()) {
    if (form.carriedScan == nullptr) continue;
    ++carrying;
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
      const DroppedRowScan before = form.carriedScan(first.begin(), first.begin(), first.end(), 100000, carry);
      if (!carry.held) continue;
      // The refill: the unfinished row, then a block (or less, at the end).
      const auto unfinished = static_cast<int>(first.end() - before.next);
      const int block = below(random, 4) == 0 ? 1 + below(random, 1024) : 1024;
      const Bytes refilled(text.substr(static_cast<std::size_t>(cut - unfinished),
                                       static_cast<std::size_t>(unfinished + block)));
      const std::int64_t limit = below(random, 3) == 0 ? 1 + below(random, 80) : 100000;
      const DroppedRowScan goingOn =
          form.carriedScan(refilled.begin(), refilled.begin() + unfinished, refilled.end(), limit, carry);
      expectSameScan(goingOn, scanDroppedRowsPortable(refilled.begin(), refilled.end(), limit), form.name);
      if (HasFailure()) FAIL() << form.name << ", run " << run << ", cut " << cut << ", limit " << limit;
    }
  }
  if (carrying == 0) GTEST_SKIP() << "no form of the scan on this processor hands a carry on over a refill";
}

}  // namespace
}  // namespace vexlan
