// The command line of vexlan-report.
//
//   --frequency 1000 --od a.dat@301 --os b.dat@301        -> one pair
//   --od "x@y.dat@12"                                    -> file "x@y.dat", row 12
//   --frequency 2000.00001                               -> 2000.0f, accepted
//   --frequency 2000.0001                                -> above 2000 Hz: usage error
//   --od od.edf@flash#2 --os os.edf@+1.5                 -> EDF/BDF stimuli, resolved later
//   --export od.dat od.edf@flash                         -> the export of one recording
//   --od n170.bdf@face#all --reject 100                  -> an average, its sweeps resolved later
//   --frequency 4096 --resample 1000 --od eeg.csv@2#all  -> a table at 4096 Hz, analysed at 1000 Hz
//
// Every check that needs no data file happens here, so that a wrong command
// line is refused before anything is read or written.
#include <sys/stat.h>

#include <charconv>
#include <filesystem>
#include <cstdint>
#include <optional>
#include <string>

#include "report/recording_argument.h"
#include "pages/pages.h"
#include "report/command_line.h"
#include "report/report.h"
#include "textio/textio.h"

namespace vexlan::report {
namespace {

// What the command line's messages quote with: --jobs '0' must be ...
constexpr char kQuote = '\'';

// More threads than this only wait for the disk.
constexpr int kMaxJobs = 1024;

// The frequency's text read the way the console reads a typed frequency,
// so that "1e3", "2.5+2" and "2000.00001" give the console's bits.
std::optional<float> frequencyValue(std::string_view text) {
  if (text.empty()) return std::nullopt;
  const RealConversion conversion = convertRealValue(text);
  if (conversion.error != kNoError) return std::nullopt;
  return conversion.value;
}

std::optional<int> jobsValue(std::string_view text) {
  int jobs = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), jobs);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  if (jobs < 1 || jobs > kMaxJobs) return std::nullopt;
  return jobs;
}

// Whether two names lead to the same existing file, or spell the same path.
bool sameFile(const std::string& first, const std::string& second) {
  // Where each name is or would be created: its folder with the links resolved.
  const auto place = [](const std::string& path) {
    std::error_code ignored;
    const std::filesystem::path given = std::filesystem::absolute(path, ignored).lexically_normal();
    return std::filesystem::weakly_canonical(given.parent_path(), ignored) / given.filename();
  };
  if (place(first) == place(second)) return true;
  struct stat a {}, b {};
  if (stat(first.c_str(), &a) != 0 || stat(second.c_str(), &b) != 0) return false;
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

struct Parser {
  explicit Parser(const std::vector<std::string_view>& given) : arguments(given) {}

  const std::vector<std::string_view>& arguments;
  std::size_t next = 0;
  CommandLine result;
  bool frequencySeen = false;
  bool formatSeen = false;
  bool jobsSeen = false;
  bool plotSeen = false;
  bool channelsSeen = false;
  bool exportSeen = false;
  bool patientSeen = false;
  bool recordedSeen = false;
  bool allProductsSeen = false;
  bool markersSeen = false;
  bool rejectSeen = false;
  bool resampleSeen = false;
  std::vector<std::string_view> positional;

  bool fail(std::string message) {
    result.action = CommandLine::Action::UsageError;
    result.error = Failure(ErrorNumber::UsageError, std::move(message));
    return false;
  }

  // The value of an option: "--name=value" or "--name value".
  std::optional<std::string_view> valueOf(std::string_view option, std::optional<std::string_view> attached) {
    if (attached) return attached;
    if (next >= arguments.size()) {
      fail("option " + std::string(option) + " needs a value");
      return std::nullopt;
    }
    return arguments[next++];
  }

  bool recording(std::string_view eye, std::string_view text, std::vector<RecordingArgument>& into) {
    const std::size_t at = text.rfind('@');
    if (at == std::string_view::npos)
      return fail(std::string(eye) + " " + vexlan::quoted(text, kQuote) + " needs the form FILE@ROW");
    RecordingArgument argument;
    argument.text = std::string(text);
    argument.file = std::string(text.substr(0, at));
    argument.locator = std::string(text.substr(at + 1));
    if (argument.file.empty()) return fail(std::string(eye) + " " + vexlan::quoted(text, kQuote) + " names no file");
    if (!checkStimulus(eye, argument)) return false;
    into.push_back(std::move(argument));
    return true;
  }

  // Whether a text file is a table depends on the labels of --channels,
  // and the range of --frequency on --resample, which may come later on the
  // line; a first look finds them, so that every argument is still checked
  // in its place.
  ChannelLabels laterChannels;
  bool laterResample = false;
  void lookAhead();

  bool checkStimulus(std::string_view eye, RecordingArgument& argument) {
    try {
      checkLocator(argument, laterChannels, laterResample);
    } catch (const Error& error) {
      if (!error.failure().is(ErrorNumber::UsageError)) throw;
      return fail(std::string(eye) + " " + vexlan::quoted(argument.text, kQuote) + ": " + error.what());
    }
    return true;
  }

  // One option and its value; the rules are the table below.
  bool option(std::string_view name, std::optional<std::string_view> attached);

  bool help(std::string_view, std::string_view) {
    result.action = CommandLine::Action::Help;
    return false;
  }
  bool version(std::string_view, std::string_view) {
    result.action = CommandLine::Action::Version;
    return false;
  }
  bool format(std::string_view name, std::string_view) {
    if (formatSeen) return fail("give one of --csv and --json, once");
    formatSeen = true;
    result.options.format = name == "--csv" ? OutputFormat::Csv : OutputFormat::Json;
    if (result.options.format == OutputFormat::Json && !jsonAvailable())
      return fail("--json is not available: this build has no JSON library");
    return true;
  }
  bool frequency(std::string_view, std::string_view value) {
    const std::optional<float> frequency = frequencyValue(value);
    if (!frequency) return fail("--frequency " + vexlan::quoted(value, kQuote) + " is not a number");
    // Without --resample the analysis runs at it, within the console's range;
    // with it, it is the rate of the text recordings.
    if (!laterResample && !isAcceptedSampleFrequency(*frequency))
      return fail("--frequency " + vexlan::quoted(value, kQuote) +
                  " lies outside 100 to 2000 Hz; convert other rates with --resample HZ");
    if (laterResample && !(*frequency > 0.0f))
      return fail("--frequency " + vexlan::quoted(value, kQuote) + " must be a positive rate");
    result.options.sampleFrequency = *frequency;
    return true;
  }
  bool resample(std::string_view, std::string_view value) {
    const std::optional<float> rate = frequencyValue(value);
    if (!rate) return fail("--resample " + vexlan::quoted(value, kQuote) + " is not a number");
    if (!isAcceptedSampleFrequency(*rate)) return fail("--resample " + vexlan::quoted(value, kQuote) + " lies outside 100 to 2000 Hz");
    if (!resamplingBuiltIn()) return fail("--resample is not available: this build has no libsamplerate");
    result.options.resample = true;
    result.options.resampleRate = *rate;
    return true;
  }
  bool reject(std::string_view, std::string_view value) {
    const std::optional<float> amplitude = frequencyValue(value);
    if (!amplitude || !(*amplitude > 0.0f))
      return fail("--reject " + vexlan::quoted(value, kQuote) + " must be a positive number (in data units)");
    result.options.rejecting = true;
    result.options.reject = *amplitude;
    return true;
  }
  bool markers(std::string_view, std::string_view value) {
    if (trimmed(value).empty()) return fail("--markers needs a column label");
    result.options.markers = std::string(value);
    return true;
  }
  bool od(std::string_view name, std::string_view value) {
    return recording(name, value, result.options.od);
  }
  bool os(std::string_view name, std::string_view value) {
    return recording(name, value, result.options.os);
  }
  bool channels(std::string_view, std::string_view value) {
    try {
      result.options.channels = parseChannelLabels(value);
    } catch (const Error&) {
      return fail("--channels " + vexlan::quoted(value, kQuote) + " needs the form RIGHT,LEFT");
    }
    return true;
  }
  bool exportFile(std::string_view, std::string_view value) {
    if (value.empty()) return fail("--export needs a file name");
    result.options.exportPath = std::string(value);
    return true;
  }
  bool plot(std::string_view, std::string_view value) {
    if (value.empty()) return fail("--plot needs a file name");
    result.options.plotPath = std::string(value);
    return true;
  }
  // --patient, --recorded: the page's identification instead of the headers'.
  bool identification(std::string_view name, std::string_view value) {
    if (value.empty()) return fail(std::string(name) + " needs a text");
    (name == "--patient" ? result.options.patient : result.options.recorded) = std::string(value);
    return true;
  }
  bool allProducts(std::string_view, std::string_view) {
    result.options.allProducts = true;
    return true;
  }
  bool jobs(std::string_view, std::string_view value) {
    const std::optional<int> jobs = jobsValue(value);
    if (!jobs) return fail("--jobs " + vexlan::quoted(value, kQuote) + " must be a whole number from 1 to 1024");
    result.options.jobs = *jobs;
    return true;
  }

  bool run() {
    lookAhead();
    while (next < arguments.size()) {
      const std::string_view argument = arguments[next++];
      if (argument.size() < 3 || argument.substr(0, 2) != "--") {
        positional.push_back(argument);  // only --export takes one: its recording
        continue;
      }
      const std::size_t equals = argument.find('=');
      if (equals == std::string_view::npos) {
        if (!option(argument, std::nullopt)) return false;
      } else if (!option(argument.substr(0, equals), argument.substr(equals + 1))) {
        return false;
      }
    }
    if (positional.size() > (exportSeen ? 1u : 0u))
      return fail("unexpected argument " + vexlan::quoted(positional[exportSeen ? 1 : 0], kQuote));
    ReportOptions& options = result.options;
    options.frequencyGiven = frequencySeen;
    options.textFrequency = options.sampleFrequency;
    if (resampleSeen) {
      options.sampleFrequency = options.resampleRate;
      options.frequencyGiven = true;  // the analysis rate is settled
    }
    if (exportSeen) return exportOnly();
    // Only EDF/BDF files carry their sample rate.
    const auto allEdf = [&] {
      for (const auto* eye : {&options.od, &options.os})
        for (const RecordingArgument& argument : *eye)
          if (argument.source != RecordingSource::Edf) return false;
      return true;
    };
    if (!frequencySeen && (options.od.empty() && options.os.empty())) return fail("--frequency is missing");
    if (options.od.empty()) return fail("no --od recording given");
    if (options.os.empty()) return fail("no --os recording given");
    if (!frequencySeen && !allEdf()) return fail("--frequency is missing");
    if (!readOnceEach()) return false;
    if (!plotSeen && (patientSeen || recordedSeen || allProductsSeen))
      return fail("--patient, --recorded and --all-products go with --plot");
    // The one file the program writes must never be a data file.
    if (plotSeen) {
      for (const auto* eye : {&options.od, &options.os})
        for (const RecordingArgument& argument : *eye)
          if (sameFile(options.plotPath, argument.file))
            return fail("--plot " + vexlan::quoted(options.plotPath, kQuote) + " names a data file");
    }
    if (plotSeen && !plotFormat()) return false;
    result.action = CommandLine::Action::Report;
    return true;
  }

  // A pipe, FIFO, terminal or device gives its bytes once: two windows of
  // it would each get what the other left, in the order the threads ran.
  // The same one at the same row is read once for all (computeReport);
  // at two rows it is refused.
  bool readOnceEach() {
    std::vector<std::pair<const RecordingArgument*, struct stat>> streams;
    for (const auto* eye : {&result.options.od, &result.options.os}) {
      for (const RecordingArgument& argument : *eye) {
        struct stat status {};
        if (::stat(argument.file.c_str(), &status) != 0 || S_ISREG(status.st_mode) || S_ISDIR(status.st_mode))
          continue;
        for (const auto& [seen, seenStatus] : streams) {
          if (seenStatus.st_dev == status.st_dev && seenStatus.st_ino == status.st_ino && seen->row != argument.row)
            return fail(vexlan::quoted(seen->text, kQuote) + " and " + vexlan::quoted(argument.text, kQuote) +
                        " read the same pipe or device, which gives its rows only once");
        }
        streams.emplace_back(&argument, status);
      }
    }
    return true;
  }

  // The plot's form by its extension, once the plot is known to name no data file.
  bool plotFormat() {
    ReportOptions& options = result.options;
    const std::optional<PlotFormat> format = plotFormatOf(options.plotPath);
    if (!format) return fail("--plot " + vexlan::quoted(options.plotPath, kQuote) + " must end in .pdf, .png or .svg");
    if (*format != PlotFormat::Svg && !pageRenderingAvailable())
      return fail("--plot " + vexlan::quoted(options.plotPath, kQuote) +
                  ": PDF and PNG are not available: this build has no librsvg and cairo");
    options.plotFormat = *format;
    return true;
  }

  // --export OUT.dat FILE@STIMULUS: one recording, nothing else.
  bool exportOnly() {
    ReportOptions& options = result.options;
    if (!options.od.empty() || !options.os.empty() || plotSeen || formatSeen || patientSeen || recordedSeen ||
        allProductsSeen)
      return fail("--export takes one recording and none of --od, --os, --plot, --csv, --json");
    if (positional.empty()) return fail("--export " + vexlan::quoted(options.exportPath, kQuote) + " needs a recording FILE@STIMULUS");
    std::vector<RecordingArgument> one;
    if (!recording("--export", positional.front(), one)) return false;
    options.exported = std::move(one.front());
    if (!readBeforePairs(options.exported.source))
      return fail("--export " + vexlan::quoted(options.exported.file, kQuote) + ": not an EDF/BDF file, a table or sweeps");
    if (!frequencySeen && options.exported.source != RecordingSource::Edf) return fail("--frequency is missing");
    result.action = CommandLine::Action::Export;
    return true;
  }
};

// Every option of the command line.  A value comes as "--name=value" or as
// the next argument; an option with a `seen` flag may be given once.
struct OptionRule {
  std::string_view name;
  bool takesValue;
  bool Parser::*seen;  // nullptr: may be given again (--od, --os; --csv/--json check themselves)
  bool (Parser::*apply)(std::string_view name, std::string_view value);
};
constexpr OptionRule kOptions[] = {
    {"--help", false, nullptr, &Parser::help},
    {"--version", false, nullptr, &Parser::version},
    {"--csv", false, nullptr, &Parser::format},
    {"--json", false, nullptr, &Parser::format},
    {"--frequency", true, &Parser::frequencySeen, &Parser::frequency},
    {"--od", true, nullptr, &Parser::od},
    {"--os", true, nullptr, &Parser::os},
    {"--channels", true, &Parser::channelsSeen, &Parser::channels},
    {"--export", true, &Parser::exportSeen, &Parser::exportFile},
    {"--plot", true, &Parser::plotSeen, &Parser::plot},
    {"--jobs", true, &Parser::jobsSeen, &Parser::jobs},
    {"--patient", true, &Parser::patientSeen, &Parser::identification},
    {"--recorded", true, &Parser::recordedSeen, &Parser::identification},
    {"--all-products", false, &Parser::allProductsSeen, &Parser::allProducts},
    {"--markers", true, &Parser::markersSeen, &Parser::markers},
    {"--reject", true, &Parser::rejectSeen, &Parser::reject},
    {"--resample", true, &Parser::resampleSeen, &Parser::resample},
};

const OptionRule* ruleOf(std::string_view name) {
  for (const OptionRule& candidate : kOptions)
    if (candidate.name == name) return &candidate;
  return nullptr;
}

void Parser::lookAhead() {
  bool channelsFound = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    if (argument.size() < 3 || argument.substr(0, 2) != "--") continue;
    const std::size_t equals = argument.find('=');
    const OptionRule* rule = ruleOf(argument.substr(0, equals));
    if (rule == nullptr || !rule->takesValue) continue;
    std::string_view value;
    if (equals != std::string_view::npos) {
      value = argument.substr(equals + 1);
    } else if (i + 1 < arguments.size()) {
      value = arguments[++i];
    }
    if (rule->apply == &Parser::resample) laterResample = true;
    if (rule->apply == &Parser::channels && !channelsFound) {
      channelsFound = true;
      try {
        laterChannels = parseChannelLabels(value);
      } catch (const Error&) {
        // Refused in its place; the defaults stand meanwhile.
      }
    }
  }
}

bool Parser::option(std::string_view name, std::optional<std::string_view> attached) {
  const OptionRule* rule = ruleOf(name);
  const bool takesValue = rule != nullptr && rule->takesValue;
  if (!takesValue && attached) return fail("option " + std::string(name) + " takes no value");
  if (rule == nullptr) return fail("unknown option " + vexlan::quoted(name, kQuote));
  std::string_view value;
  if (takesValue) {
    const std::optional<std::string_view> given = valueOf(name, attached);
    if (!given) return false;
    value = *given;
  }
  if (rule->seen != nullptr) {
    if (this->*rule->seen) return fail(std::string(name) + " given twice");
    this->*rule->seen = true;
  }
  return (this->*rule->apply)(name, value);
}


}  // namespace

CommandLine parseCommandLine(const std::vector<std::string_view>& arguments, int defaultJobs) {
  Parser parser(arguments);
  parser.result.options.jobs = defaultJobs < 1 ? 1 : (defaultJobs > kMaxJobs ? kMaxJobs : defaultJobs);
  parser.run();
  return std::move(parser.result);
}

bool jsonAvailable() {
#ifdef VEXLAN_REPORT_JSON
  return true;
#else
  return false;
#endif
}

std::string_view helpText() {
  return R"(Usage: vexlan-report --frequency HZ --od FILE@ROW [--od FILE@ROW ...]
                     --os FILE@ROW [--os FILE@ROW ...]
                     [--csv | --json] [--jobs N] [--channels RIGHT,LEFT]
                     [--markers COLUMN] [--reject AMPLITUDE] [--resample HZ]
                     [--plot OUT.pdf|OUT.png|OUT.svg [--patient TEXT]
                      [--recorded TEXT] [--all-products]]
       vexlan-report --export OUT.dat [--channels RIGHT,LEFT] [--frequency HZ]
                     [--markers COLUMN] [--reject AMPLITUDE] [--resample HZ]
                     FILE@STIMULUS

Computes the VEXLAN coefficient of every OD x OS pair of recordings, each
exactly as a fresh vexlan session computes that pair: same reading rules,
same window sizes from the sample frequency, same bits.  Record each eye at
least twice: two OD and two OS recordings give four coefficients, a check of
reproducibility.

  --frequency HZ   sample frequency of the recordings, 100 to 2000 Hz
  --od FILE@ROW    a recording made with the right eye stimulated: the data
                   file and the row at which the stimulus was given (the
                   last "@" separates them, so FILE may hold "@")
  --os FILE@ROW    a recording made with the left eye stimulated
                   (EDF/BDF recordings name their stimulus in more ways:
                   see below)
  --csv            one CSV line per pair, after a header line
  --json           one JSON document: every pair with its coefficient (the
                   shortest decimal that reads back as the binary32 value),
                   its bits and its two-decimal field, or its error
  --plot OUT.pdf   also write the report as numbered A4 pages: page 1 the
                   patient and the recording (from EDF+/BDF+ headers), the
                   analysis, the OD x OS matrix with mean and range, and
                   every failed pair; then per recording the right-minus-left
                   difference, its trailing mean and the detrended signal,
                   and per pair the product signal.  OUT.png writes one
                   image per page (OUT-1.png, OUT-2.png, ...), OUT.svg one
                   SVG document with the pages one below the other
  --patient TEXT   the patient as page 1 names them, in place of the headers
  --recorded TEXT  the recording (date, equipment, ...) likewise
  --all-products   draw the product signal of every pair; without it, of the
                   first 16 pairs in the table's order
  --jobs N         pairs computed in parallel (default: the number of cores)
  --channels RIGHT,LEFT
                   the labels of the right and the left hemisphere channel
                   in EDF/BDF recordings and tables (default: O4,O3)
  --markers COLUMN the column of a table whose non-zero values mark stimuli
  --reject AMPLITUDE
                   leave out of an average every sweep whose peak-to-peak
                   value within its window exceeds AMPLITUDE (in data units)
                   in either channel
  --resample HZ    convert every recording to HZ (100 to 2000 Hz) before the
                   windows are cut; --frequency then gives the rate of the
                   text recordings, and EDF/BDF ones keep their own
  --export OUT.dat write the recording FILE (an EDF/BDF file, a table, or an
                   average of sweeps) as a data file for vexlan and print
                   the stimulus row to type there
  --help           show this text
  --version        show the version

The table shows one line per pair with the coefficient in vexlan's
two-decimal field, then the mean and the range.  The mean, minimum and
maximum are summaries over the pairs that succeeded, computed in double
precision; they are not part of any single calculation.

A pair that fails (a file that cannot be read, a row that is not a number,
an invalid or overflowing calculation) gets vexlan's error number and
message instead of a coefficient; the other pairs go on.  Data files are
only read, never created or changed (--export creates its one new file).

EDF, EDF+, BDF and BDF+ recordings (known by their header, whatever their
name) are read as the recording systems store them:
  - the channels are chosen by label, without regard to case and to blanks
    around the label; each sample is the physical value edflib computes
    from the digital value and the header's scaling, rounded to the nearest
    binary32, the value the analysis sees;
  - the stimulus is FILE@ROW (row 1 is the first sample), FILE@TEXT (the
    onset of the first annotation whose text is TEXT, exactly), FILE@TEXT#K
    (its K-th occurrence) or FILE@+SECONDS (a time from the start, such as
    +1.5); an onset between two samples takes the first sample at or after
    it.  An annotation whose text is all digits or starts with "+" is
    chosen as TEXT#1.  The report shows the row each stimulus resolved to;
  - --frequency may be left out when every recording is EDF/BDF and all
    have the same sample rate, which is then the frequency; where it is
    given, every EDF/BDF recording must have that rate.  A missing label,
    two channels of different rates or a rate that is not the frequency is
    an error naming the file and the label.  A build without edflib says
    that EDF/BDF support is missing when given such a file.
A text recording whose first line holds the labels of --channels (fields
separated by commas, tabs or semicolons) is a table: its channels are
chosen by label, each value is read by the data-file reader's rules for a
field, and row 1 is the line after the header.  With --markers COLUMN,
FILE@M#K is the K-th row whose marker is M.  Errors name the file, the row
and the column.

A stimulus may name many sweeps: FILE@TEXT#all (every annotation or marker
TEXT, in onset order), FILE@TEXT#K-L (the K-th to the L-th) and, for any
recording, FILE@ROW,ROW,...  Their window is the average: for each sample
and channel the sum over the kept sweeps, added in onset order in double,
divided by their number and rounded once to the nearest binary32; the
coefficient follows from it as from a single recording.  Every report then
shows each recording's stimulus and how many sweeps were averaged and how
many rejected.  A sweep whose window does not lie wholly inside the
recording fails its recording with F6602, and a recording whose every sweep
is rejected with F6601; the other pairs go on.

--export writes rows 1 to the end of the analysis window (for an average:
its window, the stimulus at row 1), two columns (right left), each value as
the shortest text that vexlan reads back as the same binary32, so that
vexlan on the export gives the bits of the report on the recording.  It
never overwrites a file.

With --resample, every recording is converted by libsamplerate's best sinc
converter and a stimulus stands for the first new sample at or after its
time; a recording already at that rate keeps its samples.  The converted
values are that library's arithmetic: the coefficient of given samples is
the same bit for bit on every machine, that of converted ones on every run
of one build.

Exit status: 0 when every pair succeeded, 1 when a pair failed or the
output could not be written, 2 when the command line is wrong.
)";
}

}  // namespace vexlan::report
