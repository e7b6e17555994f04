// The command line: what is accepted with which values, and the one-line
// reason for every refusal.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <stdlib.h>

#include "pages/pages.h"
#include "report/command_line.h"
#include "report/report.h"
#include "report/writers.h"

namespace vexlan::report {
namespace {

// Feeds argument lists to parseCommandLine and compares the CommandLine that comes back: its
// action first, then either the options it filled in or the one-line reason in error.detail. The 4
// passed along is the job count a line without --jobs gets. Most refusals need no file on disk,
// but how a recording is read depends on the file's contents, so that test writes small files of
// its own. Cases that need page rendering, resampling or JSON first ask whether the build has it
// and adapt their expectation. The last two tests parse nothing: optionsIn pulls option names out
// of the help text and the manual page, and expectTheTablesOptions holds them against
// optionNames().
CommandLine parse(std::vector<std::string_view> arguments) { return parseCommandLine(arguments, 4); }

TEST(ReportCommandLine, AcceptsTheFullForm) {
  const CommandLine line = parse({"--frequency", "1000", "--od", "a.dat@301", "--od=x@y.dat@12", "--os",
                                  "b.dat@7", "--csv", "--plot", "out.svg", "--jobs=3"});
  // The options are worth reading only when the action is Report, so a refusal stops the test here
  // and prints its reason.
  ASSERT_EQ(line.action, CommandLine::Action::Report) << line.error.detail;
  const ReportOptions& options = line.options;
  EXPECT_EQ(options.sampleFrequency, 1000.0f);
  // Stops the test on a wrong size, since the lines below index both elements.
  ASSERT_EQ(options.od.size(), 2u);
  EXPECT_EQ(options.od[0].file, "a.dat");
  EXPECT_EQ(options.od[0].row, 301);
  // The last "@" separates the row, so a file name may hold "@".
  EXPECT_EQ(options.od[1].file, "x@y.dat");
  EXPECT_EQ(options.od[1].row, 12);
  // The text keeps the whole argument as typed, row included, next to the file and row split from
  // it.
  EXPECT_EQ(options.od[1].text, "x@y.dat@12");
  ASSERT_EQ(options.os.size(), 1u);
  EXPECT_EQ(options.os[0].file, "b.dat");
  EXPECT_EQ(options.os[0].row, 7);
  EXPECT_EQ(options.format, OutputFormat::Csv);
  EXPECT_EQ(options.plotPath, "out.svg");
  EXPECT_EQ(options.jobs, 3);
}

TEST(ReportCommandLine, DefaultsToATableOnEveryCore) {
  // The options come in another order than in the full form, which must not matter.
  const CommandLine line = parse({"--os", "b@1", "--frequency", "500", "--od", "a@1"});
  ASSERT_EQ(line.action, CommandLine::Action::Report) << line.error.detail;
  EXPECT_EQ(line.options.format, OutputFormat::Table);
  // This is the 4 that parse hands over, not a number found on the machine running the test.
  EXPECT_EQ(line.options.jobs, 4);
  EXPECT_TRUE(line.options.plotPath.empty());
}

// The frequency's text gives the bits the console reads for the same typed
// text, and the console's range check decides.
TEST(ReportCommandLine, ReadsTheFrequencyAsTheConsoleDoes) {
  // Floats between 1024 and 2048 lie about 0.000122 apart, so "2000.00001" rounds to exactly 2000
  // and is accepted, while "2000.0001" in the refusals below rounds up to the next float and is
  // out of range. An exponent may also be written without a letter or with a d: "2.5+2" is 250 and
  // "+5d2" is 500.
  const struct {
    const char* text;
    std::uint32_t bits;
  } cases[] = {
      {"100", 0x42C80000},        {"2000", 0x44FA0000},       {"2000.00001", 0x44FA0000},
      {"1e3", 0x447A0000},        {"2.5+2", 0x437A0000},      {"1999.99", 0x44F9FFAE},
      {"106.666664", 0x42D55555}, {"1000.", 0x447A0000},      {"+5d2", 0x43FA0000},
  };
  for (const auto& c : cases) {
    const CommandLine line = parse({"--frequency", c.text, "--od", "a@1", "--os", "b@1"});
    ASSERT_EQ(line.action, CommandLine::Action::Report) << c.text << ": " << line.error.detail;
    // Comparing bits rather than values leaves no room for a result one rounding step off.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(line.options.sampleFrequency), c.bits) << c.text;
  }
}

TEST(ReportCommandLine, AnswersHelpAndVersionBeforeAnyCheck) {
  // Neither line would pass as a report: this one lacks the frequency and both recordings, the
  // next one the recordings.
  EXPECT_EQ(parse({"--help"}).action, CommandLine::Action::Help);
  EXPECT_EQ(parse({"--frequency", "1000", "--version"}).action, CommandLine::Action::Version);
}

// Several cases hold more than one mistake and so fix which is reported. A mistake in an argument
// itself comes before anything missing: "--csv=yes" alone is refused for its value, not for the
// absent frequency. Among the missing ones the frequency is named first.
TEST(ReportCommandLine, RefusesWithOneLine) {
  // "--plot a" has no accepted ending either, yet the clash with the data file is the reason
  // given. That clash is found although "no/such/a" and "no/./such//a" are spelled differently.
  // "1e39" is beyond the largest float, about 3.4e38, and is reported as no number rather than as
  // out of range. Row 2147483648 is one more than a signed 32-bit integer holds.
  const struct {
    std::vector<std::string_view> arguments;
    const char* error;
  } cases[] = {
      {{}, "--frequency is missing"},
      {{"--od", "a@1", "--os", "b@1"}, "--frequency is missing"},
      {{"--frequency", "1000", "--os", "b@1"}, "no --od recording given"},
      {{"--frequency", "1000", "--od", "a@1"}, "no --os recording given"},
      {{"--frequency", "99.99", "--od", "a@1", "--os", "b@1"},
       "--frequency '99.99' lies outside 100 to 2000 Hz; convert other rates with --resample HZ"},
      {{"--frequency", "2000.0001", "--od", "a@1", "--os", "b@1"},
       "--frequency '2000.0001' lies outside 100 to 2000 Hz; convert other rates with --resample HZ"},
      {{"--frequency", "-1000", "--od", "a@1", "--os", "b@1"},
       "--frequency '-1000' lies outside 100 to 2000 Hz; convert other rates with --resample HZ"},
      {{"--frequency", "1000Hz", "--od", "a@1", "--os", "b@1"}, "--frequency '1000Hz' is not a number"},
      {{"--frequency", "", "--od", "a@1", "--os", "b@1"}, "--frequency '' is not a number"},
      {{"--frequency", "1e39", "--od", "a@1", "--os", "b@1"}, "--frequency '1e39' is not a number"},
      {{"--frequency", "1000", "--frequency", "500"}, "--frequency given twice"},
      {{"--frequency"}, "option --frequency needs a value"},
      {{"--frequency", "1000", "--od", "a.dat", "--os", "b@1"}, "--od 'a.dat' needs the form FILE@ROW"},
      {{"--frequency", "1000", "--od", "@301", "--os", "b@1"}, "--od '@301' names no file"},
      {{"--frequency", "1000", "--od", "a@0", "--os", "b@1"},
       "--od 'a@0': the stimulus row must be a whole number from 1 to 2147483647"},
      {{"--frequency", "1000", "--od", "a@1", "--os", "b@2147483648"},
       "--os 'b@2147483648': the stimulus row must be a whole number from 1 to 2147483647"},
      {{"--frequency", "1000", "--od", "a@-3", "--os", "b@1"},
       "--od 'a@-3': the stimulus row must be a whole number from 1 to 2147483647"},
      {{"--frequency", "1000", "--od", "a@", "--os", "b@1"},
       "--od 'a@': the stimulus row must be a whole number from 1 to 2147483647"},
      {{"--frequency", "1000", "--od", "a@1", "--os", "b@1", "--jobs", "0"},
       "--jobs '0' must be a whole number from 1 to 1024"},
      {{"--frequency", "1000", "--od", "a@1", "--os", "b@1", "--jobs", "two"},
       "--jobs 'two' must be a whole number from 1 to 1024"},
      {{"--frequency", "1000", "--od", "a@1", "--os", "b@1", "--csv", "--csv"}, "give one of --csv and --json, once"},
      {{"--frequency", "1000", "--od", "a@1", "--os", "b@1", "--plot", "a"}, "--plot 'a' names a data file"},
      {{"--frequency", "1000", "--od", "a@1", "--os", "b@1", "--plot="}, "--plot needs a file name"},
      {{"--frequency", "1000", "--od", "no/such/a@1", "--os", "b@1", "--plot", "no/./such//a"},
       "--plot 'no/./such//a' names a data file"},
      {{"--frequency", "1000", "--od", "a@1", "--os", "b@1", "extra"}, "unexpected argument 'extra'"},
      {{"--frequency", "1000", "-j", "2"}, "unexpected argument '-j'"},
      {{"--frequency", "1000", "--table"}, "unknown option '--table'"},
      {{"--csv=yes"}, "option --csv takes no value"},
      {{"--frequency", "1000", "--od", "a@1", "--os", "b@1", "--plot", "out.eps"},
       "--plot 'out.eps' must end in .pdf, .png or .svg"},
      {{"--frequency", "1000", "--od", "a@1", "--os", "b@1", "--plot", "report"},
       "--plot 'report' must end in .pdf, .png or .svg"},
      {{"--frequency", "1000", "--od", "a@1", "--os", "b@1", "--plot", "out.pdf/x"},
       "--plot 'out.pdf/x' must end in .pdf, .png or .svg"},
      {{"--frequency", "1000", "--od", "a@1", "--os", "b@1", "--patient", "Jan"},
       "--patient, --recorded and --all-products go with --plot"},
      {{"--frequency", "1000", "--od", "a@1", "--os", "b@1", "--all-products"},
       "--patient, --recorded and --all-products go with --plot"},
      {{"--frequency", "1000", "--od", "a@1", "--os", "b@1", "--plot", "p.svg", "--recorded="},
       "--recorded needs a text"},
      {{"--frequency", "1000", "--od", "a@1", "--os", "b@1", "--plot", "p.svg", "--patient", "A", "--patient", "B"},
       "--patient given twice"},
      {{"--frequency", "1000", "--od", "a@1", "--os", "b@1", "--plot", "p.svg", "--all-products=yes"},
       "option --all-products takes no value"},
  };
  for (const auto& c : cases) {
    const CommandLine line = parse(c.arguments);
    EXPECT_EQ(line.action, CommandLine::Action::UsageError) << c.error;
    EXPECT_EQ(line.error.detail, c.error);
  }
}

// The plot's form comes from its name's extension, in either case; the
// identification and the products rule travel with it.
TEST(ReportCommandLine, PlotFormatByExtension) {
  // Only the last extension of the last path part counts: the dot in the folder "dir.x" is passed
  // over, and "a.b.Pdf" is a PDF.
  const struct {
    const char* path;
    PlotFormat format;
  } cases[] = {{"r.svg", PlotFormat::Svg}, {"r.pdf", PlotFormat::Pdf}, {"dir.x/R.PNG", PlotFormat::Png},
               {"a.b.Pdf", PlotFormat::Pdf}};
  for (const auto& c : cases) {
    const CommandLine line = parse({"--frequency", "1000", "--od", "a@1", "--os", "b@1", "--plot", c.path,
                                    "--patient", "Jan de Vries", "--recorded=24 Dec 2026", "--all-products"});
    // PDF and PNG need page rendering; in a build without it the same line must be refused, and
    // there are no options left to check. SVG has no such exception.
    if (c.format != PlotFormat::Svg && !pageRenderingAvailable()) {
      EXPECT_EQ(line.action, CommandLine::Action::UsageError) << c.path;
      continue;
    }
    ASSERT_EQ(line.action, CommandLine::Action::Report) << c.path << ": " << line.error.detail;
    EXPECT_EQ(line.options.plotFormat, c.format) << c.path;
    // With value_or a missing text shows up as a failed comparison with "-", instead of the access
    // to an empty optional.
    EXPECT_EQ(line.options.patient.value_or("-"), "Jan de Vries");
    EXPECT_EQ(line.options.recorded.value_or("-"), "24 Dec 2026");
    EXPECT_TRUE(line.options.allProducts);
  }
  const CommandLine plain = parse({"--frequency", "1000", "--od", "a@1", "--os", "b@1", "--plot", "r.svg"});
  // The two texts are optionals, so this asks whether they were given at all, not whether they are
  // empty.
  EXPECT_FALSE(plain.options.patient || plain.options.recorded || plain.options.allProducts);
}

// Whether a recording is read at its row for every pair or once before the
// pairs follows from the file's first bytes, its stimulus and --resample.
TEST(ReportCommandLine, SettlesHowEachRecordingIsRead) {
  namespace fs = std::filesystem;
  // mkdtemp writes the folder's name over the X's, so the pattern must be an array that can be
  // changed, not a pointer to a literal.
  char pattern[] = "/tmp/vexlan-source-XXXXXX";
  const fs::path folder = mkdtemp(pattern);
  // An EDF header as the format check sees it: the version, one signal and
  // a header of 2 x 256 bytes; nothing past the fixed part is looked at.
  std::string header(256, ' ');
  // Each replacement is as long as what it overwrites, so the fields keep their fixed places and
  // the header its 256 bytes: the version at 0, the header size at 184, the number of signals at
  // 252. The blanks around them are the padding.
  header.replace(0, 1, "0");
  header.replace(184, 3, "512");
  header.replace(252, 1, "1");
  std::ofstream(folder / "od.edf", std::ios::binary) << header;
  std::ofstream(folder / "table.csv") << "time,O4,O3\n0,1.5,2.5\n";
  std::ofstream(folder / "plain.dat") << "0 1.5 2.5\n";
  const std::string edf = (folder / "od.edf").string(), table = (folder / "table.csv").string(),
                    plain = (folder / "plain.dat").string();
  // The plain file takes all the turns: one row is read per pair, while a second row after a comma
  // or --resample makes it read once. For the EDF file and the table the kind of file decides. A
  // file that is not there is not refused here but taken as a plain data file.
  const struct {
    std::string recording;
    bool resample;
    RecordingSource source;
  } cases[] = {
      {plain + "@301", false, RecordingSource::DataFile},
      {plain + "@301,655", false, RecordingSource::DataFileOnce},
      {plain + "@301", true, RecordingSource::DataFileOnce},
      {edf + "@flash#2", false, RecordingSource::Edf},
      {edf + "@12", false, RecordingSource::Edf},
      {table + "@5", false, RecordingSource::Table},
      {"missing.dat@7", false, RecordingSource::DataFile},
  };
  for (const auto& c : cases) {
    // Without resampling in the build the option cannot be accepted, so only that case is left
    // out.
    if (c.resample && !resamplingBuiltIn()) continue;
    // The views point into c.recording, which lives as long as the table of cases. Channels are
    // named in every case, for the plain file too, so one argument list serves all.
    std::vector<std::string_view> arguments = {"--frequency", "1000", "--channels", "O4,O3", "--od",
                                               c.recording,   "--os",   "b@1"};
    if (c.resample) arguments.insert(arguments.end(), {"--resample", "500"});
    const CommandLine line = parse(arguments);
    ASSERT_EQ(line.action, CommandLine::Action::Report) << c.recording << ": " << line.error.detail;
    EXPECT_EQ(line.options.od.front().source, c.source) << c.recording;
    // Parsing alone leaves this flag unset, whatever the source.
    EXPECT_FALSE(line.options.od.front().readAhead) << c.recording;
  }
  fs::remove_all(folder);
}

TEST(ReportCommandLine, JsonOnlyWhereTheLibraryIsBuiltIn) {
  const CommandLine line = parse({"--frequency", "1000", "--od", "a@1", "--os", "b@1", "--json"});
  // Whichever way the program was built, one of the two outcomes is checked.
  if (jsonAvailable()) {
    EXPECT_EQ(line.action, CommandLine::Action::Report);
  } else {
    EXPECT_EQ(line.error.detail, "--json is not available: this build has no JSON library");
  }
}

// Every option `text` names right after `lead` ("" for anywhere), its
// dashes written `dash`: "-", or "\\-" in the manual page.  Read by hand
// rather than with <regex>, whose code g++ 12 warns about under the
// sanitizers.
//   optionsIn("\n  --jobs N\n  --all-products", "\n  ", "-") -> {"--jobs", "--all-products"}
std::vector<std::string> optionsIn(const std::string& text, const std::string& lead, const std::string& dash) {
  // The bounds check lets callers ask about a position at or past the end of the text, which
  // counts as no letter.
  const auto lower = [&](std::size_t at) { return at < text.size() && text[at] >= 'a' && text[at] <= 'z'; };
  std::vector<std::string> found;
  const std::string start = lead + dash + dash;
  // The search goes on one character after the last match, not after the name, so no match that
  // overlaps it is lost.
  for (std::size_t at = text.find(start); at != std::string::npos; at = text.find(start, at + 1)) {
    std::size_t next = at + start.size();
    // Skips dashes that start no name, such as a bare "--" or a ruled line.
    if (!lower(next)) continue;
    std::string name = "--";
    // Reads the name one word at a time. For "--all-products" it takes "all", finds a dash with a
    // letter after it, adds "-" and takes "products"; the blank that follows ends it.
    for (;;) {
      while (lower(next)) name += text[next++];
      // A dash counts as part of the name only when a letter follows, so "--jobs-" gives "--jobs".
      // At the end of the text next equals its size, which compare accepts as an empty rest.
      if (text.compare(next, dash.size(), dash) != 0 || !lower(next + dash.size())) break;
      // Always a plain dash, even where the text has "\-", so that names from the manual page
      // compare equal to the table's.
      name += '-';
      next += dash.size();
    }
    found.push_back(name);
  }
  return found;
}

// The help text and the manual page give each option of the table an entry
// of its own, and name no option the program does not take.
void expectTheTablesOptions(const std::vector<std::string>& entries, const std::vector<std::string>& named,
                            const std::string& where) {
  const std::vector<std::string_view> names = optionNames();
  const std::set<std::string> table(names.begin(), names.end());
  // Exactly one: a count of 0 is an option without an entry, 2 an option described twice.
  for (const std::string& name : table)
    EXPECT_EQ(std::count(entries.begin(), entries.end(), name), 1) << where << ": the entries of " << name;
  // These may repeat, as a text can mention an option often; only names outside the table fail.
  for (const std::string& name : named) EXPECT_TRUE(table.contains(name)) << where << " names " << name;
}

TEST(ReportCommandLine, HelpHasALineForEveryOptionAndNoOther) {
  const std::string help(helpText());
  // "  --jobs N   pairs computed ..." after the usage lines (the text up to
  // the first blank line, printed alone when the program gets no argument).
  const std::size_t usageEnd = help.find("\n\n");
  ASSERT_NE(usageEnd, std::string::npos);
  // Searching backwards from position 0 can match only there, so this asks whether the text starts
  // with the usage line.
  EXPECT_EQ(help.rfind("Usage: vexlan-report --frequency HZ", 0), 0u);
  // The cut-off text still begins with the line breaks of the blank line, so an option right after
  // it has the "\n  " that marks an entry. The names are taken from the whole text, usage lines
  // included.
  expectTheTablesOptions(optionsIn(help.substr(usageEnd), "\n  ", "-"), optionsIn(help, "", "-"), "--help");
}

TEST(ReportCommandLine, ManualPageDescribesEveryOptionAndNoOther) {
  const char* path = VEXLAN_MAN_PAGES "/vexlan-report.1.in";
  std::ifstream file(path);
  ASSERT_TRUE(file) << path;
  std::stringstream read;
  read << file.rdbuf();
  const std::string page = read.str();
  const std::size_t options = page.find("\n.SH OPTIONS\n");
  ASSERT_NE(options, std::string::npos) << path;
  // The search for the next heading starts one character on, or it would find this one again. If
  // OPTIONS is the last section, find gives npos, the length stays far too large and substr stops
  // at the end of the page.
  const std::string section = page.substr(options, page.find("\n.SH ", options + 1) - options);
  // ".TP" and ".BI \-\-jobs " n"" or ".B \-\-csv": the entry of an option.
  std::vector<std::string> entries = optionsIn(section, "\n.TP\n.B ", "\\-");
  for (std::string& entry : optionsIn(section, "\n.TP\n.BI ", "\\-")) entries.push_back(std::move(entry));
  expectTheTablesOptions(entries, optionsIn(page, "", "\\-"), path);
}

}  // namespace
}  // namespace vexlan::report
