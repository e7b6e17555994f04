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
// when started as root, since root passes every permission check.
#include <fcntl.h>
#include <grp.h>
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
#include <functional>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The unprivileged user and group the permission cases run as.
constexpr uid_t kNobody = 65534;
// The exit status CTest reads as "skipped".
constexpr int kSkipped = 77;
// Descriptors a process has before it opens anything: the three standard
// streams.  A limit of this many leaves no handle for the data file.
constexpr rlim_t kStandardStreamsOnly = 3;

enum class Output { File, FullDevice, PipeWithoutReader, ReadOnly, Closed };

struct Case {
  std::string name;
  std::string purpose;
  Output output = Output::File;
  bool closeInput = false;
  bool closeErrors = false;
  bool unprivileged = false;
  // Applied once the program waits for its first answer: the dynamic
  // loader needs file handles of its own before that.  0: unchanged.
  rlim_t openFileLimit = 0;
  rlim_t fileSizeLimit = 0;  // 0: unchanged
  std::string input;
  std::function<void(const fs::path&)> prepare = [](const fs::path&) {};
  int status = 0;
  std::string errors;                 // exactly, when stderr is a file
  std::vector<std::string> absent;    // names that must not exist afterwards
};

Case named(std::string name, std::string purpose) {
  Case c;
  c.name = std::move(name);
  c.purpose = std::move(purpose);
  return c;
}

std::string stopMessage(std::string_view head, std::string_view message) {
  return "\r\nrun-time error " + std::string(head) + ")\r\n- " + std::string(message) + "\r\n";
}

// 400 rows of varied values: enough for the 300-row window at 1000 Hz.
std::string recording() {
  std::string text;
  for (int k = 1; k <= 400; ++k) {
    text += std::to_string(k % 7) + "." + std::to_string(k % 10) + " " + std::to_string((k * 3) % 5) + "\n";
  }
  return text;
}

// Menu, 1000 Hz, both eyes from `name` at row 1, then exit.
std::string calculation(std::string_view name) {
  return "1\n1000\n" + std::string(name) + "\n1\n1\n1\n3\n";
}
// Menu, 1000 Hz, and `name` as the OD file: the open is what matters.
std::string openOnly(std::string_view name) { return "1\n1000\n" + std::string(name) + "\n1\n"; }

void writeFile(const fs::path& path, const std::string& bytes, mode_t mode) {
  std::ofstream(path, std::ios::binary) << bytes;
  chmod(path.c_str(), mode);
}

std::vector<Case> cases() {
  const auto withRecording = [](mode_t mode) {
    return [mode](const fs::path& dir) { writeFile(dir / "a.dat", recording(), mode); };
  };
  std::vector<Case> all;
  {
    Case c = named("full_device", "standard output on a full device");
    c.output = Output::FullDevice;
    c.input = calculation("a.dat");
    c.prepare = withRecording(0644);
    c.status = 1;
    c.errors = stopMessage("F6422: WRITE(CON", "no space left on device");
    all.push_back(c);
  }
  {
    Case c = named("file_size_limit", "standard output a file that may not grow past 100 bytes");
    c.fileSizeLimit = 100;
    c.input = "3\n";
    c.status = 1;
    c.errors = stopMessage("F6422: WRITE(CON", "no space left on device");
    all.push_back(c);
  }
  {
    Case c = named("reader_gone", "standard output a pipe whose reader has gone: the run goes on to its end");
    c.output = Output::PipeWithoutReader;
    c.input = calculation("a.dat");
    c.prepare = withRecording(0644);
    c.status = 0;
    all.push_back(c);
  }
  {
    Case c = named("reader_gone_then_end_of_input", "the same, and the program still reads on to the end of input");
    c.output = Output::PipeWithoutReader;
    c.input = "1\n";
    c.status = 1;
    c.errors = stopMessage("F6501: READ(CON", "end of file encountered");
    all.push_back(c);
  }
  {
    Case c = named("output_read_only", "standard output open for reading only");
    c.output = Output::ReadOnly;
    c.input = "3\n";
    c.status = 1;
    c.errors = stopMessage("F6421: WRITE(CON", "file read-only or locked against writing");
    all.push_back(c);
  }
  {
    Case c = named("output_closed", "standard output closed altogether");
    c.output = Output::Closed;
    c.input = calculation("a.dat");
    c.prepare = withRecording(0644);
    c.status = 1;
    c.errors = stopMessage("F6421: WRITE(CON", "file read-only or locked against writing");
    all.push_back(c);
  }
  {
    Case c = named("input_closed", "standard input closed: the keyboard cannot be read");
    c.closeInput = true;
    c.status = 1;
    c.errors = stopMessage("F6500: READ(CON", "file not open for reading or file locked");
    all.push_back(c);
  }
  {
    Case c = named("errors_closed", "standard error closed: the stop still ends the run with its status");
    c.closeErrors = true;
    c.input = openOnly("missing.dat");
    c.status = 1;
    all.push_back(c);
  }
  {
    Case c = named("too_many_open_files", "no file handle left when the data file is opened");
    c.openFileLimit = kStandardStreamsOnly;
    c.input = openOnly("a.dat");
    c.prepare = withRecording(0644);
    c.status = 1;
    c.errors = stopMessage("F6417: OPEN(a.dat", "too many open files");
    all.push_back(c);
  }
  {
    Case c = named("too_many_open_files_new_name", "no file handle left, for a name without a file: nothing is created");
    c.openFileLimit = kStandardStreamsOnly;
    c.input = openOnly("new.dat");
    c.status = 1;
    c.errors = stopMessage("F6417: OPEN(new.dat", "too many open files");
    c.absent = {"new.dat"};
    all.push_back(c);
  }
  {
    Case c = named("missing_directory", "a data file in a directory that does not exist");
    c.input = openOnly("nodir/x.dat");
    c.status = 1;
    c.errors = stopMessage("F6416: OPEN(nodir/x.dat", "file not found");
    c.absent = {"nodir"};
    all.push_back(c);
  }
  {
    Case c = named("directory_as_name", "a directory given as the data file");
    c.input = openOnly("sub");
    c.prepare = [](const fs::path& dir) { fs::create_directory(dir / "sub"); };
    c.status = 1;
    c.errors = stopMessage("F6414: OPEN(sub", "access not allowed");
    all.push_back(c);
  }
  {
    Case c = named("unreadable_file", "a data file nobody may read or write");
    c.unprivileged = true;
    c.input = openOnly("a.dat");
    c.prepare = withRecording(0000);
    c.status = 1;
    c.errors = stopMessage("F6414: OPEN(a.dat", "access not allowed");
    all.push_back(c);
  }
  {
    Case c = named("directory_not_writable", "a missing data file in a directory where nothing may be created");
    c.unprivileged = true;
    c.input = openOnly("ro/x.dat");
    c.prepare = [](const fs::path& dir) {
      fs::create_directory(dir / "ro");
      chmod((dir / "ro").c_str(), 0555);
    };
    c.status = 1;
    c.errors = stopMessage("F6414: OPEN(ro/x.dat", "access not allowed");
    c.absent = {"ro/x.dat"};
    all.push_back(c);
  }
  {
    Case c = named("read_only_file", "a read-only data file is opened for reading only and read normally");
    c.unprivileged = true;
    c.input = calculation("a.dat");
    c.prepare = withRecording(0444);
    c.status = 0;
    all.push_back(c);
  }
  {
    Case c = named("write_only_file", "a data file that opens for writing only cannot be read");
    c.unprivileged = true;
    c.input = openOnly("a.dat");
    c.prepare = withRecording(0222);
    c.status = 1;
    c.errors = stopMessage("F6500: READ(a.dat", "file not open for reading or file locked");
    all.push_back(c);
  }
  {
    Case c = named("read_fails", "a data file whose read fails with EIO (/proc/self/mem at offset 0)");
    c.input = openOnly("/proc/self/mem");
    c.status = 1;
    c.errors = stopMessage("F6500: READ(/proc/self/mem", "file not open for reading or file locked");
    all.push_back(c);
  }
  return all;
}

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

int runCase(const std::string& program, const Case& c) {
  std::printf("case %s: %s\n", c.name.c_str(), c.purpose.c_str());
  if (c.unprivileged) {
    const std::string reason = unprivilegedUnavailable();
    if (!reason.empty()) {
      std::printf("SKIP %s: %s; the permission checks it needs would all pass\n", c.name.c_str(), reason.c_str());
      return kSkipped;
    }
    if (geteuid() == 0) std::printf("  run as uid/gid %u, so that permission checks apply\n", kNobody);
  }

  char pattern[] = "/tmp/vexlan-faults-XXXXXX";
  if (mkdtemp(pattern) == nullptr) {
    std::printf("FAIL %s: no scratch directory\n", c.name.c_str());
    return 1;
  }
  const fs::path dir = pattern;
  const fs::path runDir = dir / ".run";  // streams of the run, outside the data files' view
  fs::create_directory(runDir);
  chmod(dir.c_str(), 0777);
  chmod(runDir.c_str(), 0777);
  c.prepare(dir);
  writeFile(runDir / "stdin", c.input, 0644);
  writeFile(runDir / "stdout", "", 0666);
  writeFile(runDir / "stderr", "", 0666);
  const auto before = regularFiles(dir);

  int pipeEnds[2] = {-1, -1};
  int inputPipe[2] = {-1, -1};
  if ((c.output == Output::PipeWithoutReader && pipe(pipeEnds) != 0) ||
      (c.openFileLimit > 0 && pipe(inputPipe) != 0)) {
    std::printf("FAIL %s: no pipe\n", c.name.c_str());
    return 1;
  }
  const pid_t child = fork();
  if (child == 0) {
    if (chdir(dir.c_str()) != 0) childFails("chdir");
    int in = open((runDir / "stdin").c_str(), O_RDONLY);
    if (inputPipe[0] >= 0) {
      close(in);
      close(inputPipe[1]);
      in = inputPipe[0];
    }
    int out = -1;
    switch (c.output) {
      case Output::File: out = open((runDir / "stdout").c_str(), O_WRONLY | O_TRUNC); break;
      case Output::FullDevice: out = open("/dev/full", O_WRONLY); break;
      case Output::ReadOnly: out = open((runDir / "stdout").c_str(), O_RDONLY); break;
      case Output::PipeWithoutReader:
        close(pipeEnds[0]);  // the reader is gone before the first line
        out = pipeEnds[1];
        break;
      case Output::Closed: out = open("/dev/null", O_WRONLY); break;
    }
    const int err = open((runDir / "stderr").c_str(), O_WRONLY | O_TRUNC);
    if (in < 0 || out < 0 || err < 0) childFails("standard streams");
    if (dup2(in, STDIN_FILENO) < 0 || dup2(out, STDOUT_FILENO) < 0 || dup2(err, STDERR_FILENO) < 0) {
      childFails("dup2");
    }
    for (int fd : {in, out, err}) {
      if (fd > STDERR_FILENO) close(fd);
    }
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
  if (pipeEnds[0] >= 0) {
    close(pipeEnds[0]);
    close(pipeEnds[1]);
  }
  if (inputPipe[0] >= 0) {
    close(inputPipe[0]);
    // The menu on standard output: the program has started and waits.
    for (int waited = 0; fs::file_size(runDir / "stdout") == 0 && waited < 20000; ++waited) usleep(1000);
    const rlimit limit{c.openFileLimit, c.openFileLimit};
    if (prlimit(child, RLIMIT_NOFILE, &limit, nullptr) != 0) {
      kill(child, SIGKILL);
      waitpid(child, nullptr, 0);
      std::printf("SKIP %s: cannot lower the program's file limit: %s\n", c.name.c_str(), std::strerror(errno));
      fs::remove_all(dir);
      return kSkipped;
    }
    if (write(inputPipe[1], c.input.data(), c.input.size()) != static_cast<ssize_t>(c.input.size())) {
      std::printf("FAIL %s: input not written\n", c.name.c_str());
    }
    close(inputPipe[1]);
  }
  int status = 0;
  waitpid(child, &status, 0);

  std::vector<std::string> failures;
  const std::string errors = readWhole(runDir / "stderr");
  const std::string output = readWhole(runDir / "stdout");
  if (WIFSIGNALED(status)) {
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
  for (const auto& entry : fs::recursive_directory_iterator(dir)) chmod(entry.path().c_str(), 0755);
  for (const auto& [path, contents] : before) {
    if (!fs::exists(path) || readWhole(path) != contents) failures.push_back("file changed: " + path.string());
  }
  for (const std::string& name : c.absent) {
    if (fs::exists(dir / name)) failures.push_back("created although the open failed: " + name);
  }

  if (failures.empty()) {
    std::printf("PASS %s\n", c.name.c_str());
    fs::remove_all(dir);
    return 0;
  }
  std::printf("FAIL %s (scratch kept in %s)\n", c.name.c_str(), dir.c_str());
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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: vexlan_fault_injection PROGRAM (CASE | --all | --list)\n");
    return 2;
  }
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
