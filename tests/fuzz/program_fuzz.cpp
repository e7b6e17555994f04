// Whole-program fuzz driver: random dialogues over random data files, each
// run against the built program in a scratch directory of its own.
//
//   vexlan_program_fuzz --program build/vexlan --runs 400 --seed 7
//   vexlan_program_fuzz --program build-sanitize/vexlan --seconds 150 --jobs 8
//   vexlan_program_fuzz --program build/vexlan --seed 7 --run 123 --keep /tmp/case
//
// Every run must end with status 0, 1, 129 or 132 and no signal; standard
// error empty or exactly one well-formed stop message that fits the status;
// standard output ending in CR LF (the closing screen exactly when the
// status is 0); every file that was there byte for byte unchanged; and
// nothing new but empty files under names the run typed or passed.  A failed
// run leaves its directory behind and prints the command that replays it.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Rows the dialogue's data files may need: stimulus row 100 plus the
// 600-row window at 2000 Hz, and some to spare.
constexpr int kMaxGeneratedRows = 760;
// A run that takes longer than this has hung (a sanitizer build included).
constexpr int kDefaultTimeoutSeconds = 20;
// The closing screen's text, then its 6 blank lines and the final break.
constexpr std::string_view kClosingTail =
    "VEXLAN collapsed to DOS\r\n \r\n \r\n \r\n \r\n \r\n \r\n";
// Held apart from kClosingTail because the two tests differ: a run with status 0 must end with the
// whole tail, while a run with another status must not show this text anywhere in its output.
constexpr std::string_view kClosingText = "VEXLAN collapsed to DOS";

// A negative runs or onlyRun and a zero seconds mean that the limit was not given. parse() demands
// at least one of the three. When runs and seconds are both set, a worker stops at whichever it
// reaches first.
struct Options {
  std::string program;
  std::uint64_t seed = 0;
  bool seedGiven = false;
  long runs = -1;
  double seconds = 0;
  int jobs = 1;
  long onlyRun = -1;
  std::string keep;
  int timeoutSeconds = kDefaultTimeoutSeconds;
};

// The message of every input/output stop the program may show.
const std::map<int, std::string_view> kStopMessages = {
    {6100, "INTEGER overflow on input"},
    {6101, "invalid INTEGER"},
    {6102, "REAL indefinite ( uninitialized or previous error )"},
    {6103, "invalid REAL"},
    {6104, "REAL math overflow"},
    {6302, "multiple radix specifiers"},
    {6303, "illegal radix specifier"},
    {6407, "terminal buffer overflow"},
    {6412, "SHARE not installed"},
    {6414, "access not allowed"},
    {6415, "file already exists"},
    {6416, "file not found"},
    {6417, "too many open files"},
    {6421, "file read-only or locked against writing"},
    {6422, "no space left on device"},
    {6500, "file not open for reading or file locked"},
    {6501, "end of file encountered"},
    {6502, "positive integer expected in repeat field"},
    {6503, "multiple repeat field"},
    {6504, "invalid number in list-directed input"},
    {6700, "heap space limit exceeded"},
};
// Which stops each statement may carry when standard output is a file and
// standard input is not a terminal.
const std::set<int> kReadStops = {6100, 6101, 6102, 6103, 6104, 6302, 6303,
                                  6500, 6501, 6502, 6503, 6504};
// checkErrors() consults this set for each statement other than READ, but refuses WRITE and CLOSE
// outright, so in effect it rules OPEN alone.
const std::set<int> kOpenStops = {6412, 6414, 6415, 6416, 6417, 6700};

// This is the splitmix64 step: one additive constant, then xor-shifts and multiplications that
// spread each input bit over the whole word. The arithmetic is unsigned, so overflow wraps by
// definition. runSeed() relies on it to turn neighbouring run numbers into unrelated seeds.
std::uint64_t splitMix(std::uint64_t x) {
  x += 0x9e3779b97f4a7c15ull;
  x = (x ^ (x >> 30)) * 0xbf58476d1ce4e5b9ull;
  x = (x ^ (x >> 27)) * 0x94d049bb133111ebull;
  return x ^ (x >> 31);
}

// A whole scenario comes from one sequence of draws, so adding, removing or reordering a call
// changes everything generated after it, and seeds noted earlier then replay other cases. The
// engine's numbers are fixed by the C++ standard, but those of uniform_real_distribution are left
// to the library, so a replay needs a driver built with the same one.
class Random {
 public:
  explicit Random(std::uint64_t seed) : engine_(seed) {}
  // The result lies in 0 to n - 1. n must be above zero, since a remainder by zero is undefined;
  // callers that index into a text or a list therefore check that it is not empty first.
  int below(int n) { return static_cast<int>(engine_() % static_cast<std::uint64_t>(n)); }
  // Both ends can come up: between(1, 4) is 1 + below(4), so 1, 2, 3 or 4. high must not be less
  // than low.
  int between(int low, int high) { return low + below(high - low + 1); }
  bool chance(double p) { return std::uniform_real_distribution<double>(0, 1)(engine_) < p; }
  double real(double low, double high) { return std::uniform_real_distribution<double>(low, high)(engine_); }
  // The reference points into the caller's vector. Many callers pass a temporary, which lives only
  // to the end of the full expression, so they must copy the result there and not bind a reference
  // to it.
  template <typename T>
  const T& pick(const std::vector<T>& items) { return items[static_cast<std::size_t>(below(static_cast<int>(items.size())))]; }
  // The text can hold any byte value, NUL and line feed included, so one "line" built from it may
  // reach the program as several.
  std::string bytes(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += static_cast<char>(below(256));
    return text;
  }

 private:
  std::mt19937_64 engine_;
};

std::string format(const char* pattern, double value) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

// Only blanks go, not tabs or other white space, so the name "a.dat\t" from the dialogue's pool
// keeps its tab and stays different from "a.dat".
std::string trimBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return std::string(text);
}

// Data files -----------------------------------------------------------------

struct DataFile {
  std::string path;      // relative to the run's directory
  std::string contents;
  int usableRows = 0;    // rows from the top that keep to the format
  mode_t mode = 0644;
};

// One number in one of the forms a data file may hold it.
std::string dataNumber(Random& random, double magnitude) {
  const double value = random.real(-magnitude, magnitude);
  switch (random.below(8)) {
    // The cast cuts toward zero, so -0.7 is written as "0". With magnitude 1 this form yields
    // almost nothing but zeros.
    case 0: return std::to_string(static_cast<long>(value));
    case 1: return format("%.3f", value);
    case 2: return format("%.6e", value);
    case 3: return format("%g", value);
    case 4: return format("%.2E", value);
    case 5: return format("%+.4f", value);
    case 6: return format("%.9g", value);
    default: return format("%.1f", value);
  }
}

// Styles 0 and 1 give one line end throughout; any other value draws afresh at each call, so the
// file mixes both kinds.
std::string lineEnd(Random& random, int style) {
  switch (style) {
    case 0: return "\n";
    case 1: return "\r\n";
    default: return random.chance(0.5) ? "\n" : "\r\n";
  }
}

DataFile validFile(Random& random, const std::string& path, bool oddities) {
  DataFile file{path, {}, 0};
  // Seven files in ten get at least 650 rows, enough for the largest window of 600 rows from any
  // start row up to 650 - 600 + 1 = 51. The others may be of any length, down to no rows, so that
  // windows also run past the end.
  const int rows = random.chance(0.7) ? random.between(650, kMaxGeneratedRows) : random.between(0, kMaxGeneratedRows);
  const int style = random.below(3);
  const double magnitude = random.pick(std::vector<double>{1, 50, 1000, 1e6});
  const std::vector<std::string> separators = {" ", "\t", ",", " , ", "   ", "\t "};
  const std::string separator = random.pick(separators);
  for (int r = 0; r < rows; ++r) {
    std::string line = dataNumber(random, magnitude) + separator + dataNumber(random, magnitude);
    if (oddities) {
      // Eight of the thirty values change the row, so about one row in four is odd. They cover the
      // list-directed forms: null values left by commas, a slash that ends the input, a repeat
      // count such as 2*, and surplus items after the pair.
      switch (random.below(30)) {
        case 0: file.contents += lineEnd(random, style); break;  // an empty line before the row
        case 1: line += " " + dataNumber(random, magnitude); break;
        case 2: line = "/"; break;
        case 3: line = "," + dataNumber(random, magnitude); break;
        case 4: line = "2*" + dataNumber(random, magnitude); break;
        case 5: line = dataNumber(random, magnitude) + ",,"; break;
        case 6: line = "1,5 2,25"; break;
        case 7: line = " \t" + line + " notes"; break;
        default: break;
      }
    }
    file.contents += line + lineEnd(random, style);
  }
  // Set before the closing note is added, because the note is no data row. The empty lines put in
  // by the oddities are not counted either.
  file.usableRows = rows;
  if (random.chance(0.3)) file.contents += "patient: J. Doe, stimulus: checkerboard 2 Hz" + lineEnd(random, style);
  if (random.chance(0.1) && !file.contents.empty()) {
    // Strips every trailing line end, so the last row or the note finishes at the end of the file
    // with nothing to terminate it.
    while (!file.contents.empty() && (file.contents.back() == '\n' || file.contents.back() == '\r')) {
      file.contents.pop_back();
    }
  }
  return file;
}

DataFile constantFile(Random& random, const std::string& path, const std::string& row) {
  DataFile file{path, {}, 0};
  // At least 600 rows, so even the window for 2000 Hz fits from row 1.
  const int rows = random.between(600, kMaxGeneratedRows);
  for (int r = 0; r < rows; ++r) file.contents += row + "\n";
  file.usableRows = rows;
  return file;
}

DataFile hugeFile(Random& random, const std::string& path) {
  DataFile file{path, {}, 0};
  const int rows = random.between(600, kMaxGeneratedRows);
  // The top magnitude, 3e38, stays below the binary32 maximum of about 3.4e38, so each number can
  // still be held as a single-precision value. junkFile() covers the other side with 1e39.
  const double magnitude = random.pick(std::vector<double>{1e19, 1e25, 3e38});
  for (int r = 0; r < rows; ++r) {
    file.contents += format("%.6e", random.real(-magnitude, magnitude)) + " " +
                     format("%.6e", random.real(-magnitude, magnitude)) + "\n";
  }
  file.usableRows = rows;
  return file;
}

// Content that breaks the format early or at an unknown place. Where usableRows stays 0, select()
// works out an upper row below 1, and rowToken() then draws a row from 1 to 800 without regard to
// the file.
DataFile junkFile(Random& random, const std::string& path) {
  DataFile file{path, {}, 0};
  switch (random.below(9)) {
    case 0: break;  // empty
    case 1: file.contents = random.bytes(random.between(1, 3000)); break;
    case 2: {
      file = validFile(random, path, false);
      file.contents = "time right left" + std::string(random.chance(0.5) ? "\r\n" : "\n") + file.contents;
      file.usableRows = 0;
      break;
    }
    case 3: {
      file = validFile(random, path, false);
      // Without line feeds the file is one long line to a reader that splits on them, and an
      // earlier CR LF becomes two carriage returns. That is why at most one row is counted below;
      // std::min keeps 0 for a file that had no rows.
      for (char& c : file.contents) {
        if (c == '\n') c = '\r';
      }
      file.usableRows = std::min(file.usableRows, 1);
      break;
    }
    case 4: file.contents = std::string(static_cast<std::size_t>(random.between(1000, 5000)), '7') + " 1\n1 2\n"; break;
    // The first row is sound and the 300-digit number comes second, so the trouble shows only once
    // reading has begun.
    case 5: file.contents = "1 2\n" + std::string(300, '9') + " 3\n"; break;
    case 6: file.contents = "1 2\n'quoted' 3\n(1,2) 4\n"; break;
    case 7: file.contents = "1 2\n1e39 3\n"; break;
    default: {
      file = validFile(random, path, false);
      std::string& text = file.contents;
      const int flips = random.between(1, 5);
      // Each step overwrites one byte in place, so the length stays the same, and the new byte may
      // happen to equal the old one. An empty text has no position to draw, hence the test. A hit
      // may fall on any row, so no row is counted as usable afterwards.
      for (int i = 0; i < flips && !text.empty(); ++i) {
        text[static_cast<std::size_t>(random.below(static_cast<int>(text.size())))] = static_cast<char>(random.below(256));
      }
      file.usableRows = 0;
      break;
    }
  }
  return file;
}

DataFile dataFile(Random& random, const std::string& path) {
  // Out of 100: 45 plain files, 20 with odd rows, 5 all zero, 3 with one constant value, 6 with
  // huge values and 21 junk.
  const int kind = random.below(100);
  if (kind < 45) return validFile(random, path, false);
  if (kind < 65) return validFile(random, path, true);
  if (kind < 70) return constantFile(random, path, "0 0");
  if (kind < 73) return constantFile(random, path, "1.5 1.5");
  if (kind < 79) return hugeFile(random, path);
  return junkFile(random, path);
}

// Dialogues -------------------------------------------------------------------

// One typed number and what the program makes of it.
enum class Effect { Accepted, Rejected, Stops };

// The effect is a forecast that tells DialogueWriter which prompt comes next. checkOutcome() does
// not test it, so a wrong forecast only puts the later lines out of step with the prompts; it does
// not fail the run.
struct Token {
  std::string text;
  Effect effect;
};

// An accepted frequency also gives the window the rows must fill: the
// truncated exact product with the binary32 constant 0.3.
Token frequencyToken(Random& random, int& windowSamples) {
  // Of 100 draws, 70 give an accepted number, 25 a rejected one and 5 one that stops the program.
  // windowSamples is written only in the first case and keeps its old value otherwise.
  const int roll = random.below(100);
  if (roll < 70) {
    const std::vector<double> chosen = {100, 2000, 1000, 500, 250, 125, 175, 1975, 106.666664, 103.33333,
                                        2000.00001, 333, 1234.5};
    const double frequency = random.chance(0.5) ? random.pick(chosen) : random.between(100, 2000);
    // Both factors are binary32, so the product needs at most 48 bits and long double holds it
    // exactly before the cast truncates. The constant 0.3f lies slightly above 0.3, which decides
    // close cases: 106.666664 gives about 32.0000005 and so 32 samples, where an exact 0.3 would
    // give 31. Likewise 100 gives 30 and 2000 gives 600.
    windowSamples = static_cast<int>(static_cast<long double>(static_cast<float>(frequency)) *
                                     static_cast<long double>(0.3f));
    const std::vector<std::string> forms = {
        format("%g", frequency),       format("%.3f", frequency),  format("%.4e", frequency),
        format("%.0f.", frequency),    format("+%g", frequency),   format("  %g", frequency),
        format("%g Hz", frequency),    format("%g,5", frequency),  format("%g/", frequency),
        format("1*%g", frequency),     format("%.2fd0", frequency), format("%gE+00", frequency),
        format("%.7g-0", frequency),
    };
    std::string text = random.pick(forms);
    // The token stays a single entry of Scenario::lines although it now spans two physical lines;
    // only the second gets the line end that makeScenario() chooses.
    if (random.chance(0.05)) text = "\n" + text;                      // an empty line first: read on
    return {text, Effect::Accepted};
  }
  if (roll < 95) {
    // Several of these sit just outside the range from 100 to 2000. Near 2000 binary32 values are
    // about 0.00012 apart, so 2000.0001 rounds up to the next value and is refused, while
    // 2000.00001 in the accepted list rounds back to exactly 2000.
    const std::vector<std::string> rejected = {"0", "-5", "99.99", "2000.1", "5000", "1e-3", ",", "5*",
                                               "/", "2000.0001", "-0", "1.5-3", "+", ".", "E5"};
    return {random.pick(rejected), Effect::Rejected};
  }
  // Compare "500Hz" with the accepted form "500 Hz": the blank ends the number, and without it the
  // letters become part of the field.
  const std::vector<std::string> fatal = {"500Hz", "1E", "..", "1e39", "'x'", "(1,2)", "abc", "2*3*4",
                                          "0*5", "1.2.3", std::string(101, '1'), "3.5e38"};
  // One time in five random bytes stand in for a listed text. They are forecast to stop the
  // program but may be read otherwise; since the dialogue ends here, the program then meets the
  // end of the input.
  return {random.chance(0.2) ? random.bytes(random.between(1, 12)) : random.pick(fatal), Effect::Stops};
}

Token rowToken(Random& random, int validLow, int validHigh) {
  const int roll = random.below(100);
  if (roll < 80) {
    // An empty range, as for a file that is absent or too short, falls back to 1 to 800, which
    // goes past the longest generated file of 760 rows.
    const int row = validHigh >= validLow ? random.between(validLow, validHigh) : random.between(1, 800);
    const std::vector<std::string> forms = {
        std::to_string(row), "+" + std::to_string(row), " " + std::to_string(row),
        std::to_string(row) + ",", std::to_string(row) + " junk", std::to_string(row) + "/",
        "1*" + std::to_string(row), "10#" + std::to_string(row),
    };
    std::string text = random.pick(forms);
    if (random.chance(0.1)) {
      char hex[32];
      // Replaces the form picked above by a base-16 one: row 255 becomes "16#FF" or "#ff".
      std::snprintf(hex, sizeof hex, random.chance(0.5) ? "16#%X" : "#%x", row);
      text = hex;
    }
    return {text, Effect::Accepted};
  }
  if (roll < 87) return {random.pick(std::vector<std::string>{"0", "-5", "-2147483647", "+0"}), Effect::Rejected};
  if (roll < 93) {
    // Accepted here means that the number itself is taken, not that the data reach that far.
    // 2147483647 is the largest 32-bit integer, and 2#1111111111 is 1023, beyond any generated
    // file. The list below has 2147483648, one too many.
    return {random.pick(std::vector<std::string>{"2147483647", "100000", "99999", "2#1111111111"}), Effect::Accepted};
  }
  const std::vector<std::string> fatal = {"12.5", "99999999999", "#", "37#1", "1#2#3", "1e2", "'1'",
                                          "(1,2)", "x", "2147483648", "-2147483648", "1#1", "3*2*1"};
  return {random.chance(0.2) ? random.bytes(random.between(1, 8)) : random.pick(fatal), Effect::Stops};
}

// Everything one run needs, fixed by its seed alone. DialogueWriter fills lines, makeScenario()
// turns them into input, and only input reaches the program. namesUsed later decides which new
// files and which unit names in stop messages are acceptable.
struct Scenario {
  std::vector<DataFile> files;
  std::vector<std::string> directories;
  std::vector<std::string> arguments;
  std::vector<std::string> lines;  // typed lines, without their line ends
  std::string input;               // the bytes of standard input
  std::set<std::string> namesUsed; // every name typed or passed, as given
};

// Plays the user by following the program's prompts in its own small model: the window size, the
// current file name and how many arguments are used up. It reads the scenario's files and
// arguments, so these must be filled in before write() is called. Random is shared by reference,
// so makeScenario() carries on with the same sequence afterwards.
class DialogueWriter {
 public:
  DialogueWriter(Random& random, Scenario& scenario) : random_(random), scenario_(scenario) {}

  // Each early return leaves the dialogue where it stands, because the program was told to leave
  // or is expected to stop, so no further line would be asked for.
  void write() {
    if (!menu()) return;
    if (!frequency()) return;
    bool firstSelection = true;
    const int calculations = random_.between(1, 4);
    for (int c = 0; c < calculations; ++c) {
      // A calculation takes two recordings. The very first selection of a patient goes straight to
      // the file name; later ones first answer whether to keep the file or name another.
      select(firstSelection);
      select(false);
      firstSelection = false;
      // Next step: again, new patient, or a stray answer first.
      while (random_.chance(0.1)) type(random_.pick(std::vector<std::string>{"e", "h", "", "4", " 1"}));
      // After the last calculation the answer is left to the ending below, which either leaves
      // properly or lets the input run out.
      if (c + 1 == calculations) break;
      if (random_.chance(0.5)) {
        type("1");
      } else {
        type("2");
        firstSelection = true;
      }
    }
    const int ending = random_.below(10);
    if (ending < 7) type("3");  // else the input simply ends
  }

 private:
  void type(std::string line) { scenario_.lines.push_back(std::move(line)); }

  bool menu() {
    // Stays in the menu through stray answers (8 in 100) and help (5 in 100), until the dialogue
    // leaves (2 in 100) or starts (85 in 100). The lists treat the first character as decisive and
    // its case as significant: "1more" starts, while " 1" and "H" are stray.
    for (;;) {
      const int roll = random_.below(100);
      if (roll < 8) {
        type(random_.pick(std::vector<std::string>{"H", "E", "", " 1", "x", "4", "\t"}));
      } else if (roll < 13) {
        type(random_.chance(0.5) ? "2" : "h");
        // Help takes three further lines, one for each page, whatever they hold.
        for (int page = 0; page < 3; ++page) type(random_.chance(0.8) ? "" : random_.bytes(3));
      } else if (roll < 15) {
        type(random_.chance(0.5) ? "3" : "e");
        return false;
      } else {
        type(random_.chance(0.9) ? "1" : "1more");
        return true;
      }
    }
  }

  bool frequency() {
    for (;;) {
      const Token token = frequencyToken(random_, windowSamples_);
      type(token.text);
      // Accepted goes on to the selections and Stops ends the dialogue. Only a rejected number
      // reaches the loop below, which answers the question that follows: "1" to try again, "2" to
      // give up, or a stray line that makes it ask once more.
      if (token.effect != Effect::Rejected) return token.effect == Effect::Accepted;
      for (;;) {
        const int roll = random_.below(100);
        if (roll < 80) {
          type("1");
          break;
        }
        if (roll < 90) {
          type("2");
          return false;
        }
        type(random_.pick(std::vector<std::string>{"e", "3", "", " 1"}));
      }
    }
  }

  // A name from the run's pool: files that are there, names without a
  // file, directories, devices and odd spellings.
  std::string name() {
    std::vector<std::string> pool;
    for (const DataFile& file : scenario_.files) pool.push_back(file.path);
    if (!pool.empty()) {
      const std::string present = random_.pick(pool);
      // When the run has files, one draw in four still falls through to the odd names below;
      // without files every name comes from there.
      if (random_.chance(0.75)) return random_.chance(0.15) ? "  " + present + "   " : present;
    }
    // The names of 35 and 36 characters exceed the 30 that typeName() keeps, and the empty name is
    // listed twice to come up more often.
    const std::vector<std::string> odd = {
        "missing.dat", "new file.txt", "sub/new.dat", "nodir/x.dat", "nul", "NUL.txt", "con",
        "CON.DAT", "user", "prn", "aux.x", "lpt1", "err", "", "", "   ", "sub", "emptydir", ".",
        "a.dat\t", std::string(35, 'q'), "abcdefghijklmnopqrstuvwxyz0123456789", "\x01odd\x7f",
        "/dev/null", "/proc/self/mem", "n\xe4me.dat"};
    return random_.pick(odd);
  }

  // The name prompt, with what a blank name leads to: the next argument,
  // else the "UNIT 13? " prompt until a name is typed.
  std::string typeName() {
    std::string typed = name();
    if (random_.chance(0.05)) typed += random_.bytes(2);
    type(typed);
    scenario_.namesUsed.insert(typed.substr(0, 30));
    std::string effective = trimBlanks(typed.substr(0, 30));
    // Blank arguments are used up too. With arguments "" and "b.dat", a blank name takes the
    // first, finds it blank, takes the second and returns "b.dat". argumentsTaken_ is never reset,
    // so each argument serves once in the whole run. When none are left, the loop goes on typing
    // names until one is not blank; that prompt keeps 78 characters, not 30.
    while (effective.empty()) {
      if (argumentsTaken_ < static_cast<int>(scenario_.arguments.size())) {
        effective = trimBlanks(scenario_.arguments[static_cast<std::size_t>(argumentsTaken_++)]);
        continue;
      }
      std::string prompted = random_.chance(0.2) ? "" : name();
      type(prompted);
      scenario_.namesUsed.insert(prompted);
      effective = trimBlanks(prompted.substr(0, 78));
    }
    return effective;
  }

  void select(bool first) {
    bool named = first;
    if (!first) {
      while (random_.chance(0.1)) type(random_.pick(std::vector<std::string>{"3", "", "e", " 2"}));
      // Without a new name, current_ keeps its value and the same file is used again.
      named = random_.chance(0.45);
      type(named ? "2" : "1");
    }
    if (named) current_ = typeName();
    const DataFile* file = nullptr;
    for (const DataFile& candidate : scenario_.files) {
      // The match is exact, case included, and the paths in a scenario are distinct, so at most
      // one file fits. Devices, directories and absent files leave the pointer null and lead to an
      // upper row of 0.
      if (candidate.path == current_) file = &candidate;
    }
    const int windows = windowSamples_ > 0 ? windowSamples_ : 300;
    // The last start row whose window still fits: with 700 usable rows and a window of 600 this is
    // 101, and rows 101 to 700 are exactly 600.
    const int high = file != nullptr ? file->usableRows - windows + 1 : 0;
    for (;;) {
      const Token token = rowToken(random_, 1, high);
      type(token.text);
      // A rejected row is asked for again at once, without the question in between that
      // frequency() has to answer.
      if (token.effect != Effect::Rejected) break;
    }
    // The console devices read the rows from the keyboard itself.
    std::string lower = current_;
    // The cast to unsigned char is needed because names may hold bytes above 127, such as
    // "n\xe4me.dat", and std::tolower is undefined for negative values.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // Tests the beginning only, so "CON.DAT" counts as the console just as "con" does.
    if (lower.rfind("con", 0) == 0 || lower.rfind("user", 0) == 0) {
      // From 5 rows too few to 40 more than the window, so that the program sometimes runs short
      // and takes the following answers as data, and sometimes leaves rows over for the next
      // prompts.
      const int rows = random_.between(windows - 5, windows + 40);
      for (int r = 0; r < rows; ++r) type(dataNumber(random_, 100) + " " + dataNumber(random_, 100));
    }
  }

  Random& random_;
  Scenario& scenario_;
  int windowSamples_ = 0;
  int argumentsTaken_ = 0;
  std::string current_;
};

// Depends on nothing but the seed, which is what lets --run rebuild a single case. Files and
// arguments come first because the dialogue draws names from them.
Scenario makeScenario(std::uint64_t seed) {
  Random random(seed);
  Scenario scenario;
  scenario.directories = {"sub", "emptydir"};
  const std::vector<std::string> paths = {"a.dat", "b.dat", "rec OD.txt", "UPPER.DAT", "sub/c.dat", "x"};
  for (const std::string& path : paths) {
    if (random.chance(0.55)) scenario.files.push_back(dataFile(random, path));
  }
  if (!scenario.files.empty() && random.chance(0.3)) scenario.files.front().mode = 0444;
  const int argumentCount = random.chance(0.6) ? 0 : random.between(1, 3);
  for (int i = 0; i < argumentCount; ++i) {
    // The 90-character argument is longer than any of the fixed cuts in spellings(), and "  b.dat
    // " may or may not name a file of this run.
    std::vector<std::string> pool = {"", " ", "missing-arg.dat", "  b.dat  ", std::string(90, 'z')};
    for (const DataFile& file : scenario.files) pool.push_back(file.path);
    scenario.arguments.push_back(random.pick(pool));
    scenario.namesUsed.insert(scenario.arguments.back());
  }
  DialogueWriter(random, scenario).write();

  // Line ends: mostly LF, sometimes CR LF, now and then a lone CR, a
  // missing last line end, stray bytes, a Ctrl-Z, or input cut short.
  const int style = random.below(10);
  for (std::size_t i = 0; i < scenario.lines.size(); ++i) {
    std::string line = scenario.lines[i];
    if (random.chance(0.01)) line += random.bytes(random.between(1, 6));
    if (random.chance(0.003)) line += '\x1a';
    std::string end = style < 7 ? "\n" : style < 9 ? "\r\n" : random.pick(std::vector<std::string>{"\n", "\r\n", "\r"});
    if (i + 1 == scenario.lines.size() && random.chance(0.1)) end.clear();
    scenario.input += line + end;
  }
  if (random.chance(0.1) && !scenario.input.empty()) {
    // The new length is at most one less than the old, so at least one byte is lost and perhaps
    // all of them.
    scenario.input.resize(static_cast<std::size_t>(random.below(static_cast<int>(scenario.input.size()))));
  }
  return scenario;
}

// Running and checking ---------------------------------------------------------

struct Entry {
  bool directory;
  std::string contents;
};
using Snapshot = std::map<std::string, Entry>;

// A file that cannot be opened gives an empty string, not an error, so an absent standard output
// later fails the test for its final CR LF.
std::string readWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Keys are relative to root, so the pictures taken before and after a run compare directly, and a
// new key such as "sub/new.dat" can be looked up among the names typed. Permissions and times are
// not recorded.
Snapshot snapshot(const fs::path& root) {
  Snapshot entries;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string relative = fs::relative(it->path(), root).string();
    if (it->is_directory()) {
      entries[relative] = {true, {}};
    } else {
      entries[relative] = {false, readWhole(it->path())};
    }
  }
  return entries;
}

// status stays -1 when a signal ended the program, and signal stays 0 after a normal exit. After a
// timeout the signal is the driver's own SIGKILL.
struct Outcome {
  bool timedOut = false;
  int status = -1;
  int signal = 0;
  std::string output;
  std::string errors;
};

// The program works inside files/, while its standard streams are files one level up, so they do
// not show in the snapshots. The outputs are read only after the child has been reaped and so are
// complete.
Outcome runProgram(const Options& options, const Scenario& scenario, const fs::path& runDirectory) {
  const fs::path files = runDirectory / "files";
  {
    // The temporary stream closes at the end of this statement, which puts all of the input on
    // disk before the child opens it.
    std::ofstream(runDirectory / "stdin", std::ios::binary) << scenario.input;
  }
  std::vector<std::string> argumentStore = {"vexlan"};
  argumentStore.insert(argumentStore.end(), scenario.arguments.begin(), scenario.arguments.end());
  std::vector<char*> argv;
  // The pointers lead into argumentStore, which must not change from here on. execv needs the null
  // entry added after the loop.
  for (std::string& argument : argumentStore) argv.push_back(argument.data());
  argv.push_back(nullptr);

  const pid_t child = fork();
  if (child == 0) {
    const std::string in = (runDirectory / "stdin").string();
    const std::string out = (runDirectory / "stdout").string();
    const std::string err = (runDirectory / "stderr").string();
    if (!freopen(in.c_str(), "rb", stdin) || !freopen(out.c_str(), "wb", stdout) ||
        !freopen(err.c_str(), "wb", stderr) || chdir(files.c_str()) != 0) {
      // _exit skips the flush of buffers copied from the parent, which would write its text a
      // second time. Statuses 120 and 121 are outside the accepted set, so a failed start is
      // reported as a failed run.
      _exit(120);
    }
    // Sanitizer findings get statuses of their own, never the program's 1.
    setenv("ASAN_OPTIONS", "exitcode=86:detect_leaks=1", 1);
    setenv("UBSAN_OPTIONS", "halt_on_error=1:exitcode=87:print_stacktrace=1", 1);
    // Caps each file the program writes at 64 MiB, so an endless output loop cannot fill the disk.
    // Going over raises SIGXFSZ, which by default ends the program and is then reported as a
    // signal.
    const rlimit size{64u << 20, 64u << 20};
    setrlimit(RLIMIT_FSIZE, &size);
    execv(options.program.c_str(), argv.data());
    _exit(121);
  }
  Outcome outcome;
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(options.timeoutSeconds);
  int status = 0;
  auto pause = std::chrono::microseconds(100);
  for (;;) {
    // WNOHANG returns 0 while the child is still running. The wait between polls doubles from 100
    // microseconds up to 5 milliseconds, so short runs are noticed quickly and long ones cost
    // little.
    const pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child) break;
    if (Clock::now() > deadline) {
      kill(child, SIGKILL);
      // SIGKILL cannot be caught, so this blocking wait ends, and it reaps the child so that no
      // zombie stays behind.
      waitpid(child, &status, 0);
      outcome.timedOut = true;
      break;
    }
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::microseconds(5000));
  }
  if (WIFEXITED(status)) outcome.status = WEXITSTATUS(status);
  if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
  outcome.output = readWhole(runDirectory / "stdout");
  outcome.errors = readWhole(runDirectory / "stderr");
  return outcome;
}

// Every spelling under which a name of the run may show up: as typed, cut
// to a field, without its blanks, and as a device's base name.
std::set<std::string> spellings(const Scenario& scenario) {
  // When the program reads the dialogue otherwise than it was written (a
  // stray byte, a lone CR), any typed line may meet a name prompt.
  std::set<std::string> names = scenario.namesUsed;
  for (std::size_t at = 0; at < scenario.input.size();) {
    std::size_t end = scenario.input.find('\n', at);
    if (end == std::string::npos) end = scenario.input.size();
    const std::string line = scenario.input.substr(at, end - at);
    names.insert(line.substr(0, line.find('\r')));
    at = end + 1;
  }
  std::set<std::string> result;
  for (const std::string& name : names) {
    // A name may be cut at either prompt's width or not at all, so each cut is added in trimmed
    // form, and again without its last extension: "NUL.txt" also gives "NUL". A wider set makes
    // the checks more lenient; a spelling left out would fail a correct run.
    for (std::size_t cut : {std::size_t{30}, std::size_t{78}, std::size_t{79}, name.size()}) {
      const std::string trimmed = trimBlanks(name.substr(0, cut));
      result.insert(trimmed);
      const std::size_t dot = trimmed.rfind('.');
      if (dot != std::string::npos) result.insert(trimmed.substr(0, dot));
    }
  }
  for (const DataFile& file : scenario.files) result.insert(file.path);
  return result;
}

// The stop message on standard error, if it is exactly one well-formed one.
std::string checkErrors(const Outcome& outcome, const std::set<std::string>& names,
                        std::map<std::string, long>& tally) {
  // Returns an empty string when all is well, else the reason. checkOutcome() has already filtered
  // the status, so past the first two cases it is 1.
  const std::string& e = outcome.errors;
  if (outcome.status == 0) return e.empty() ? "" : "status 0 with standard error written";
  if (outcome.status == 129 || outcome.status == 132) {
    const std::string expected = outcome.status == 129
                                     ? "\r\nrun-time error M6101: MATH\r\n- floating-point error: invalid\r\n"
                                     : "\r\nrun-time error M6104: MATH\r\n- floating-point error: overflow\r\n";
    tally[outcome.status == 129 ? "M6101" : "M6104"]++;
    return e == expected ? "" : "a floating-point status without exactly its message";
  }
  constexpr std::string_view kHead = "\r\nrun-time error F";
  // The size test guarantees that four characters follow the head, and the digit test below keeps
  // std::stoi from throwing.
  if (e.compare(0, kHead.size(), kHead) != 0 || e.size() < kHead.size() + 4) return "stop message head malformed";
  const std::string digits = e.substr(kHead.size(), 4);
  if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return "stop number is not four digits";
  }
  const int number = std::stoi(digits);
  std::size_t at = kHead.size() + 4;
  std::string statement;
  for (const char* candidate : {"READ", "OPEN", "WRITE", "CLOSE"}) {
    const std::string part = std::string(": ") + candidate + "(";
    if (e.compare(at, part.size(), part) == 0) {
      statement = candidate;
      at += part.size();
    }
  }
  if (statement.empty()) return "stop message without a statement";
  // Searches for the whole sequence up to the dash, so a unit name that itself contains a closing
  // parenthesis is still taken whole.
  const std::size_t close = e.find(")\r\n- ", at);
  if (close == std::string::npos) return "stop message without its unit and message line";
  const std::string unit = e.substr(at, close - at);
  const auto message = kStopMessages.find(number);
  if (message == kStopMessages.end()) return "stop number F" + digits + " has no message";
  const std::string tail = ")\r\n- " + std::string(message->second) + "\r\n";
  // Compares everything to the end of the text, so a second message or any trailing byte fails
  // here.
  if (e.compare(close, std::string::npos, tail) != 0) return "stop message text wrong or more than one message";
  const std::set<int>& allowed = statement == "READ" ? kReadStops : kOpenStops;
  if (statement == "WRITE" || statement == "CLOSE" || allowed.count(number) == 0) {
    return "F" + digits + " is not a stop " + statement + " can give here";
  }
  if (unit != "CON" && names.count(unit) == 0) return "stop names a unit no name of the run gives: " + unit;
  if (unit.empty() || unit.front() == ' ' || unit.back() == ' ') return "stop unit name not trimmed";
  tally["F" + digits + " " + statement + (unit == "CON" ? "(CON)" : "(file)")]++;
  return "";
}

std::string checkOutcome(const Outcome& outcome, const Scenario& scenario, const Snapshot& before,
                         const fs::path& files, std::map<std::string, long>& tally) {
  // Must come before the signal test, since a run stopped for its time also carries SIGKILL and
  // would be reported as an ordinary signal.
  if (outcome.timedOut) return "no end within the time limit (a hang)";
  if (outcome.signal != 0) return "ended by signal " + std::to_string(outcome.signal);
  tally["status " + std::to_string(outcome.status)]++;
  if (outcome.status == 86 || outcome.status == 87) return "a sanitizer reported a fault (see stderr)";
  if (outcome.status != 0 && outcome.status != 1 && outcome.status != 129 && outcome.status != 132) {
    return "exit status " + std::to_string(outcome.status);
  }
  const std::set<std::string> names = spellings(scenario);
  if (std::string failure = checkErrors(outcome, names, tally); !failure.empty()) return failure;

  const std::string& out = outcome.output;
  if (out.size() < 2 || out.compare(out.size() - 2, 2, "\r\n") != 0) return "standard output does not end in CR LF";
  for (std::size_t i = 0; i < out.size(); ++i) {
    // Only a lone line feed is a failure; a carriage return may stand by itself.
    if (out[i] == '\n' && (i == 0 || out[i - 1] != '\r')) return "a line feed without its carriage return";
  }
  // The size is tested first because the subtraction after it is unsigned and would wrap for a
  // shorter output.
  const bool closed = out.size() >= kClosingTail.size() &&
                      out.compare(out.size() - kClosingTail.size(), kClosingTail.size(), kClosingTail) == 0;
  if (outcome.status == 0 && !closed) return "status 0 without the closing screen at the end";
  if (outcome.status != 0 && out.find(kClosingText) != std::string::npos) return "closing screen on a failed run";

  const Snapshot after = snapshot(files);
  // Everything present before must still be there, unchanged in kind and content. The second loop
  // then looks only at what is new.
  for (const auto& [path, entry] : before) {
    const auto now = after.find(path);
    if (now == after.end()) return "a file disappeared: " + path;
    if (now->second.directory != entry.directory || now->second.contents != entry.contents) {
      return "a file changed: " + path;
    }
  }
  for (const auto& [path, entry] : after) {
    if (before.count(path) != 0) continue;
    if (entry.directory) return "a directory was created: " + path;
    if (!entry.contents.empty()) return "a new file is not empty: " + path;
    if (names.count(path) == 0) return "a file was created under a name the run never gave: " + path;
    tally["created empty file"]++;
  }
  return "";
}

void prepareFiles(const Scenario& scenario, const fs::path& files) {
  fs::create_directories(files);
  // Directories come first, since "sub/c.dat" cannot be opened until "sub" exists.
  for (const std::string& directory : scenario.directories) fs::create_directories(files / directory);
  for (const DataFile& file : scenario.files) {
    const fs::path path = files / file.path;
    std::ofstream(path, std::ios::binary) << file.contents;
    // The mode is set after writing, because a file already at 0444 could not normally be opened
    // for writing.
    chmod(path.c_str(), file.mode);
  }
}

// The run number is mixed before it meets the seed. A plain sum would make seed 7 with run 8 the
// same case as seed 8 with run 7. The number of jobs plays no part, so a replay needs only these
// two values.
std::uint64_t runSeed(std::uint64_t seed, long run) { return splitMix(seed ^ splitMix(static_cast<std::uint64_t>(run))); }

// One run; false when it broke an invariant (its directory is then kept).
bool fuzzOnce(const Options& options, const fs::path& base, long run, std::map<std::string, long>& tally) {
  const Scenario scenario = makeScenario(runSeed(options.seed, run));
  const fs::path runDirectory = base / ("run-" + std::to_string(run));
  // With --keep, the directory may still hold an earlier run of the same number, whose files would
  // otherwise enter the first snapshot.
  fs::remove_all(runDirectory);
  const fs::path files = runDirectory / "files";
  prepareFiles(scenario, files);
  const Snapshot before = snapshot(files);
  const Outcome outcome = runProgram(options, scenario, runDirectory);
  const std::string failure = checkOutcome(outcome, scenario, before, files, tally);
  // A run asked for with --run keeps its directory and prints its result even when it passes.
  if (failure.empty() && options.onlyRun < 0) {
    fs::remove_all(runDirectory);
    return true;
  }
  {
    std::ofstream arguments(runDirectory / "arguments", std::ios::binary);
    for (const std::string& argument : scenario.arguments) arguments << argument << '\n';
  }
  std::printf("%s run %ld (seed %" PRIu64 "): %s\n  kept in %s (stdin, arguments, stdout, stderr, files/ after the run)\n"
              "  replay: %s --program %s --seed %" PRIu64 " --run %ld\n",
              failure.empty() ? "PASS" : "FAIL", run, options.seed, failure.empty() ? "all invariants hold" : failure.c_str(),
              runDirectory.c_str(), "vexlan_program_fuzz", options.program.c_str(), options.seed, run);
  // Workers leave through _exit, which does not flush, so the report would be lost if it stayed in
  // the buffer.
  std::fflush(stdout);
  return failure.empty();
}

bool parse(int argc, char** argv, Options& options) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view flag = argv[i];
    if (i + 1 >= argc) return false;
    const char* value = argv[++i];
    // Made absolute because the child changes to files/ before execv, where a relative path would
    // no longer lead to the program.
    if (flag == "--program") options.program = fs::absolute(value).string();
    else if (flag == "--seed") options.seed = std::strtoull(value, nullptr, 10), options.seedGiven = true;
    else if (flag == "--runs") options.runs = std::strtol(value, nullptr, 10);
    else if (flag == "--seconds") options.seconds = std::strtod(value, nullptr);
    else if (flag == "--jobs") options.jobs = std::max(1, static_cast<int>(std::strtol(value, nullptr, 10)));
    else if (flag == "--run") options.onlyRun = std::strtol(value, nullptr, 10);
    else if (flag == "--keep") options.keep = value;
    else if (flag == "--timeout") options.timeoutSeconds = static_cast<int>(std::strtol(value, nullptr, 10));
    else return false;
  }
  return !options.program.empty() && (options.runs >= 0 || options.seconds > 0 || options.onlyRun >= 0);
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse(argc, argv, options)) {
    std::fprintf(stderr,
                 "usage: vexlan_program_fuzz --program PATH (--runs N | --seconds S | --run K)\n"
                 "       [--seed N] [--jobs N] [--keep DIR] [--timeout S]\n");
    return 2;
  }
  if (access(options.program.c_str(), X_OK) != 0) {
    std::fprintf(stderr, "cannot run %s\n", options.program.c_str());
    return 2;
  }
  // The line printed below shows the seed, so a run seeded from the clock can be repeated too.
  if (!options.seedGiven) options.seed = static_cast<std::uint64_t>(std::time(nullptr));
  fs::path base;
  if (!options.keep.empty()) {
    base = fs::absolute(options.keep);
    fs::create_directories(base);
  } else {
    char pattern[] = "/tmp/vexlan-program-fuzz-XXXXXX";
    // mkdtemp fills in the X characters in place, so pattern has to be a writable array and not a
    // pointer to a literal.
    base = mkdtemp(pattern);
  }
  std::printf("program fuzz: seed %" PRIu64 ", program %s, work in %s\n", options.seed, options.program.c_str(),
              base.c_str());
  // Flushed before the forks. Text still in the buffer would be copied into every worker and
  // printed again by its own flush.
  std::fflush(stdout);

  if (options.onlyRun >= 0) {
    std::map<std::string, long> tally;
    return fuzzOnce(options, base, options.onlyRun, tally) ? 0 : 1;
  }

  // Workers take every jobs-th run; each reports its tally through a pipe.
  const Clock::time_point deadline =
      Clock::now() + std::chrono::milliseconds(static_cast<long>(options.seconds * 1000));
  std::vector<std::pair<pid_t, int>> workers;
  for (int w = 0; w < options.jobs; ++w) {
    int channel[2];
    if (pipe(channel) != 0) return 2;
    const pid_t worker = fork();
    if (worker == 0) {
      close(channel[0]);
      std::map<std::string, long> tally;
      long failures = 0;
      // With 8 jobs, worker 3 takes runs 3, 11, 19 and so on. No run is done twice, and with
      // --runs alone the same set is covered whatever the number of jobs.
      for (long run = w;; run += options.jobs) {
        if (options.runs >= 0 && run >= options.runs) break;
        // Looked at only between runs, so a run already started is finished and the total time can
        // go somewhat beyond --seconds.
        if (options.seconds > 0 && Clock::now() > deadline) break;
        if (!fuzzOnce(options, base, run, tally)) ++failures;
        tally["runs"]++;
      }
      tally["failures"] += failures;
      std::string report;
      // One "key=count" line for each entry. The keys contain blanks and parentheses but no equals
      // sign, so the parent can split at the first one.
      for (const auto& [key, count] : tally) report += key + "=" + std::to_string(count) + "\n";
      const ssize_t written = write(channel[1], report.data(), report.size());
      (void)written;
      _exit(failures == 0 ? 0 : 1);
    }
    // The parent must give up its write end, or its read loop would never see the end of the pipe.
    // Closing it before the next fork also keeps later workers from inheriting it.
    close(channel[1]);
    workers.emplace_back(worker, channel[0]);
  }
  std::map<std::string, long> total;
  bool passed = true;
  for (const auto& [worker, channel] : workers) {
    std::string report;
    char block[4096];
    // Reads until the worker has closed its end, which happens when it exits, so the waitpid that
    // follows hardly waits.
    for (ssize_t count; (count = read(channel, block, sizeof block)) > 0;) report.append(block, static_cast<std::size_t>(count));
    close(channel);
    int status = 0;
    waitpid(worker, &status, 0);
    // A worker that crashed counts as a failure even though it sent no report and its runs are
    // absent from the totals.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) passed = false;
    for (std::size_t at = 0; at < report.size();) {
      const std::size_t end = report.find('\n', at);
      const std::string line = report.substr(at, end - at);
      const std::size_t equals = line.find('=');
      if (equals != std::string::npos) total[line.substr(0, equals)] += std::stol(line.substr(equals + 1));
      at = end == std::string::npos ? report.size() : end + 1;
    }
  }
  std::printf("program fuzz: %ld runs, %ld failures\n", total["runs"], total["failures"]);
  for (const auto& [key, count] : total) {
    if (key != "runs" && key != "failures") std::printf("  %-24s %ld\n", key.c_str(), count);
  }
  // Only a temporary directory of the driver's own is removed, and only when all passed; after a
  // failure the kept runs inside it are needed for the replay.
  if (passed && options.keep.empty()) fs::remove_all(base);
  return passed ? 0 : 1;
}
