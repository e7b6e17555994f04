// Scenarios of the whole-program fuzz driver: random data files and the
// dialogue typed over them, with every name kept inside the run's scratch
// folder.
//
//   validFile(random, "a.dat", true)  -> 650 to 760 rows, some with oddities
//   makeScenario(seed)                -> files, arguments and typed lines
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <cstdio>
#include <string>
#include <vector>

#include "program_fuzz.h"

namespace program_fuzz {
namespace {

// Rows the dialogue's data files may need: stimulus row 100 plus the
// 600-row window at 2000 Hz, and some to spare.
constexpr int kMaxGeneratedRows = 760;

// The pattern must take exactly one double. Output past 63 characters is cut by snprintf, not
// overrun, so large magnitudes need an exponent form: 3e38 through "%.1f" would already take 41
// characters.
std::string format(const char* pattern, double value) {
  char text[64];
  std::snprintf(text, sizeof text, pattern, value);
  return text;
}

// Data files -----------------------------------------------------------------

// One number in one of the forms a data file may hold it.
std::string dataNumber(Random& random, double magnitude) {
  // The integer form truncates toward zero, so -0.7 is written as "0" and, at magnitude 1, nearly
  // all integers come out as 0. The cast to long needs a magnitude that long can hold; the callers
  // pass at most 1e6, and hugeFile formats its numbers itself.
  const double value = random.real(-magnitude, magnitude);
  switch (random.below(8)) {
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

// Styles 0 and 1 keep one line end for a whole file. Style 2 draws anew at each call, so LF and CR
// LF mix within one file.
std::string lineEnd(Random& random, int style) {
  switch (style) {
    case 0: return "\n";
    case 1: return "\r\n";
    default: return random.chance(0.5) ? "\n" : "\r\n";
  }
}

DataFile validFile(Random& random, const std::string& path, bool oddities) {
  DataFile file{path, {}, 0};
  // Seven files in ten get at least 650 rows, enough for the 600-row window at 2000 Hz. The rest
  // may hold any count from 0 up, so a window can run past the end of the file.
  const int rows = random.chance(0.7) ? random.between(650, kMaxGeneratedRows) : random.between(0, kMaxGeneratedRows);
  const int style = random.below(3);
  const double magnitude = random.pick(std::vector<double>{1, 50, 1000, 1e6});
  const std::vector<std::string> separators = {" ", "\t", ",", " , ", "   ", "\t "};
  const std::string separator = random.pick(separators);
  for (int r = 0; r < rows; ++r) {
    std::string line = dataNumber(random, magnitude) + separator + dataNumber(random, magnitude);
    if (oddities) {
      // Eight of the 30 outcomes change something, so roughly one row in four is odd. Except for
      // the empty line, which goes in ahead of the row, each oddity changes or replaces the row
      // itself, and the loop still writes one row per turn.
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
  // This counts turns of the loop, not lines of text: empty lines put in as oddities and the
  // closing note below are left out. select() derives the highest start row from it.
  file.usableRows = rows;
  if (random.chance(0.3)) file.contents += "patient: J. Doe, stimulus: checkerboard 2 Hz" + lineEnd(random, style);
  // Strips the whole run of CR and LF at the end, so the last line, be it a row or the note, ends
  // at the end of the file without a line end.
  if (random.chance(0.1) && !file.contents.empty()) {
    while (!file.contents.empty() && (file.contents.back() == '\n' || file.contents.back() == '\r')) {
      file.contents.pop_back();
    }
  }
  return file;
}

DataFile constantFile(Random& random, const std::string& path, const std::string& row) {
  DataFile file{path, {}, 0};
  // At least 600 rows, so even the longest window fits when it starts at row 1.
  const int rows = random.between(600, kMaxGeneratedRows);
  for (int r = 0; r < rows; ++r) file.contents += row + "\n";
  file.usableRows = rows;
  return file;
}

DataFile hugeFile(Random& random, const std::string& path) {
  DataFile file{path, {}, 0};
  const int rows = random.between(600, kMaxGeneratedRows);
  // Each value fits binary32, whose limit is about 3.4e38, but arithmetic on it may not: 1e25
  // squared is 1e50. A run that ends in such an overflow is accepted by checkErrors as status 132
  // with its M6104 message.
  const double magnitude = random.pick(std::vector<double>{1e19, 1e25, 3e38});
  for (int r = 0; r < rows; ++r) {
    file.contents += format("%.6e", random.real(-magnitude, magnitude)) + " " +
                     format("%.6e", random.real(-magnitude, magnitude)) + "\n";
  }
  file.usableRows = rows;
  return file;
}

// Apart from the lone-CR case, usableRows is 0 here even where some rows could be read. select()
// then has no valid range and rowToken draws from 1 to 800 instead.
DataFile junkFile(Random& random, const std::string& path) {
  DataFile file{path, {}, 0};
  switch (random.below(9)) {
    case 0: break;  // empty
    case 1: file.contents = random.bytes(random.between(1, 3000)); break;
    case 2: {
      file = validFile(random, path, false);
      // The heading goes in front of the rows, so a reader meets words before the first number.
      file.contents = "time right left" + std::string(random.chance(0.5) ? "\r\n" : "\n") + file.contents;
      file.usableRows = 0;
      break;
    }
    case 3: {
      file = validFile(random, path, false);
      for (char& c : file.contents) {
        if (c == '\n') c = '\r';
      }
      // With each LF turned into CR no line feed is left, so the file counts as a single line at
      // most; a file of 0 rows stays at 0.
      file.usableRows = std::min(file.usableRows, 1);
      break;
    }
    case 4: file.contents = std::string(static_cast<std::size_t>(random.between(1000, 5000)), '7') + " 1\n1 2\n"; break;
    case 5: file.contents = "1 2\n" + std::string(300, '9') + " 3\n"; break;
    case 6: file.contents = "1 2\n'quoted' 3\n(1,2) 4\n"; break;
    case 7: file.contents = "1 2\n1e39 3\n"; break;
    default: {
      file = validFile(random, path, false);
      std::string& text = file.contents;
      const int flips = random.between(1, 5);
      for (int i = 0; i < flips && !text.empty(); ++i) {
        // A new byte may equal the old one or replace part of a line end, joining or splitting
        // rows, so the row count can't be relied on afterwards.
        text[static_cast<std::size_t>(random.below(static_cast<int>(text.size())))] = static_cast<char>(random.below(256));
      }
      file.usableRows = 0;
      break;
    }
  }
  return file;
}

DataFile dataFile(Random& random, const std::string& path) {
  // The limits are cumulative: 45% plain, 20% with oddities, 5% zeros, 3% constant 1.5, 6% huge
  // and the remaining 21% junk. Moving one limit changes the shares on both sides of it.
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

// The effect is a forecast that steers which line DialogueWriter types next. It isn't stored in
// the Scenario and checkOutcome doesn't use it, so a wrong forecast gives an odd dialogue, not a
// false failure.
struct Token {
  std::string text;
  Effect effect;
};

// An accepted frequency also gives the window the rows must fill: the
// truncated exact product with the binary32 constant 0.3.
Token frequencyToken(Random& random, int& windowSamples) {
  const int roll = random.below(100);
  if (roll < 70) {
    // 2000.00001 belongs here because binary32 values just above 2000 lie about 0.00012 apart, so
    // it rounds to 2000. 2000.0001 rounds up to the next value, above 2000, and is in the rejected
    // list.
    const std::vector<double> chosen = {100, 2000, 1000, 500, 250, 125, 175, 1975, 106.666664, 103.33333,
                                        2000.00001, 333, 1234.5};
    const double frequency = random.chance(0.5) ? random.pick(chosen) : random.between(100, 2000);
    // Both factors have 24-bit significands, so the long double product is exact before it is
    // truncated. The constant must stay 0.3f, which is slightly above 0.3: 106.666664 gives
    // 32.0000005 and so 32, where a decimal 0.3 would give 31.9999992 and so 31.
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
    // The line feed inside the text makes one entry of lines into two typed lines. The first keeps
    // this bare LF whatever line ends makeScenario chooses.
    if (random.chance(0.05)) text = "\n" + text;                      // an empty line first: read on
    return {text, Effect::Accepted};
  }
  if (roll < 95) {
    const std::vector<std::string> rejected = {"0", "-5", "99.99", "2000.1", "5000", "1e-3", ",", "5*",
                                               "2000.0001", "-0", "1.5-3", "+", ".", "E5"};
    return {random.pick(rejected), Effect::Rejected};
  }
  const std::vector<std::string> fatal = {"500Hz", "1E", "1..", "1e39", "'x'", "(1,2)", "abc", "2*3*4",
                                          "0*5", "1.2.3", std::string(101, '1'), "3.5e38"};
  return {random.chance(0.2) ? random.typedBytes(random.between(1, 12)) : random.pick(fatal), Effect::Stops};
}

// With an empty range, as for a missing or too short file, the row comes from 1 to 800 instead, so
// the prompt still gets a plausible number.
Token rowToken(Random& random, int validLow, int validHigh) {
  const int roll = random.below(100);
  if (roll < 80) {
    const int row = validHigh >= validLow ? random.between(validLow, validHigh) : random.between(1, 800);
    const std::vector<std::string> forms = {
        std::to_string(row), "+" + std::to_string(row), " " + std::to_string(row),
        std::to_string(row) + ",", std::to_string(row) + " junk", std::to_string(row) + "/",
        "1*" + std::to_string(row), "10#" + std::to_string(row),
    };
    std::string text = random.pick(forms);
    // One time in ten a hexadecimal spelling replaces the form just picked: row 255 becomes
    // "16#FF" or "#ff".
    if (random.chance(0.1)) {
      char hex[32];
      std::snprintf(hex, sizeof hex, random.chance(0.5) ? "16#%X" : "#%x", row);
      text = hex;
    }
    return {text, Effect::Accepted};
  }
  if (roll < 87) return {random.pick(std::vector<std::string>{"0", "-5", "-2147483647", "+0"}), Effect::Rejected};
  // These read as integers but lie beyond the 760 rows validFile writes at most; "2#1111111111" is
  // 1023.
  if (roll < 93) {
    return {random.pick(std::vector<std::string>{"2147483647", "100000", "99999", "2#1111111111"}), Effect::Accepted};
  }
  // -2147483648 is listed here while -2147483647 is among the rejected ones, so the lowest 32-bit
  // integer is expected to count as an overflow, just like 2147483648.
  const std::vector<std::string> fatal = {"12.5", "99999999999", "#", "37#1", "1#2#3", "1e2", "'1'",
                                          "(1,2)", "x", "2147483648", "-2147483648", "1#1", "3*2*1"};
  return {random.chance(0.2) ? random.typedBytes(random.between(1, 8)) : random.pick(fatal), Effect::Stops};
}

// Keeps references to the generator and the scenario, so both must outlive it. The scenario's
// files and arguments must be complete before write(), since names, row ranges and the answers to
// blank names are drawn from them.
class DialogueWriter {
 public:
  DialogueWriter(Random& random, Scenario& scenario) : random_(random), scenario_(scenario) {}

  // When menu() or frequency() returns false, the dialogue is expected to be over and nothing more
  // is typed. A stopping row in select() doesn't end the writing, so lines may follow that a
  // stopped program never reads.
  void write() {
    if (!menu()) return;
    if (!frequency()) return;
    bool firstSelection = true;
    const int calculations = random_.between(1, 4);
    for (int c = 0; c < calculations; ++c) {
      select(firstSelection);
      select(false);
      firstSelection = false;
      // Next step: again, new patient, or a stray answer first.
      while (random_.chance(0.1)) type(random_.pick(std::vector<std::string>{"e", "h", "", "4", " 1"}));
      if (c + 1 == calculations) break;
      // After "1" the next selection starts with the choice between the current name and a new
      // one. After "2" it goes straight to a name. The frequency isn't typed again either way, so
      // windowSamples_ stays in force.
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

  // Capital H and E are among the stray answers while h and e act, and "1more" counts as "1". Help
  // takes three more lines, one for each page, and then the menu is asked again.
  bool menu() {
    for (;;) {
      const int roll = random_.below(100);
      if (roll < 8) {
        type(random_.pick(std::vector<std::string>{"H", "E", "", " 1", "x", "4", "\t"}));
      } else if (roll < 13) {
        type(random_.chance(0.5) ? "2" : "h");
        for (int page = 0; page < 3; ++page) type(random_.chance(0.8) ? "" : random_.typedBytes(3));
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
      // Only a rejected value leads on to the question below, where "1" goes back for another
      // frequency, "2" gives up and anything else is asked again.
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
  // file, directories, devices and odd spellings; every one relative and
  // inside the scratch folder, as confinementFault checks.
  std::string name() {
    std::vector<std::string> pool;
    for (const DataFile& file : scenario_.files) pool.push_back(file.path);
    if (!pool.empty()) {
      const std::string present = random_.pick(pool);
      if (random_.chance(0.75)) return random_.chance(0.15) ? "  " + present + "   " : present;
    }
    // A hex escape takes in every hex digit after it, so "\x01odd" and "\xe4me" work only because
    // o and m are not hex digits. The repeated empty names make blank answers more frequent.
    const std::vector<std::string> odd = {
        "missing.dat", "new file.txt", "sub/new.dat", "nodir/x.dat", "nul", "NUL.txt", "con",
        "CON.DAT", "user", "prn", "aux.x", "lpt1", "err", "", "", "   ", "sub", "emptydir", ".",
        "a.dat\t", std::string(35, 'q'), "abcdefghijklmnopqrstuvwxyz0123456789", "\x01odd\x7f",
        "n\xe4me.dat"};
    return random_.pick(odd);
  }

  // The name prompt, with what a blank name leads to: the next argument,
  // else the "UNIT 13? " prompt until a name is typed.
  std::string typeName() {
    std::string typed = name();
    if (random_.chance(0.05)) typed += random_.typedBytes(2);
    type(typed);
    // Recorded as cut to the 30-character field, so the 35 q's count as 30. A name missing from
    // this set could make checkOutcome report a file created under a name never given.
    scenario_.namesUsed.insert(typed.substr(0, 30));
    std::string effective = trimBlanks(typed.substr(0, 30));
    // Blank arguments are used up too: a blank name with the arguments " " and "  b.dat  " takes
    // both and ends as "b.dat". Once they run out, prompts are typed until one isn't blank.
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
      named = random_.chance(0.45);
      type(named ? "2" : "1");
    }
    if (named) current_ = typeName();
    const DataFile* file = nullptr;
    for (const DataFile& candidate : scenario_.files) {
      if (candidate.path == current_) file = &candidate;
    }
    const int windows = windowSamples_ > 0 ? windowSamples_ : 300;
    // The last start row whose window still fits: 700 rows and a window of 600 give 101, covering
    // rows 101 to 700. Without a matching file it is 0, below rowToken's lower bound of 1.
    const int high = file != nullptr ? file->usableRows - windows + 1 : 0;
    for (;;) {
      const Token token = rowToken(random_, 1, high);
      type(token.text);
      if (token.effect != Effect::Rejected) break;
    }
    // The console devices read the rows from the keyboard itself.
    std::string lower = current_;
    // The cast to unsigned char is needed because names may hold bytes such as 0xE4, and tolower
    // is undefined for negative values other than EOF.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower.rfind("con", 0) == 0 || lower.rfind("user", 0) == 0) {
      // From five rows short of a window to forty over, so both too few and surplus rows occur.
      const int rows = random_.between(windows - 5, windows + 40);
      for (int r = 0; r < rows; ++r) type(dataNumber(random_, 100) + " " + dataNumber(random_, 100));
    }
  }

  Random& random_;
  Scenario& scenario_;
  int windowSamples_ = 0;
  // Never set back, not even for a new patient, so each argument answers at most one blank name in
  // the whole dialogue.
  int argumentsTaken_ = 0;
  // The trimmed name last settled by typeName(). It carries over when a selection answers "1", so
  // its file and row range apply again.
  std::string current_;
};

}  // namespace

// Removes spaces only: "a.dat\t" keeps its tab, and a name of nothing but spaces becomes empty.
// Callers cut to the field width first, so blanks exposed by the cut go as well.
std::string trimBlanks(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return std::string(text);
}

// All draws come from the one generator made from the seed, so adding, removing or reordering a
// draw changes everything after it and a known seed then gives another scenario.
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
    std::vector<std::string> pool = {"", " ", "missing-arg.dat", "  b.dat  ", std::string(90, 'z')};
    for (const DataFile& file : scenario.files) pool.push_back(file.path);
    scenario.arguments.push_back(random.pick(pool));
    // Recorded in full, even if the dialogue never uses it; spellings() adds the cut and trimmed
    // forms.
    scenario.namesUsed.insert(scenario.arguments.back());
  }
  DialogueWriter(random, scenario).write();

  // Line ends: mostly LF, sometimes CR LF, now and then a lone CR, a
  // missing last line end, stray bytes, a Ctrl-Z, or input cut short.
  const int style = random.below(10);
  for (std::size_t i = 0; i < scenario.lines.size(); ++i) {
    std::string line = scenario.lines[i];
    if (random.chance(0.01)) line += random.typedBytes(random.between(1, 6));
    if (random.chance(0.003)) line += '\x1a';
    // Styles 0 to 6 give LF and 7 and 8 CR LF. Style 9 draws for each line and may give a lone CR,
    // which joins the line to the next for a reader that splits at LF.
    std::string end = style < 7 ? "\n" : style < 9 ? "\r\n" : random.pick(std::vector<std::string>{"\n", "\r\n", "\r"});
    if (i + 1 == scenario.lines.size() && random.chance(0.1)) end.clear();
    scenario.input += line + end;
  }
  if (random.chance(0.1) && !scenario.input.empty()) {
    // The new length is below the old one, so at least one byte goes and the input may end up
    // empty. Names that were cut off stay in namesUsed, which only widens what checkOutcome
    // allows.
    scenario.input.resize(static_cast<std::size_t>(random.below(static_cast<int>(scenario.input.size()))));
  }
  return scenario;
}

// The run's folder holds no links (prepareFiles makes none, and the check
// after the run would see one), so a name stays inside it when it is
// relative and none of its parts is "..".
std::string confinementFault(const Scenario& scenario) {
  // Goes through spellings() rather than namesUsed, so every typed line and every cut or shortened
  // form is checked too, as any of them might reach a name prompt.
  for (const std::string& name : spellings(scenario)) {
    if (!name.empty() && name.front() == '/') return "an absolute name: " + name;
    // Compares whole path parts, so "a..b" passes while "sub/../x" is refused.
    for (const fs::path& part : fs::path(name)) {
      if (part == "..") return "a name that climbs out with \"..\": " + name;
    }
  }
  return "";
}

}  // namespace program_fuzz
