// Runs a command and writes its peak resident memory in KiB to a file, for
// machines without GNU time.
//
//   vexlan_peak_rss rss.txt ./vexlan < session.txt   -> rss.txt holds "1664"
//
// Exits with the command's status.
#include <cstdio>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s OUTPUT COMMAND [ARGUMENT...]\n", argv[0]);
    return 2;
  }
  const pid_t child = fork();
  if (child < 0) {
    std::perror("fork");
    return 1;
  }
  if (child == 0) {
    execvp(argv[2], argv + 2);
    std::perror(argv[2]);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) < 0) {
    std::perror("wait4");
    return 1;
  }
  std::FILE* output = std::fopen(argv[1], "w");
  if (output == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  std::fprintf(output, "%ld\n", usage.ru_maxrss);  // KiB on Linux
  std::fclose(output);
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + WTERMSIG(status);
}
