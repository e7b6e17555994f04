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
#include <limits>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "report/recording_argument.h"
#include "pages/pages.h"
#include "report/command_line.h"
#include "report/report.h"
#include "report/request.h"
#include "textio/textio.h"

namespace vexlan::report {
namespace {

// What the command line's messages quote with: --jobs '0' must be ...
constexpr char kQuote = '\'';

// A whole number in plain decimal digits (0 for any other text: refused as
// a number of jobs).
std::int64_t wholeNumber(std::string_view text) {
  std::int64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc{} || end != text.data() + text.size()) return 0;
  return value;
}

// Whether two names lead to the same existing file, or spell the same path.
bool sameFile(const std::string& first, const std::string& second) {
  // Where each name is or would be created: its folder with the links resolved.
  const auto place = [](const std::string& path) {
    // The error_code overloads keep a path that cannot be resolved from throwing out of the
    // parser.
    std::error_code ignored;
    const std::filesystem::path given = std::filesystem::absolute(path, ignored).lexically_normal();
    // Only the folder is resolved, because the file itself may not exist yet. The file name is put
    // back as typed, so a link in that last place is not followed here; the stat comparison below
    // covers it.
    return std::filesystem::weakly_canonical(given.parent_path(), ignored) / given.filename();
  };
  // Equal places settle it even when neither file exists: "a.svg" and "./a.svg" both become the
  // current folder plus "a.svg".
  if (place(first) == place(second)) return true;
  // stat follows links, so a symbolic or a hard link under another name shows the same device and
  // inode as its target.
  struct stat a {}, b {};
  // A name that stat cannot reach is no existing file, and its spelling has already been compared.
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
  bool markerMaskSeen = false;
  bool rejectSeen = false;
  bool resampleSeen = false;
  std::vector<std::string_view> positional;
  ReadingRequest reading;  // what the options say of how recordings are read

  bool fail(std::string message) {
    result.action = CommandLine::Action::UsageError;
    result.error = Failure(ErrorNumber::UsageError, std::move(message));
    return false;
  }

  // The value of an option: "--name=value" or "--name value".
  std::optional<std::string_view> valueOf(std::string_view option, std::optional<std::string_view> attached) {
    // "--od=" attaches an empty value, which is still a value: it is returned as empty and the
    // next argument is left alone.
    if (attached) return attached;
    if (next >= arguments.size()) {
      fail("option " + std::string(option) + " needs a value");
      return std::nullopt;
    }
    // The next argument is taken whatever it looks like, so "--plot --csv" makes "--csv" the
    // plot's name. lookAhead() steps over values in the same way and must keep doing so.
    return arguments[next++];
  }

  // Runs one of the request's checks: false once its usage error is the
  // line's; any other failure (a file that cannot be read) goes on up.
  template <class Check>
  bool checked(Check check) {
    try {
      check();
    } catch (const Error& error) {
      if (!error.failure().is(ErrorNumber::UsageError)) throw;
      return fail(error.what());
    }
    return true;
  }

  // A check of the request's on one option's value, its refusal naming the
  // option and the value as typed: "--jobs '0' must be ...".
  template <class Check>
  bool checkedValue(std::string_view option, std::string_view value, Check check, std::string_view after = {}) {
    return checked([&] { withName(std::string(option) + " " + vexlan::quoted(value, kQuote) + " ", check, after); });
  }

  // A recording as the request holds it, and its argument, checked.
  bool recording(std::string_view eye, std::string_view text, std::vector<RecordingText>& texts,
                 std::vector<RecordingArgument>& into) {
    return checked([&] {
      RecordingText split = splitRecordingText(eye, text);
      into.push_back(recordingArgument(eye, split, laterChannels, laterResample));
      texts.push_back(std::move(split));
    });
  }

  // Whether a text file is a table depends on the labels of --channels,
  // and the range of --frequency on --resample, which may come later on the
  // line; a first look finds them, so that every argument is still checked
  // in its place.
  ChannelLabels laterChannels;
  // Tells only that --resample stands somewhere on the line. Its value is checked in resample().
  bool laterResample = false;
  void lookAhead();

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
    const std::optional<float> frequency = numberValue(value);
    if (!frequency) return fail("--frequency " + vexlan::quoted(value, kQuote) + " is not a number");
    if (!checkedValue("--frequency", value, [&] { checkFrequency(*frequency, laterResample); },
                      laterResample ? "" : "; convert other rates with --resample HZ"))
      return false;
    reading.frequency = *frequency;
    return true;
  }
  bool resample(std::string_view, std::string_view value) {
    const std::optional<float> rate = numberValue(value);
    if (!rate) return fail("--resample " + vexlan::quoted(value, kQuote) + " is not a number");
    if (!checkedValue("--resample", value, [&] { checkResample(*rate); })) return false;
    if (!resamplingBuiltIn()) return fail("--resample is not available: this build has no libsamplerate");
    reading.resample = *rate;
    return true;
  }
  bool reject(std::string_view, std::string_view value) {
    // A text that is no number is refused as a NaN would be.
    const float amplitude = numberValue(value).value_or(std::numeric_limits<float>::quiet_NaN());
    if (!checkedValue("--reject", value, [&] { checkReject(amplitude); })) return false;
    reading.reject = amplitude;
    return true;
  }
  bool markers(std::string_view, std::string_view value) {
    if (blankLabel(value)) return fail("--markers needs a channel or column label");
    reading.markers = std::string(value);
    return true;
  }
  // Decimal digits or 0x and hexadecimal digits: "65535", "0xFFFF".
  bool markerMask(std::string_view, std::string_view value) {
    const bool hex = value.size() > 2 && value[0] == '0' && (value[1] == 'x' || value[1] == 'X');
    const std::string_view digits = hex ? value.substr(2) : value;
    std::uint64_t mask = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), mask, hex ? 16 : 10);
    if (digits.empty() || error != std::errc{} || end != digits.data() + digits.size() || mask < 1 ||
        mask > static_cast<std::uint64_t>(kMaxMarkerMask))
      return fail("--marker-mask " + vexlan::quoted(value, kQuote) + " must be a mask from 1 to 0xFFFFFFFF");
    reading.markerMask = static_cast<std::int64_t>(mask);
    return true;
  }
  bool od(std::string_view name, std::string_view value) {
    return recording(name, value, result.request.od, result.options.od);
  }
  bool os(std::string_view name, std::string_view value) {
    return recording(name, value, result.request.os, result.options.os);
  }
  bool channels(std::string_view, std::string_view value) {
    const std::optional<ChannelLabels> labels = channelLabelsOf(value);
    if (!labels) return fail("--channels " + vexlan::quoted(value, kQuote) + " needs the form RIGHT,LEFT");
    if (labelKey(labels->right) == labelKey(labels->left))
      return fail("--channels " + vexlan::quoted(value, kQuote) + " names the same channel for both sides");
    reading.channels = *labels;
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
    const std::int64_t jobs = wholeNumber(value);
    if (!checkedValue("--jobs", value, [&] { checkJobs(jobs); })) return false;
    result.options.jobs = static_cast<int>(jobs);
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
    if (markerMaskSeen && !markersSeen) return fail("--marker-mask goes with --markers");
    ReportOptions& options = result.options;
    setReading(reading, options);
    result.request.reading = reading;
    result.request.jobs = options.jobs;
    result.request.keepSignals = plotSeen;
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
    if (!checked([&] { checkStreams(options); })) return false;
    if (!plotSeen && (patientSeen || recordedSeen || allProductsSeen))
      return fail("--patient, --recorded and --all-products go with --plot");
    // The files the program writes must never be data files: nor any PNG
    // page, whatever the number of pages turns out to be.
    if (plotSeen) {
      const bool pages = plotFormatOf(options.plotPath) == PlotFormat::Png;
      const std::vector<std::string> existing = pages ? existingPages(options.plotPath) : std::vector<std::string>{};
      for (const auto* eye : {&options.od, &options.os})
        for (const RecordingArgument& argument : *eye) {
          if (sameFile(options.plotPath, argument.file))
            return fail("--plot " + vexlan::quoted(options.plotPath, kQuote) + " names a data file");
          if (!pages) continue;
          std::optional<std::string> page;
          if (const std::optional<std::size_t> number = pageNumberOf(options.plotPath, argument.file))
            page = pagePath(options.plotPath, *number);
          for (const std::string& path : existing)
            if (!page && sameFile(path, argument.file)) page = path;
          if (page)
            return fail("--plot " + vexlan::quoted(options.plotPath, kQuote) + " names a data file as its page " +
                        vexlan::quoted(*page, kQuote));
        }
    }
    if (plotSeen && !plotFormat()) return false;
    result.action = CommandLine::Action::Report;
    return true;
  }

  // The plot's form by its extension, once the plot is known to name no data file.
  bool plotFormat() {
    ReportOptions& options = result.options;
    // No value means that the extension is none of the three forms.
    const std::optional<PlotFormat> format = plotFormatOf(options.plotPath);
    if (!format) return fail("--plot " + vexlan::quoted(options.plotPath, kQuote) + " must end in .pdf, .png or .svg");
    // SVG is let through in any build; only PDF and PNG depend on the page renderer.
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
    std::vector<RecordingText> text;
    if (!recording("--export", positional.front(), text, one)) return false;
    options.exported = std::move(one.front());
    if (!readBeforePairs(options.exported.source))
      return fail("--export " + vexlan::quoted(options.exported.file, kQuote) + ": not an EDF/BDF file, a table or sweeps");
    if (!frequencySeen && options.exported.source != RecordingSource::Edf) return fail("--frequency is missing");
    result.exported.file = text.front().file;
    result.exported.stimulus = text.front().stimulus;
    result.exported.reading = reading;
    result.exported.fromFirstRow = true;
    result.action = CommandLine::Action::Export;
    return true;
  }
};

// Every option of the command line.  A value comes as "--name=value" or as
// the next argument; an option with a `seen` flag may be given once.
struct OptionRule {
  // With its leading dashes. ruleOf() compares the whole name, so abbreviations are not accepted.
  std::string_view name;
  // When false, "--csv=1" is refused and the handler gets an empty value.
  bool takesValue;
  bool Parser::*seen;  // nullptr: may be given again (--od, --os; --csv/--json check themselves)
  // The handlers share one signature so that they fit this table; those with no use for the name
  // or the value leave that parameter unnamed.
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
    {"--marker-mask", true, &Parser::markerMaskSeen, &Parser::markerMask},
    {"--reject", true, &Parser::rejectSeen, &Parser::reject},
    {"--resample", true, &Parser::resampleSeen, &Parser::resample},
};

// The pointer leads into the constant table and stays valid throughout the program. An unknown
// name gives nullptr, which both callers test for.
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
      // Refused in its place; the defaults stand meanwhile.
      laterChannels = channelLabelsOf(value).value_or(ChannelLabels{});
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
    // When the value is missing, valueOf() has already recorded the error, so returning false is
    // enough.
    const std::optional<std::string_view> given = valueOf(name, attached);
    if (!given) return false;
    value = *given;
  }
  if (rule->seen != nullptr) {
    // `seen` points to a member of Parser, and this->* reaches that flag in the current parse.
    // Rules with nullptr, such as --od, skip the test and may repeat.
    if (this->*rule->seen) return fail(std::string(name) + " given twice");
    this->*rule->seen = true;
  }
  // The handler decides whether the parse goes on; its false travels up through run().
  return (this->*rule->apply)(name, value);
}


}  // namespace

CommandLine parseCommandLine(const std::vector<std::string_view>& arguments, int defaultJobs) {
  Parser parser(arguments);
  // The default is brought into the range --jobs accepts: 0 becomes 1 and 5000 becomes 1024. It is
  // set before the parse so that a given --jobs overrides it.
  parser.result.options.jobs = defaultJobs < 1 ? 1 : (defaultJobs > kMaxJobs ? kMaxJobs : defaultJobs);
  // The returned bool is not needed, since result.action and result.error hold the outcome.
  parser.run();
  // `result` is a member and not a local variable, so without std::move it would be copied.
  return std::move(parser.result);
}

std::vector<std::string_view> optionNames() {
  std::vector<std::string_view> names;
  for (const OptionRule& rule : kOptions) names.push_back(rule.name);
  return names;
}

// Settled when the program is built, by whether VEXLAN_REPORT_JSON is defined. format() asks it,
// so that --json is refused during the parse.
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
                     [--markers LABEL [--marker-mask MASK]]
                     [--reject AMPLITUDE] [--resample HZ]
                     [--plot OUT.pdf|OUT.png|OUT.svg [--patient TEXT]
                      [--recorded TEXT] [--all-products]]
       vexlan-report --export OUT.dat [--channels RIGHT,LEFT] [--frequency HZ]
                     [--markers LABEL [--marker-mask MASK]]
                     [--reject AMPLITUDE] [--resample HZ] FILE@STIMULUS

Every OD x OS pair's VEXLAN coefficient, as a fresh vexlan session gives it.

  --frequency HZ         sample frequency, 100 to 2000 Hz (EDF/BDF: their own)
  --od FILE@STIMULUS     a recording made with the right eye stimulated
  --os FILE@STIMULUS     a recording made with the left eye stimulated
  --csv                  CSV, one line per pair after a header line
  --json                 one JSON document: coefficients, their bits, fields
  --plot OUT.pdf         also write the report as A4 pages (or .png, .svg)
  --patient TEXT         the patient as the pages name them
  --recorded TEXT        the recording as the pages name it
  --all-products         draw every pair's product signal, not the first 16
  --jobs N               pairs computed at a time (default: number of cores)
  --channels RIGHT,LEFT  channel labels (O4,O3); a side may be a difference,
                         O4-Fz,O3-Fz
  --markers LABEL        the channel or table column whose codes mark stimuli
  --marker-mask MASK     the bits of the marker channel's codes (BDF Status:
                         0xFFFF)
  --reject AMPLITUDE     leave out sweeps whose peak-to-peak value exceeds it
  --resample HZ          convert every recording to HZ, 100 to 2000 Hz
  --export OUT.dat       write one recording or average as a vexlan data file
  --help                 show this text
  --version              show the version

A stimulus is a ROW; in EDF/BDF, BrainVision files and tables also TEXT#K
(the K-th annotation or marker TEXT), TEXT (its first) or +SECONDS; sweeps to
average: TEXT#all, TEXT#K-L, ROW,ROW,...  Exit status: 0 every pair
succeeded, 1 a pair, a recording or the output failed, 2 a wrong command
line.  The full reference: man vexlan-report.
)";
}

}  // namespace vexlan::report
