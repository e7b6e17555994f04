// Runs the program on a pseudo-terminal and types an end-to-end case's input
// one line at a time, each only once the program waits in its keyboard read.
//
//   vexlan_pty_runner build/vexlan tests/e2e/cases/help_pages_2
//     -> exit 0 when, at every read, the output so far ends with CR LF and
//        is the start of the case's expected stdout, and the whole output
//        and exit status match the case
//
// With both standard streams on one terminal the line state is shared: the
// pending line is ended before the program waits, and the first line after
// the answer needs no break of its own.  The byte stream is then the same as
// with redirected streams, only the CR LF moves before the wait, so the
// case's stdout serves as the expected output here too.  The terminal's echo
// and its output processing (LF to CR LF) are switched off, so that only the
// program's own bytes arrive, unchanged.
//
//   vexlan_pty_runner --pipes build/vexlan tests/e2e/cases/freq_invalid_real
//     -> the same case with standard input a pipe and standard output and
//        error one shared pipe: at every read the output so far is what the
//        terminal showed at that read, less the line break the shared
//        state wrote before the wait; every message on standard error comes
//        after the records written before it; the whole output is the
//        case's stdout with its stderr before the last line break.  The
//        terminal pass that gives the output at each read may end in a
//        stop: what it shows after its last read is not checked.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// How long the program may take to reach its next read or its end.
constexpr auto kStepTimeout = std::chrono::seconds(20);
// Poll interval while waiting for output or for the read.
constexpr int kPollMilliseconds = 10;

std::string readWholeFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The input lines of the case, each with its LF; a last line without one
// gets it, since a terminal line is always ended by ENTER.
std::vector<std::string> typedLines(const std::string& input) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < input.size()) {
    std::size_t end = input.find('\n', start);
    if (end == std::string::npos) end = input.size();
    lines.push_back(input.substr(start, end - start) + "\n");
    start = end + 1;
  }
  return lines;
}

// Text with CR, LF and other control bytes spelled out, for messages.
std::string visible(const std::string& bytes) {
  std::string out;
  for (unsigned char c : bytes) {
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n\n";
    } else if (c < 32 || c > 126) {
      char code[8];
      std::snprintf(code, sizeof code, "\\x%02x", c);
      out += code;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

// True while the process sits in read() on its standard input.
bool waitsInKeyboardRead(pid_t child) {
  std::ifstream syscall("/proc/" + std::to_string(child) + "/syscall");
  std::string number, firstArgument;
  syscall >> number >> firstArgument;
  return number == "0" && firstArgument == "0x0";
}

// Read system calls the process has completed so far.
long completedReads(pid_t child) {
  std::ifstream io("/proc/" + std::to_string(child) + "/io");
  std::string key;
  long value = 0;
  while (io >> key >> value) {
    if (key == "syscr:") return value;
  }
  return -1;
}

// Moves what the program has written so far into `output`; false once the
// terminal is closed (the program has ended).
bool drainOutput(int master, std::string& output, int timeoutMilliseconds) {
  pollfd descriptor{master, POLLIN, 0};
  while (poll(&descriptor, 1, timeoutMilliseconds) > 0) {
    char chunk[4096];
    const ssize_t count = read(master, chunk, sizeof chunk);
    if (count <= 0) return false;
    output.append(chunk, static_cast<std::size_t>(count));
    timeoutMilliseconds = 0;
  }
  return true;
}

struct Failure {
  std::string what;
};

class TerminalRun {
 public:
  TerminalRun(const std::string& program, const fs::path& workDirectory) {
    child_ = forkpty(&master_, nullptr, nullptr, nullptr);
    if (child_ < 0) throw Failure{"forkpty failed"};
    if (child_ == 0) {
      termios mode{};
      tcgetattr(STDIN_FILENO, &mode);
      mode.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL);
      mode.c_oflag &= ~static_cast<tcflag_t>(OPOST);
      tcsetattr(STDIN_FILENO, TCSANOW, &mode);
      if (chdir(workDirectory.c_str()) != 0) _exit(126);
      execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~TerminalRun() {
    if (master_ >= 0) close(master_);
    if (child_ > 0 && !reaped_) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
  }
  TerminalRun(const TerminalRun&) = delete;
  TerminalRun& operator=(const TerminalRun&) = delete;

  // Collects output until the program blocks in a keyboard read.
  void awaitRead() {
    const auto deadline = Clock::now() + kStepTimeout;
    for (;;) {
      if (!drainOutput(master_, output_, kPollMilliseconds)) {
        throw Failure{"the program ended while input was still to be typed"};
      }
      if (waitsInKeyboardRead(child_)) {
        // Everything written before the read is in the terminal by now.
        drainOutput(master_, output_, 0);
        return;
      }
      if (Clock::now() > deadline) throw Failure{"the program never waited for input"};
    }
  }

  void type(const std::string& line) {
    const long readsBeforeTyping = completedReads(child_);
    if (write(master_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
      throw Failure{"typing failed"};
    }
    // The read that takes the line must have ended before the next check
    // looks for a waiting read.
    const auto deadline = Clock::now() + kStepTimeout;
    while (completedReads(child_) <= readsBeforeTyping && Clock::now() < deadline) {
      drainOutput(master_, output_, 1);
    }
  }

  // Collects the rest of the output and the exit status.
  int finish() {
    const auto deadline = Clock::now() + kStepTimeout;
    while (drainOutput(master_, output_, kPollMilliseconds)) {
      int status = 0;
      if (waitpid(child_, &status, WNOHANG) == child_) {
        reaped_ = true;
        drainOutput(master_, output_, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      }
      if (Clock::now() > deadline) throw Failure{"the program did not end"};
    }
    int status = 0;
    waitpid(child_, &status, 0);
    reaped_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  const std::string& output() const { return output_; }

 private:
  int master_ = -1;
  pid_t child_ = -1;
  bool reaped_ = false;
  std::string output_;
};

// A fresh working directory holding the case's files.
fs::path makeWorkDirectory(const fs::path& caseDirectory) {
  char workTemplate[] = "/tmp/vexlan-pty.XXXXXX";
  if (mkdtemp(workTemplate) == nullptr) throw Failure{"no working directory"};
  const fs::path work = workTemplate;
  if (fs::is_directory(caseDirectory / "files")) {
    fs::copy(caseDirectory / "files", work, fs::copy_options::recursive);
  }
  return work;
}

// The program with standard input a pipe, and standard output and error one
// shared pipe.
class PipeRun {
 public:
  PipeRun(const std::string& program, const fs::path& workDirectory) {
    int input[2], output[2];
    if (pipe(input) != 0 || pipe(output) != 0) throw Failure{"pipe failed"};
    child_ = fork();
    if (child_ < 0) throw Failure{"fork failed"};
    if (child_ == 0) {
      dup2(input[0], STDIN_FILENO);
      dup2(output[1], STDOUT_FILENO);
      dup2(output[1], STDERR_FILENO);
      close(input[0]), close(input[1]), close(output[0]), close(output[1]);
      if (chdir(workDirectory.c_str()) != 0) _exit(126);
      execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(input[0]);
    close(output[1]);
    input_ = input[1];
    output_ = output[0];
  }
  ~PipeRun() {
    if (input_ >= 0) close(input_);
    if (output_ >= 0) close(output_);
    if (child_ > 0 && !reaped_) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
  }
  PipeRun(const PipeRun&) = delete;
  PipeRun& operator=(const PipeRun&) = delete;

  // Collects output until the program blocks in a keyboard read; false when
  // it ends first.
  bool awaitRead() {
    const auto deadline = Clock::now() + kStepTimeout;
    for (;;) {
      if (!drainOutput(output_, text_, kPollMilliseconds)) return false;
      if (waitsInKeyboardRead(child_)) {
        drainOutput(output_, text_, 0);
        return true;
      }
      int status = 0;
      if (waitpid(child_, &status, WNOHANG) == child_) {
        reaped_ = true;
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return false;
      }
      if (Clock::now() > deadline) throw Failure{"the program never waited for input"};
    }
  }

  void type(const std::string& line) {
    const long readsBeforeTyping = completedReads(child_);
    if (write(input_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
      throw Failure{"typing failed"};
    }
    const auto deadline = Clock::now() + kStepTimeout;
    while (completedReads(child_) <= readsBeforeTyping && Clock::now() < deadline) {
      drainOutput(output_, text_, 1);
    }
  }

  // Ends the input, collects the rest of the output and the exit status.
  int finish() {
    close(input_);
    input_ = -1;
    const auto deadline = Clock::now() + kStepTimeout;
    while (drainOutput(output_, text_, kPollMilliseconds)) {
      if (Clock::now() > deadline) throw Failure{"the program did not end"};
    }
    if (!reaped_) {
      int status = 0;
      waitpid(child_, &status, 0);
      reaped_ = true;
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return status_;
  }

  const std::string& output() const { return text_; }

 private:
  int input_ = -1;
  int output_ = -1;
  pid_t child_ = -1;
  bool reaped_ = false;
  int status_ = -1;
  std::string text_;
};

// The output the terminal shows at each keyboard read, for as many reads as
// the program makes before it ends.  Each must be the start of the case's
// stdout and end with the break written before the wait; an empty string
// in `wrong` names the read where that fails.
std::vector<std::string> outputsAtTerminalReads(const std::string& program,
                                                const fs::path& caseDirectory,
                                                const std::vector<std::string>& lines,
                                                const std::string& expectedStdout,
                                                std::string& wrong) {
  const fs::path work = makeWorkDirectory(caseDirectory);
  std::vector<std::string> outputs;
  try {
    TerminalRun run(program, work);
    for (const std::string& line : lines) {
      run.awaitRead();
      const std::string& shown = run.output();
      if (shown.size() < 2 || shown.compare(shown.size() - 2, 2, "\r\n") != 0 ||
          expectedStdout.compare(0, shown.size(), shown) != 0) {
        wrong = "on the terminal, the output before read " + std::to_string(outputs.size() + 1) +
                " is not the expected screen up to an ended line";
        break;
      }
      outputs.push_back(shown);
      run.type(line);
    }
  } catch (const Failure&) {
    // The program ended before all lines were typed (a stop): the reads
    // made so far are the ones to compare.
  }
  fs::remove_all(work);
  return outputs;
}

int runCaseOnPipes(const std::string& program, const fs::path& caseDirectory) {
  const std::string name = caseDirectory.filename().string();
  const std::string expectedStdout = readWholeFile(caseDirectory / "stdout");
  const std::string expectedStderr = readWholeFile(caseDirectory / "stderr");
  const int expectedStatus = std::atoi(readWholeFile(caseDirectory / "status").c_str());
  const std::vector<std::string> lines = typedLines(readWholeFile(caseDirectory / "stdin"));
  // The message comes before the break that ends the last line.
  std::string expected = expectedStdout;
  if (!expectedStderr.empty() && expected.size() >= 2) {
    expected.insert(expected.size() - 2, expectedStderr);
  } else if (!expectedStderr.empty()) {
    expected = expectedStderr;
  }

  int failures = 0;
  auto report = [&](const std::string& what, const std::string& actual) {
    std::printf("FAIL [%s, pipes]: %s\n---- output so far ----\n%s\n---- end ----\n", name.c_str(),
                what.c_str(), visible(actual).c_str());
    ++failures;
  };
  fs::path work;
  try {
    std::string wrong;
    const std::vector<std::string> atReads =
        outputsAtTerminalReads(program, caseDirectory, lines, expectedStdout, wrong);
    if (!wrong.empty()) throw Failure{wrong};
    work = makeWorkDirectory(caseDirectory);
    PipeRun run(program, work);
    std::size_t answered = 0;
    for (const std::string& shown : atReads) {
      const std::string typed = visible(lines[answered]);
      if (!run.awaitRead()) {
        report("the program ended before read " + std::to_string(answered + 1), run.output());
        break;
      }
      std::string before = shown;
      if (before.size() >= 2 && before.compare(before.size() - 2, 2, "\r\n") == 0) {
        before.resize(before.size() - 2);
      }
      if (run.output() != before) {
        report("the output before read " + std::to_string(answered + 1) + " (" + typed +
                   ") is not every record written so far",
               run.output());
        break;
      }
      run.type(lines[answered]);
      ++answered;
    }
    if (failures == 0) {
      // The rest of the input, as far as the program still reads it: after
      // a stop its pipe is closed, and the lines left are not typed.
      try {
        for (std::size_t i = answered; i < lines.size(); ++i) run.type(lines[i]);
      } catch (const Failure&) {
      }
      const int status = run.finish();
      if (run.output() != expected) {
        report("the whole output differs from the case's stdout with its stderr", run.output());
      }
      if (status != expectedStatus) {
        std::printf("FAIL [%s, pipes]: exit status %d, expected %d\n", name.c_str(), status,
                    expectedStatus);
        ++failures;
      }
    }
  } catch (const Failure& failure) {
    std::printf("FAIL [%s, pipes]: %s\n", name.c_str(), failure.what.c_str());
    ++failures;
  }
  if (!work.empty()) fs::remove_all(work);
  if (failures == 0) std::printf("ok [%s, pipes]: %zu typed lines\n", name.c_str(), lines.size());
  return failures == 0 ? 0 : 1;
}

int runCase(const std::string& program, const fs::path& caseDirectory) {
  const std::string name = caseDirectory.filename().string();
  const std::string expected = readWholeFile(caseDirectory / "stdout");
  const int expectedStatus = std::atoi(readWholeFile(caseDirectory / "status").c_str());
  const std::vector<std::string> lines = typedLines(readWholeFile(caseDirectory / "stdin"));

  char workTemplate[] = "/tmp/vexlan-pty.XXXXXX";
  if (mkdtemp(workTemplate) == nullptr) {
    std::printf("FAIL [%s]: no working directory\n", name.c_str());
    return 1;
  }
  const fs::path work = workTemplate;
  if (fs::is_directory(caseDirectory / "files")) {
    fs::copy(caseDirectory / "files", work, fs::copy_options::recursive);
  }

  int failures = 0;
  auto report = [&](const std::string& what, const std::string& actual) {
    std::printf("FAIL [%s]: %s\n---- output so far ----\n%s\n---- end ----\n", name.c_str(),
                what.c_str(), visible(actual).c_str());
    ++failures;
  };
  try {
    TerminalRun run(program, work);
    std::size_t answered = 0;
    std::size_t afterLastRead = 0;
    // The answer's own ENTER ended the line: no CR LF may open the next one.
    auto checkNoBreakAfterRead = [&] {
      const std::string& output = run.output();
      if (answered > 0 && output.compare(afterLastRead, 2, "\r\n") == 0) {
        report("the output after read " + std::to_string(answered) + " starts with CR LF", output);
      }
    };
    for (const std::string& line : lines) {
      run.awaitRead();
      checkNoBreakAfterRead();
      if (failures > 0) break;
      const std::string& output = run.output();
      const std::string typed = visible(line);
      if (output.size() < 2 || output.compare(output.size() - 2, 2, "\r\n") != 0) {
        report("the line before read " + std::to_string(answered + 1) + " (" + typed +
                   ") is not ended while the program waits",
               output);
        break;
      }
      if (expected.compare(0, output.size(), output) != 0) {
        report("the output before read " + std::to_string(answered + 1) + " (" + typed +
                   ") departs from the expected screen",
               output);
        break;
      }
      afterLastRead = output.size();
      run.type(line);
      ++answered;
    }
    if (failures == 0) {
      const int status = run.finish();
      checkNoBreakAfterRead();
      if (run.output() != expected) report("the whole output differs from the case's stdout", run.output());
      if (status != expectedStatus) {
        std::printf("FAIL [%s]: exit status %d, expected %d\n", name.c_str(), status, expectedStatus);
        ++failures;
      }
    }
  } catch (const Failure& failure) {
    std::printf("FAIL [%s]: %s\n", name.c_str(), failure.what.c_str());
    ++failures;
  }
  fs::remove_all(work);
  if (failures == 0) std::printf("ok [%s]: %zu typed lines\n", name.c_str(), lines.size());
  return failures == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Typing into a program that has ended fails as a write, not as a signal.
  std::signal(SIGPIPE, SIG_IGN);
  const bool pipes = argc > 1 && std::string(argv[1]) == "--pipes";
  const int first = pipes ? 2 : 1;
  if (argc < first + 2) {
    std::fprintf(stderr, "usage: vexlan_pty_runner [--pipes] <vexlan binary> <case dir>...\n");
    return 2;
  }
  int result = 0;
  const std::string program = fs::absolute(argv[first]).string();
  for (int i = first + 1; i < argc; ++i) {
    result |= pipes ? runCaseOnPipes(program, argv[i]) : runCase(program, argv[i]);
  }
  return result;
}
