// Data files in the layouts exports write (runs of blanks and tabs, aligned
// columns, csv with and without blanks, CR LF, a third column), with values
// in every form a row may hold: read through the data file, which takes
// plain rows straight out of its block buffer, they must give the bits and
// the stop the general scanner gives on its own, wherever a
// block end or a short read cuts a row; and the runs of dropped rows, which
// end before any row the shortcut does not read whole, must take every row.
#include <bit>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "memory_source.h"
#include "textio/textio.h"

namespace vexlan {
namespace {

using testing::MemorySource;
using Random = std::mt19937;

// Rows of each layout file: several blocks of 1024 bytes in every layout.
constexpr int kRowsPerFile = 600;

int below(Random& random, int limit) { return static_cast<int>(random() % static_cast<unsigned>(limit)); }

std::string digits(Random& random, int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += static_cast<char>('0' + below(random, 10));
  return text;
}

// One value in a form the shortcut reads itself: a sign or none, one to
// eight digits with the point anywhere among them or none (integers,
// leading zeros, "5." and ".5"), sometimes up to 17, and an exponent with
// "e", "E", "d" or "D" and a sign or none, or a bare sign.
std::string value(Random& random) {
  static const char* const kSigns[] = {"", "", "-", "+"};
  static const char* const kExponentLetters[] = {"e", "E", "d", "D", "e+", "E-", "d-", "D+", "+", "-"};
  std::string text = kSigns[below(random, 4)];
  const int count = below(random, 8) == 0 ? 9 + below(random, 9) : 1 + below(random, 8);
  const int point = below(random, count + 3);  // beyond the digits: no point
  std::string body = below(random, 5) == 0 ? "00" + digits(random, count) : digits(random, count);
  if (point <= count) body.insert(body.size() - static_cast<std::size_t>(count - point), ".");
  text += body;
  if (below(random, 4) == 0) {
    text += kExponentLetters[below(random, 10)];
    // Within the powers of ten the shortcut converts itself: up to 10^27.
    const int limit = count > 8 ? 10 : 19;
    text += (below(random, 3) == 0 ? "0" : "") + std::to_string(below(random, limit));  // "e+01"
  }
  return text;
}

std::string blanks(Random& random, int least, int most) {
  std::string text;
  const int count = least + below(random, most - least + 1);
  for (int i = 0; i < count; ++i) text += below(random, 5) == 0 ? '\t' : ' ';
  return text;
}

std::string rightAligned(const std::string& text, std::size_t width) {
  return std::string(text.size() < width ? width - text.size() : 1, ' ') + text;
}

// A layout: the line of a row from its two values, line end included.
struct Layout {
  const char* name;
  std::function<std::string(Random&, const std::string&, const std::string&)> line;
};

void PrintTo(const Layout& layout, std::ostream* os) { *os << layout.name; }

const Layout kLayouts[] = {
    {"OneBlank", [](Random&, const std::string& a, const std::string& b) { return a + " " + b + "\n"; }},
    {"RunsOfBlanksAndTabs",
     [](Random& r, const std::string& a, const std::string& b) {
       return blanks(r, 0, 3) + a + blanks(r, 1, 20) + b + blanks(r, 0, 3) + "\n";
     }},
    {"AlignedColumns12", [](Random&, const std::string& a, const std::string& b) {
       return rightAligned(a, 12) + rightAligned(b, 12) + "\n";
     }},
    {"AlignedColumns16", [](Random&, const std::string& a, const std::string& b) {
       return rightAligned(a, 16) + rightAligned(b, 16) + "\n";
     }},
    // Wider than the shortcut's look at a row's start: the row is read byte by byte.
    {"AlignedColumns40", [](Random&, const std::string& a, const std::string& b) {
       return rightAligned(a, 40) + rightAligned(b, 40) + "\n";
     }},
    {"Csv", [](Random&, const std::string& a, const std::string& b) { return a + "," + b + "\n"; }},
    {"CsvWithBlanks",
     [](Random& r, const std::string& a, const std::string& b) {
       return blanks(r, 0, 2) + a + blanks(r, 0, 2) + "," + blanks(r, 0, 2) + b + blanks(r, 0, 2) + "\n";
     }},
    {"CrLf", [](Random& r, const std::string& a, const std::string& b) {
       return a + blanks(r, 1, 2) + b + "\r\n";
     }},
    {"AlignedCrLf", [](Random&, const std::string& a, const std::string& b) {
       return rightAligned(a, 14) + rightAligned(b, 14) + "\r\n";
     }},
    {"CsvCrLf", [](Random&, const std::string& a, const std::string& b) { return a + "," + b + "\r\n"; }},
    {"ThirdColumn",
     [](Random& r, const std::string& a, const std::string& b) {
       static const char* const kSeparators[] = {" ", "\t", ",", ", ", "  "};
       const char* const separator = kSeparators[below(r, 5)];
       return a + separator + b + separator + value(r) + (below(r, 2) ? " marker\n" : "\n");
     }},
};

std::string layoutFile(const Layout& layout, std::uint32_t seed) {
  Random random(seed);
  std::string file;
  for (int row = 0; row < kRowsPerFile; ++row) {
    const std::string a = value(random);
    file += layout.line(random, a, value(random));
  }
  return file;
}

std::string bitsOf(float first, float second) {
  return std::to_string(std::bit_cast<std::uint32_t>(first)) + "," +
         std::to_string(std::bit_cast<std::uint32_t>(second));
}

// Every row of `file` with readRowPair, "bits,bits;" each, then the stop:
// from the data file in reads of `chunk` bytes (0: whole blocks), or
// through the general scanner alone.
std::string readEveryRow(const std::string& file, bool generalScanner, std::size_t chunk) {
  MemorySource data(file, generalScanner ? MemorySource::kGeneralScanner : MemorySource::kDataFile, chunk);
  std::string rows;
  float first = 7.0f, second = 7.0f;
  const ErrorNumber stop = MemorySource::stopOf([&] {
    for (;;) {
      readRowPair(data.source, first, second);
      rows += bitsOf(first, second) + ";";
    }
  });
  return rows + "stop " + std::to_string(static_cast<int>(stop));
}

class RowLayoutTest : public ::testing::TestWithParam<Layout> {};

TEST_P(RowLayoutTest, ReadsAsTheGeneralScannerReadsIt) {
  for (std::uint32_t seed = 1; seed <= 3; ++seed) {
    const std::string file = layoutFile(GetParam(), seed);
    const std::string general = readEveryRow(file, true, 0);
    ASSERT_EQ(general.find("stop 6501"), general.size() - 9) << "the file must hold rows only";
    // Whole blocks, and short reads that cut rows at every place.
    for (std::size_t chunk : {std::size_t{0}, std::size_t{7}, std::size_t{61}}) {
      EXPECT_EQ(readEveryRow(file, false, chunk), general) << "seed " << seed << ", reads of " << chunk;
    }
  }
}

TEST_P(RowLayoutTest, RunsOfDroppedRowsTakeEveryRow) {
  for (std::uint32_t seed = 1; seed <= 3; ++seed) {
    const std::string file = layoutFile(GetParam(), seed);
    std::string general = readEveryRow(file, true, 0);
    general.erase(general.rfind(';'));
    const std::string lastRow = general.substr(general.rfind(';') + 1);
    for (std::size_t chunk : {std::size_t{0}, std::size_t{7}}) {
      MemorySource data(file, MemorySource::kDataFile, chunk);
      float first = 7.0f, second = 7.0f;
      std::int64_t done = -1;
      EXPECT_EQ(MemorySource::stopOf([&] { done = readDroppedRows(data.source, kRowsPerFile, first, second); }),
                kNoError);
      EXPECT_EQ(done, kRowsPerFile) << "seed " << seed << ", reads of " << chunk;
      EXPECT_EQ(bitsOf(first, second), lastRow) << "seed " << seed << ", reads of " << chunk;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Layouts, RowLayoutTest, ::testing::ValuesIn(kLayouts),
                         [](const auto& testInfo) { return std::string(testInfo.param.name); });

}  // namespace
}  // namespace vexlan
