// Running and checking one run of the whole-program fuzz driver: the program
// in its scratch folder with a time limit, then the invariants of its
// streams, its status, its files and the places around it.
//
//   checkOutcome(outcome, scenario, before, files, tally) -> "" or the first
//                                                            invariant broken
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include "directory_entries.h"
#include "private_mounts.h"
#include "program_fuzz.h"

namespace program_fuzz {
namespace {

using Clock = std::chrono::steady_clock;

// The closing screen's text, then its 6 blank lines and the final break.
constexpr std::string_view kClosingTail =
    "VEXLAN collapsed to DOS\r\n \r\n \r\n \r\n \r\n \r\n \r\n";
constexpr std::string_view kClosingText = "VEXLAN collapsed to DOS";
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
const std::set<int> kOpenStops = {6412, 6414, 6415, 6416, 6417, 6700};
// The child's status when the run's /dev and /tmp, which the trial gave,
// could not be had: none the program has.
constexpr int kPlacesFailed = 122;

}  // namespace

std::string readWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

Snapshot snapshot(const fs::path& root) {
  Snapshot entries;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    const std::string relative = fs::relative(it->path(), root).string();
    const fs::file_type type = it->symlink_status().type();
    if (type == fs::file_type::directory) {
      entries[relative] = {true, false, {}};
    } else if (type == fs::file_type::symlink) {
      entries[relative] = {false, true, fs::read_symlink(it->path()).string()};
    } else {
      entries[relative] = {false, false, type == fs::file_type::regular ? readWhole(it->path()) : "(special)"};
    }
  }
  return entries;
}

namespace {

using vexlan::testing::entryNames;

bool isRunDirectory(const std::string& name) {
  return name.size() > 4 && name.compare(0, 4, "run-") == 0 &&
         std::all_of(name.begin() + 4, name.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

Surroundings surroundings(const fs::path& base, const fs::path& runDirectory) {
  return {entryNames(runDirectory / "dev", false), entryNames(runDirectory / "tmp", false),
          entryNames(runDirectory, false), entryNames(base, false)};
}

std::string checkSurroundings(const Surroundings& before, const Surroundings& after, const Scenario&) {
  // The program's /dev and /tmp are the run's own, so anything new there is
  // the program's; beside files/ only the run's streams lie; in the
  // driver's folder only the runs' own directories appear (the other
  // workers').  Places other programs share are not looked at: what
  // appears there need not be this run's.
  for (const std::string& name : after.devices) {
    if (before.devices.count(name) == 0) return "a file appeared in /dev: " + name;
  }
  for (const std::string& name : after.temporary) {
    if (before.temporary.count(name) == 0) return "a file appeared in /tmp: " + name;
  }
  for (const std::string& name : after.runDirectory) {
    if (before.runDirectory.count(name) == 0 && name != "stdin" && name != "stdout" && name != "stderr") {
      return "something appeared beside the run's files/: " + name;
    }
  }
  for (const std::string& name : after.base) {
    if (before.base.count(name) == 0 && !isRunDirectory(name)) return "something appeared in the fuzz folder: " + name;
  }
  return "";
}

namespace {

// The devices a run's private /dev holds, bound from the machine's: what
// the program and a sanitizer's runtime may open.
const char* const kDevices[] = {"null", "zero", "full", "random", "urandom", "tty"};
// The links of /dev to the process's own streams.
const std::pair<const char*, const char*> kDeviceLinks[] = {
    {"fd", "/proc/self/fd"}, {"stdin", "/proc/self/fd/0"}, {"stdout", "/proc/self/fd/1"}, {"stderr", "/proc/self/fd/2"}};

}  // namespace

void preparePlaces(const PrivatePlaces& places, const fs::path& runDirectory) {
  if (places.devices) {
    fs::create_directories(runDirectory / "dev");
    for (const char* device : kDevices) std::ofstream(runDirectory / "dev" / device);
    for (const auto& [name, target] : kDeviceLinks) fs::create_symlink(target, runDirectory / "dev" / name);
  }
  if (places.temporary) fs::create_directories(runDirectory / "tmp");
}

namespace {

// In the child, before the program starts: the run's dev/ as /dev, its
// devices bound from the machine's through handles opened before they are
// covered (in the new namespace, whose mounts alone may be bound), then its
// tmp/ as /tmp (last, since the run's own folder may lie below /tmp).
// Empty when it worked, else why not.
std::string enterPrivatePlaces(const PrivatePlaces& places, const fs::path& runDirectory) {
  using vexlan::testing::failedCall;
  std::string why = places.temporary ? vexlan::testing::enterPrivateMounts({"/dev", "/tmp"})
                                     : vexlan::testing::enterPrivateMounts({"/dev"});
  if (!why.empty()) return why;
  std::vector<std::pair<std::string, int>> devices;
  for (const char* device : kDevices) {
    const int fd = open((std::string("/dev/") + device).c_str(), O_PATH | O_CLOEXEC);
    if (fd >= 0) devices.emplace_back(device, fd);
  }
  // Bound, the folder would share the mounts of the file system it lies
  // on; made private at once, the devices bound on it stay here.
  if (mount((runDirectory / "dev").c_str(), "/dev", nullptr, MS_BIND, nullptr) != 0 ||
      mount(nullptr, "/dev", nullptr, MS_PRIVATE, nullptr) != 0) {
    return failedCall("the run's dev/ as /dev");
  }
  for (const auto& [device, fd] : devices) {
    if (mount(("/proc/self/fd/" + std::to_string(fd)).c_str(), ("/dev/" + device).c_str(), nullptr, MS_BIND,
              nullptr) != 0) {
      return failedCall("/dev/" + device + " in the run's /dev");
    }
    close(fd);
  }
  if (places.temporary && (mount((runDirectory / "tmp").c_str(), "/tmp", nullptr, MS_BIND, nullptr) != 0 ||
                           mount(nullptr, "/tmp", nullptr, MS_PRIVATE, nullptr) != 0)) {
    return failedCall("the run's tmp/ as /tmp");
  }
  return "";
}

// Why the places cannot be had, tried in a child; empty when they can.
std::string tryPlaces(const PrivatePlaces& places, const fs::path& runDirectory) {
  fs::remove_all(runDirectory);
  fs::create_directories(runDirectory);
  preparePlaces(places, runDirectory);
  std::string why = vexlan::testing::answerOfChild([&] {
    std::string answer = enterPrivatePlaces(places, runDirectory);
    // A file the trial makes in its /dev must land in the run's dev/.
    if (answer.empty() && (!std::ofstream("/dev/trial") || !fs::exists("/dev/null"))) answer = "the run's /dev is not in use";
    return answer;
  });
  if (why.empty() && !fs::exists(runDirectory / "dev" / "trial")) why = "a file made in the run's /dev went elsewhere";
  fs::remove_all(runDirectory);
  return why;
}

}  // namespace

PrivatePlaces tryPrivatePlaces(const fs::path& scratch) {
  PrivatePlaces both{true, true, ""};
  const std::string whyBoth = tryPlaces(both, scratch);
  if (whyBoth.empty()) return both;
  PrivatePlaces devices{true, false, ""};
  const std::string whyDevices = tryPlaces(devices, scratch);
  if (whyDevices.empty()) return {true, false, "/tmp is not watched: " + whyBoth};
  return {false, false, "/dev and /tmp are not watched: " + whyDevices};
}

Outcome runProgram(const Options& options, const Scenario& scenario, const fs::path& runDirectory) {
  const fs::path files = runDirectory / "files";
  {
    std::ofstream(runDirectory / "stdin", std::ios::binary) << scenario.input;
  }
  std::vector<std::string> argumentStore = {"vexlan"};
  argumentStore.insert(argumentStore.end(), scenario.arguments.begin(), scenario.arguments.end());
  std::vector<char*> argv;
  for (std::string& argument : argumentStore) argv.push_back(argument.data());
  argv.push_back(nullptr);

  const pid_t child = fork();
  if (child == 0) {
    const std::string in = (runDirectory / "stdin").string();
    const std::string out = (runDirectory / "stdout").string();
    const std::string err = (runDirectory / "stderr").string();
    if (!freopen(in.c_str(), "rb", stdin) || !freopen(out.c_str(), "wb", stdout) ||
        !freopen(err.c_str(), "wb", stderr) || chdir(files.c_str()) != 0) {
      _exit(120);
    }
    // Opened before /tmp is covered, where the program may lie.
    const int program = open(options.program.c_str(), O_RDONLY | O_CLOEXEC);
    if (program < 0) _exit(121);
    if (options.places.devices) {
      if (const std::string why = enterPrivatePlaces(options.places, runDirectory); !why.empty()) {
        std::fprintf(stderr, "the run's /dev and /tmp: %s\n", why.c_str());
        _exit(kPlacesFailed);
      }
    }
    // Sanitizer findings get statuses of their own, never the program's 1.
    setenv("ASAN_OPTIONS", "exitcode=86:detect_leaks=1", 1);
    setenv("UBSAN_OPTIONS", "halt_on_error=1:exitcode=87:print_stacktrace=1", 1);
    const rlimit size{64u << 20, 64u << 20};
    setrlimit(RLIMIT_FSIZE, &size);
    fexecve(program, argv.data(), environ);
    _exit(121);
  }
  Outcome outcome;
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(options.timeoutSeconds);
  int status = 0;
  auto pause = std::chrono::microseconds(100);
  for (;;) {
    const pid_t done = waitpid(child, &status, WNOHANG);
    if (done == child) break;
    if (Clock::now() > deadline) {
      kill(child, SIGKILL);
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

namespace {

// The stop message on standard error, if it is exactly one well-formed one.
std::string checkErrors(const Outcome& outcome, const std::set<std::string>& names,
                        std::map<std::string, long>& tally) {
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
  const std::size_t close = e.find(")\r\n- ", at);
  if (close == std::string::npos) return "stop message without its unit and message line";
  const std::string unit = e.substr(at, close - at);
  const auto message = kStopMessages.find(number);
  if (message == kStopMessages.end()) return "stop number F" + digits + " has no message";
  const std::string tail = ")\r\n- " + std::string(message->second) + "\r\n";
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

}  // namespace

std::string checkOutcome(const Outcome& outcome, const Scenario& scenario, const Snapshot& before,
                         const fs::path& files, std::map<std::string, long>& tally) {
  if (outcome.timedOut) return "no end within the time limit (a hang)";
  if (outcome.signal != 0) return "ended by signal " + std::to_string(outcome.signal);
  tally["status " + std::to_string(outcome.status)]++;
  if (outcome.status == 86 || outcome.status == 87) return "a sanitizer reported a fault (see stderr)";
  if (outcome.status == kPlacesFailed) return "not run: " + outcome.errors;
  if (outcome.status != 0 && outcome.status != 1 && outcome.status != 129 && outcome.status != 132) {
    return "exit status " + std::to_string(outcome.status);
  }
  const std::set<std::string> names = spellings(scenario);
  if (std::string failure = checkErrors(outcome, names, tally); !failure.empty()) return failure;

  const std::string& out = outcome.output;
  if (out.size() < 2 || out.compare(out.size() - 2, 2, "\r\n") != 0) return "standard output does not end in CR LF";
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (out[i] == '\n' && (i == 0 || out[i - 1] != '\r')) return "a line feed without its carriage return";
  }
  const bool closed = out.size() >= kClosingTail.size() &&
                      out.compare(out.size() - kClosingTail.size(), kClosingTail.size(), kClosingTail) == 0;
  if (outcome.status == 0 && !closed) return "status 0 without the closing screen at the end";
  if (outcome.status != 0 && out.find(kClosingText) != std::string::npos) return "closing screen on a failed run";

  const Snapshot after = snapshot(files);
  for (const auto& [path, entry] : before) {
    const auto now = after.find(path);
    if (now == after.end()) return "a file disappeared: " + path;
    if (now->second.directory != entry.directory || now->second.link != entry.link ||
        now->second.contents != entry.contents) {
      return "a file changed: " + path;
    }
  }
  for (const auto& [path, entry] : after) {
    if (before.count(path) != 0) continue;
    if (entry.directory) return "a directory was created: " + path;
    if (entry.link) return "a link was created: " + path;
    if (!entry.contents.empty()) return "a new file is not empty: " + path;
    if (names.count(path) == 0) return "a file was created under a name the run never gave: " + path;
    tally["created empty file"]++;
  }
  return "";
}

void prepareFiles(const Scenario& scenario, const fs::path& files) {
  fs::create_directories(files);
  for (const std::string& directory : scenario.directories) fs::create_directories(files / directory);
  for (const DataFile& file : scenario.files) {
    const fs::path path = files / file.path;
    std::ofstream(path, std::ios::binary) << file.contents;
    chmod(path.c_str(), file.mode);
  }
}

}  // namespace program_fuzz
