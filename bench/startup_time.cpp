// Times short commands the way a shell starts them: each one spawned,
// waited for and timed from spawn to exit, in interleaved rounds, with its
// standard output and error thrown away.
//
//   vexlan_startup_time 200 /bin/true -- ./vexlan-report --version
//     -> "/bin/true<TAB>0.84<TAB>0.71<TAB>1.90<TAB>1024"
//        "./vexlan-report --version<TAB>1.02<TAB>0.90<TAB>2.31<TAB>3712"
//   (one line per command: median, fastest and slowest milliseconds, then
//   the largest peak resident memory of its runs in KiB)
//
// A command that fails or is not found ends the measurement with status 1.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

extern char** environ;

namespace {

struct Command {
  std::vector<char*> argv;  // null-terminated
  std::string shown;
  std::vector<double> milliseconds;
  long peakKib = 0;
};

double now() {
  timespec t{};
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

// One run; false when it could not be started or did not exit with 0.
bool runOnce(Command& command, const posix_spawn_file_actions_t& quiet) {
  const double start = now();
  pid_t child = 0;
  if (posix_spawn(&child, command.argv[0], &quiet, nullptr, command.argv.data(), environ) != 0) return false;
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child) return false;
  command.milliseconds.push_back(now() - start);
  command.peakKib = std::max(command.peakKib, usage.ru_maxrss);  // KiB on Linux
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || std::atoi(argv[1]) < 1) {
    std::fprintf(stderr, "usage: %s RUNS COMMAND [ARGUMENT...] [-- COMMAND [ARGUMENT...]]...\n", argv[0]);
    return 2;
  }
  const int runs = std::atoi(argv[1]);
  std::vector<Command> commands(1);
  for (int k = 2; k < argc; ++k) {
    if (std::string_view(argv[k]) == "--") {
      commands.emplace_back();
      continue;
    }
    Command& command = commands.back();
    if (!command.shown.empty()) command.shown += ' ';
    command.shown += argv[k];
    command.argv.push_back(argv[k]);
  }
  for (Command& command : commands) {
    if (command.argv.empty()) {
      std::fprintf(stderr, "an empty command between two --\n");
      return 2;
    }
    command.argv.push_back(nullptr);
  }
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
  for (int round = 0; round < runs; ++round)
    for (Command& command : commands)
      if (!runOnce(command, quiet)) {
        std::fprintf(stderr, "failed or not found: %s\n", command.shown.c_str());
        return 1;
      }
  for (Command& command : commands) {
    std::vector<double>& times = command.milliseconds;
    std::sort(times.begin(), times.end());
    const std::size_t n = times.size();
    const double median = n % 2 == 1 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
    std::printf("%s\t%.2f\t%.2f\t%.2f\t%ld\n", command.shown.c_str(), median, times.front(), times.back(),
                command.peakKib);
  }
  return 0;
}
