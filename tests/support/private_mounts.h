// A mount namespace of the calling process's own, for a child about to
// start the program under test: what it mounts afterwards on the places
// named, it and its children alone see, and nothing reaches the machine's
// own mounts.
//
//   enterPrivateMounts({"/dev"})          -> "" (as root, or through a user namespace)
//   in a chroot whose / is no mount point -> "" when /dev is one (then made private alone)
//   enterPrivateMounts({"/tmp"}) there    -> "/ is not a mount point (a chroot?), nor is /tmp: ..."
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <initializer_list>
#include <string>

namespace vexlan::testing {

inline std::string failedCall(const std::string& what) { return what + ": " + std::strerror(errno); }

inline bool writeWhole(const char* path, const std::string& text) {
  const int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  close(fd);
  return written;
}

// Empty when it worked, else why not.  Changes the calling process: call
// it in a child.
inline std::string enterPrivateMounts(std::initializer_list<const char*> places) {
  if (geteuid() == 0) {
    if (unshare(CLONE_NEWNS) != 0) return failedCall("no mount namespace of its own (CAP_SYS_ADMIN?): unshare");
  } else {
    // Without root, a user namespace in which this user is itself.
    const std::string user = std::to_string(geteuid()), group = std::to_string(getegid());
    if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
      return failedCall("not root, and no user namespace for a mount namespace of its own: unshare");
    }
    if (!writeWhole("/proc/self/setgroups", "deny") || !writeWhole("/proc/self/uid_map", user + " " + user + " 1") ||
        !writeWhole("/proc/self/gid_map", group + " " + group + " 1")) {
      return failedCall("mapping the user into its namespace");
    }
  }
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0) return "";
  if (errno != EINVAL) return failedCall("making the mounts private");
  // A chroot's / is no mount point; a place that is one can be made
  // private alone, and a mount on it then stays here.
  for (const char* place : places) {
    if (mount(nullptr, place, nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      return std::string("/ is not a mount point (a chroot?), nor is ") + place +
             ": a mount there would reach the machine's own mounts";
    }
  }
  return "";
}

// What `trial` answers when run in a child, which then exits: a trial of
// what changes the process, such as enterPrivateMounts, leaves the caller
// as it was.
//
//   answerOfChild([] { return enterPrivateMounts({"/dev"}); })  -> "" or why not
template <typename Trial>
std::string answerOfChild(Trial trial) {
  int channel[2];
  if (pipe(channel) != 0) return failedCall("a pipe for the trial");
  const pid_t child = fork();
  if (child == 0) {
    close(channel[0]);
    const std::string answer = trial();
    _exit(write(channel[1], answer.data(), answer.size()) == static_cast<ssize_t>(answer.size()) ? 0 : 1);
  }
  close(channel[1]);
  std::string answer;
  char block[512];
  for (ssize_t count; (count = read(channel[0], block, sizeof block)) > 0;) {
    answer.append(block, static_cast<std::size_t>(count));
  }
  close(channel[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return "the trial did not end with its answer";
  return answer;
}

}  // namespace vexlan::testing
