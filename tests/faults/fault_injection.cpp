// Fault injection: runs the built program with standard streams and files
// that fail the way a real system fails, and checks the one stop message,
// the status and the files afterwards.
//
//   vexlan_fault_injection build/vexlan full_device     -> PASS full_device
//   vexlan_fault_injection build/vexlan unreadable_file -> PASS, run as uid 65534
//   vexlan_fault_injection build/vexlan --list          -> every case name
//
// Exit status 0 for a pass, 1 for a failure, 77 for a case that could not
// run here (the reason is printed).  Permission cases run as uid/gid 65534
// when started as root, since root passes every permission check.  Every
// run has a time limit, so that a hang fails its case.  Besides the scratch
// directory, /dev and /tmp are looked at afterwards: no regular file may
// appear in /dev, and nothing under a name the case typed in /tmp.
#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "directory_entries.h"
#include "fault_case.h"
#include "private_mounts.h"

namespace faults {
namespace {

// A run that has not ended by then has hung (a sanitizer build included).
constexpr int kTimeLimitSeconds = 20;

std::string readWhole(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<std::pair<fs::path, std::string>> regularFiles(const fs::path& root) {
  std::vector<std::pair<fs::path, std::string>> files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file() && entry.path().parent_path() != root / ".run") {
      files.emplace_back(entry.path(), readWhole(entry.path()));
    }
  }
  return files;
}

[[noreturn]] void childFails(const char* what) {
  const int saved = errno;
  char text[160];
  const int length = std::snprintf(text, sizeof text, "fault setup: %s: %s\n", what, std::strerror(saved));
  // Standard error may be the very thing under test; the status tells.
  if (write(STDERR_FILENO, text, static_cast<std::size_t>(length)) < 0) {
  }
  _exit(125);
}

bool dropPrivileges() {
  return setgroups(0, nullptr) == 0 && setgid(kNobody) == 0 && setuid(kNobody) == 0;
}

// Can this process become uid 65534?  Tried in a child, which then exits.
std::string unprivilegedUnavailable() {
  if (geteuid() != 0) return "";
  const pid_t child = fork();
  if (child == 0) _exit(dropPrivileges() ? 0 : 1);
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return "";
  return "running as root and cannot switch to uid 65534 (no CAP_SETUID?)";
}

// An empty /dev seen by this process alone; empty when it worked, else why
// not.
std::string emptyDevices() {
  if (std::string why = vexlan::testing::enterPrivateMounts({"/dev"}); !why.empty()) return why;
  if (mount("none", "/dev", "tmpfs", 0, nullptr) != 0) return vexlan::testing::failedCall("an empty /dev: mount");
  return "";
}

// Can this process start the program with an empty /dev of its own?  Tried
// in a child.
std::string emptyDevicesUnavailable() {
  const std::string why = vexlan::testing::answerOfChild(emptyDevices);
  return why.empty() ? "" : "no empty /dev of its own: " + why;
}

std::string skipReason(const Case& c) {
  if (c.emptyDevices) {
    if (std::string reason = emptyDevicesUnavailable(); !reason.empty()) return reason;
  }
  if (c.unprivileged) {
    if (std::string reason = unprivilegedUnavailable(); !reason.empty()) {
      return reason + "; the permission checks it needs would all pass";
    }
  }
  return "";
}

// The program where uid 65534 may run it -------------------------------------

// A checkout in a folder only root may enter (root's home, mode 0700) holds
// a program that uid 65534 cannot start.  The permission cases run a copy in
// a folder of their own under /tmp instead, removed after the run.
class ReachableProgram {
 public:
  ReachableProgram(const std::string& program, bool needed) : path_(program) {
    if (!needed) return;
    char pattern[] = "/tmp/vexlan-faults-program-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return;
    dir_ = pattern;
    const fs::path copy = dir_ / "vexlan";
    std::error_code failed;
    fs::copy_file(program, copy, failed);
    if (failed || chmod(dir_.c_str(), 0755) != 0 || chmod(copy.c_str(), 0755) != 0) return;
    path_ = copy.string();
  }
  ~ReachableProgram() {
    if (!dir_.empty()) fs::remove_all(dir_);
  }
  ReachableProgram(const ReachableProgram&) = delete;
  ReachableProgram& operator=(const ReachableProgram&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
  fs::path dir_;
};

// Scratch directory ----------------------------------------------------------

// The case's files in `dir`; the streams of the run in `run`, outside the
// data files' view.
struct Scratch {
  fs::path dir;
  fs::path run;
  std::vector<std::pair<fs::path, std::string>> before;
};

bool prepareScratch(const Case& c, Scratch& scratch) {
  char pattern[] = "/tmp/vexlan-faults-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return false;
  scratch.dir = pattern;
  scratch.run = scratch.dir / ".run";
  fs::create_directory(scratch.run);
  chmod(scratch.dir.c_str(), 0777);
  chmod(scratch.run.c_str(), 0777);
  c.prepare(scratch.dir);
  if (c.namedPipe && mkfifo((scratch.dir / kPipeName).c_str(), c.pipeMode) != 0) return false;
  if (c.namedPipe) chmod((scratch.dir / kPipeName).c_str(), c.pipeMode);
  if (c.inputFrom == Input::NamedPipe && mkfifo((scratch.run / "stdin").c_str(), 0666) != 0) return false;
  if (c.inputFrom != Input::NamedPipe) writeFile(scratch.run / "stdin", c.input, 0644);
  writeFile(scratch.run / "stdout", "", 0666);
  writeFile(scratch.run / "stderr", "", 0666);
  scratch.before = regularFiles(scratch.dir);
  return true;
}

using vexlan::testing::entryNames;

// What lies around the scratch directory, where a name that reached out of
// it would have created a file: any regular file in /dev is one.
struct Surroundings {
  std::set<std::string> devices;
  std::set<std::string> temporary;
};

Surroundings surroundings() { return {entryNames("/dev", true), entryNames("/tmp", false)}; }

// The last part of every line the case types: the name a file created
// through it would have.
std::set<std::string> typedFileNames(const Case& c) {
  std::set<std::string> names;
  for (std::size_t at = 0; at < c.input.size();) {
    std::size_t end = c.input.find('\n', at);
    if (end == std::string::npos) end = c.input.size();
    const std::string line = c.input.substr(at, end - at);
    names.insert(fs::path(line).filename().string());
    at = end + 1;
  }
  names.erase("");
  return names;
}

std::vector<std::string> surroundingsChanged(const Case& c, const Surroundings& before) {
  std::vector<std::string> failures;
  const Surroundings after = surroundings();
  for (const std::string& name : after.devices) {
    if (before.devices.count(name) == 0) failures.push_back("a file appeared in /dev: " + name);
  }
  const std::set<std::string> typed = typedFileNames(c);
  for (const std::string& name : after.temporary) {
    if (before.temporary.count(name) == 0 && typed.count(name) != 0) failures.push_back("appeared in /tmp: " + name);
  }
  return failures;
}

// The run ----------------------------------------------------------------------

// The write end of every pipe the runner feeds, and the named-pipe writers.
struct Feeds {
  int outputPipe[2] = {-1, -1};
  int inputPipe[2] = {-1, -1};
  std::vector<pid_t> writers;
};

// A process that opens the named pipe `path` after `delayMs`, sends `bytes`
// and closes it.  Its open waits for the pipe's reader, so it is ended
// with the run whether or not it got that far.
pid_t startPipeWriter(const fs::path& path, const std::string& bytes, int delayMs) {
  const pid_t writer = fork();
  if (writer != 0) return writer;
  usleep(static_cast<useconds_t>(delayMs) * 1000);
  const int fd = open(path.c_str(), O_WRONLY);
  if (fd < 0) _exit(1);
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t count = write(fd, bytes.data() + done, bytes.size() - done);
    if (count <= 0) _exit(1);
    done += static_cast<std::size_t>(count);
  }
  _exit(0);
}

void emptyTheDevices() {
  if (const std::string why = emptyDevices(); !why.empty()) {
    errno = 0;
    childFails(why.c_str());
  }
}

// In the child: the standard streams, limits and privileges of the case,
// then the program.
[[noreturn]] void startProgram(const std::string& program, const Case& c, const Scratch& scratch, Feeds& feeds) {
  if (chdir(scratch.dir.c_str()) != 0) childFails("chdir");
  int in = -1;
  switch (c.inputFrom) {
    case Input::File:
    case Input::NamedPipe: in = open((scratch.run / "stdin").c_str(), O_RDONLY); break;
    case Input::Pipe:
      close(feeds.inputPipe[1]);
      in = feeds.inputPipe[0];
      break;
  }
  int out = -1;
  switch (c.output) {
    case Output::File: out = open((scratch.run / "stdout").c_str(), O_WRONLY | O_TRUNC); break;
    case Output::FullDevice: out = open("/dev/full", O_WRONLY); break;
    case Output::ReadOnly: out = open((scratch.run / "stdout").c_str(), O_RDONLY); break;
    case Output::PipeWithoutReader:
      close(feeds.outputPipe[0]);  // the reader is gone before the first line
      out = feeds.outputPipe[1];
      break;
    case Output::Closed: out = open("/dev/null", O_WRONLY); break;
  }
  const int err = open((scratch.run / "stderr").c_str(), O_WRONLY | O_TRUNC);
  if (in < 0 || out < 0 || err < 0) childFails("standard streams");
  if (dup2(in, STDIN_FILENO) < 0 || dup2(out, STDOUT_FILENO) < 0 || dup2(err, STDERR_FILENO) < 0) {
    childFails("dup2");
  }
  for (int fd : {in, out, err}) {
    if (fd > STDERR_FILENO) close(fd);
  }
  if (c.emptyDevices) emptyTheDevices();
  if (c.output == Output::Closed) close(STDOUT_FILENO);
  if (c.closeInput) close(STDIN_FILENO);
  if (c.closeErrors) close(STDERR_FILENO);
  if (c.unprivileged && geteuid() == 0 && !dropPrivileges()) childFails("setuid");
  // A pipe's vanished reader must be met by the program itself.
  signal(SIGPIPE, SIG_DFL);
  if (c.fileSizeLimit > 0) {
    const rlimit limit{c.fileSizeLimit, c.fileSizeLimit};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) childFails("RLIMIT_FSIZE");
  }
  // The leak check at exit needs file handles of its own.
  setenv("ASAN_OPTIONS", c.openFileLimit > 0 ? "exitcode=86:detect_leaks=0" : "exitcode=86", 1);
  setenv("UBSAN_OPTIONS", "halt_on_error=1:exitcode=87", 1);
  execl(program.c_str(), "vexlan", static_cast<char*>(nullptr));
  childFails("exec");
}

// Standard input through a pipe: with a file limit to lower, only once the
// program waits for its first answer.  Empty when all went well.
std::string feedInput(const Case& c, const Scratch& scratch, pid_t child, Feeds& feeds) {
  close(feeds.inputPipe[0]);
  if (c.openFileLimit > 0) {
    // The menu on standard output: the program has started and waits.
    for (int waited = 0; fs::file_size(scratch.run / "stdout") == 0 && waited < 20000; ++waited) usleep(1000);
    const rlimit limit{c.openFileLimit, c.openFileLimit};
    if (prlimit(child, RLIMIT_NOFILE, &limit, nullptr) != 0) {
      return std::string("cannot lower the program's file limit: ") + std::strerror(errno);
    }
  }
  if (write(feeds.inputPipe[1], c.input.data(), c.input.size()) != static_cast<ssize_t>(c.input.size())) {
    std::printf("  input not written in full\n");
  }
  close(feeds.inputPipe[1]);
  return "";
}

// The end of the run, or a kill once the time limit has passed.
struct Ending {
  int status = 0;
  bool timedOut = false;
};

Ending waitForEnd(pid_t child) {
  Ending ending;
  for (int waited = 0;; ++waited) {
    const pid_t done = waitpid(child, &ending.status, WNOHANG);
    if (done == child) return ending;
    if (waited >= kTimeLimitSeconds * 100) break;
    usleep(10000);
  }
  kill(child, SIGKILL);
  waitpid(child, &ending.status, 0);
  ending.timedOut = true;
  return ending;
}

// Checking and reporting ---------------------------------------------------------

std::vector<std::string> check(const Case& c, const Scratch& scratch, const Ending& ending,
                               const std::string& errors) {
  std::vector<std::string> failures;
  const std::string output = readWhole(scratch.run / "stdout");
  const int status = ending.status;
  if (ending.timedOut) {
    failures.push_back("no end within " + std::to_string(kTimeLimitSeconds) + " s (a hang); killed");
  } else if (WIFSIGNALED(status)) {
    failures.push_back("ended by signal " + std::to_string(WTERMSIG(status)));
  } else if (WEXITSTATUS(status) != c.status) {
    failures.push_back("exit status " + std::to_string(WEXITSTATUS(status)) + ", expected " +
                       std::to_string(c.status));
  }
  if (!c.closeErrors && errors != c.errors) failures.push_back("standard error differs");
  if (c.closeErrors && !errors.empty()) failures.push_back("a closed standard error was written");
  if (c.output == Output::File && c.fileSizeLimit == 0 &&
      (output.size() < 2 || output.compare(output.size() - 2, 2, "\r\n") != 0)) {
    failures.push_back("standard output does not end in CR LF");
  }
  if (c.output == Output::ReadOnly && !output.empty()) failures.push_back("read-only standard output was written");
  // Permissions first, so that root's view below sees every file.
  for (const auto& entry : fs::recursive_directory_iterator(scratch.dir)) chmod(entry.path().c_str(), 0755);
  for (const auto& [path, contents] : scratch.before) {
    if (!fs::exists(path) || readWhole(path) != contents) failures.push_back("file changed: " + path.string());
  }
  for (const std::string& name : c.absent) {
    if (fs::exists(scratch.dir / name)) failures.push_back("created although the open failed: " + name);
  }
  return failures;
}

int report(const Case& c, const Scratch& scratch, const std::vector<std::string>& failures,
           const std::string& errors) {
  if (failures.empty()) {
    std::printf("PASS %s\n", c.name.c_str());
    fs::remove_all(scratch.dir);
    return 0;
  }
  std::printf("FAIL %s (scratch kept in %s)\n", c.name.c_str(), scratch.dir.c_str());
  for (const std::string& failure : failures) std::printf("  %s\n", failure.c_str());
  std::printf("  stderr: ");
  for (char ch : errors) {
    if (ch == '\r') std::printf("\\r");
    else if (ch == '\n') std::printf("\\n");
    else std::putchar(ch);
  }
  std::printf("\n");
  return 1;
}

int runCase(const std::string& program, const Case& c) {
  std::printf("case %s: %s\n", c.name.c_str(), c.purpose.c_str());
  if (const std::string reason = skipReason(c); !reason.empty()) {
    std::printf("SKIP %s: %s\n", c.name.c_str(), reason.c_str());
    return kSkipped;
  }
  if (c.unprivileged && geteuid() == 0) std::printf("  run as uid/gid %u, so that permission checks apply\n", kNobody);

  const Surroundings around = surroundings();
  Scratch scratch;
  if (!prepareScratch(c, scratch)) {
    std::printf("FAIL %s: no scratch directory: %s\n", c.name.c_str(), std::strerror(errno));
    return 1;
  }
  Feeds feeds;
  if ((c.output == Output::PipeWithoutReader && pipe(feeds.outputPipe) != 0) ||
      (c.inputFrom == Input::Pipe && pipe(feeds.inputPipe) != 0)) {
    std::printf("FAIL %s: no pipe\n", c.name.c_str());
    return 1;
  }
  // The writers first: one already waiting is the common way a pipe is fed.
  if (c.namedPipe && c.writerDelayMs >= 0) {
    feeds.writers.push_back(startPipeWriter(scratch.dir / kPipeName, c.piped, c.writerDelayMs));
  }
  if (c.inputFrom == Input::NamedPipe) feeds.writers.push_back(startPipeWriter(scratch.run / "stdin", c.input, 0));
  const ReachableProgram reachable(program, c.unprivileged && geteuid() == 0);
  const pid_t child = fork();
  if (child == 0) startProgram(reachable.path(), c, scratch, feeds);
  for (int fd : feeds.outputPipe) {
    if (fd >= 0) close(fd);
  }
  if (c.inputFrom == Input::Pipe) {
    if (const std::string reason = feedInput(c, scratch, child, feeds); !reason.empty()) {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
      std::printf("SKIP %s: %s\n", c.name.c_str(), reason.c_str());
      fs::remove_all(scratch.dir);
      return kSkipped;
    }
  }
  const Ending ending = waitForEnd(child);
  for (pid_t writer : feeds.writers) {
    kill(writer, SIGKILL);
    waitpid(writer, nullptr, 0);
  }

  const std::string errors = readWhole(scratch.run / "stderr");
  std::vector<std::string> failures = check(c, scratch, ending, errors);
  for (std::string& failure : surroundingsChanged(c, around)) failures.push_back(std::move(failure));
  return report(c, scratch, failures, errors);
}

}  // namespace
}  // namespace faults

int main(int argc, char** argv) {
  using namespace faults;
  if (argc != 3) {
    std::fprintf(stderr, "usage: vexlan_fault_injection PROGRAM (CASE | --all | --list)\n");
    return 2;
  }
  // A program that ends before it has read its piped input must not end
  // the runner.
  signal(SIGPIPE, SIG_IGN);
  const std::string program = fs::absolute(argv[1]).string();
  const std::string_view which = argv[2];
  int worst = 0;
  bool found = false;
  for (const Case& c : cases()) {
    if (which == "--list") {
      std::printf("%s\n", c.name.c_str());
      found = true;
      continue;
    }
    if (which != "--all" && which != c.name) continue;
    found = true;
    std::fflush(stdout);
    const int result = runCase(program, c);
    std::fflush(stdout);
    if (result == 1 || (result == kSkipped && worst == 0)) worst = result;
  }
  if (!found) {
    std::fprintf(stderr, "no case named %.*s\n", static_cast<int>(which.size()), which.data());
    return 2;
  }
  return worst;
}
