// The core's small helpers, each on a table of cases: writing a whole
// buffer (pipes full and non-blocking, devices that refuse).
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <string_view>
#include <thread>

#include "support/support.h"

namespace vexlan {
namespace {

// A pipe whose reader takes `piece` bytes at a time, pausing between reads.
struct SlowPipe {
  int fds[2] = {-1, -1};
  std::string received;
  std::thread reader;

  explicit SlowPipe(bool nonBlocking, std::size_t piece = 4096) {
    EXPECT_EQ(::pipe(fds), 0);
    if (nonBlocking) ::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK);
    reader = std::thread([this, piece] {
      std::string buffer(piece, '\0');
      for (ssize_t got; (got = ::read(fds[0], buffer.data(), piece)) != 0;) {
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) break;
        received.append(buffer, 0, static_cast<std::size_t>(got));
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    });
  }
  // Closes the writing end and waits for the reader to take everything.
  std::string finish() {
    ::close(fds[1]);
    reader.join();
    ::close(fds[0]);
    return received;
  }
};

std::string pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + i % 26);
  return bytes;
}

TEST(WriteAll, EveryByteThroughPipesFullOrNot) {
  struct Case {
    const char* name;
    bool nonBlocking;
    std::size_t size;
  };
  const Case cases[] = {
      {"a few bytes", false, 4},
      {"a blocking pipe, many times its buffer", false, 1 << 20},
      {"a non-blocking pipe read slowly: waits whenever it is full", true, 1 << 20},
      {"nothing at all", true, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SlowPipe pipe(c.nonBlocking);
    const std::string bytes = pattern(c.size);
    EXPECT_TRUE(writeAll(pipe.fds[1], bytes));
    EXPECT_EQ(pipe.finish(), bytes);
  }
}

TEST(WriteAll, RefusalsSayWhy) {
  struct Case {
    const char* name;
    const char* path;
    int flags;
    int error;
  };
  const Case cases[] = {
      {"a device that is full", "/dev/full", O_WRONLY, ENOSPC},
      {"a descriptor open for reading only", "/dev/null", O_RDONLY, EBADF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int fd = ::open(c.path, c.flags | O_CLOEXEC);
    if (fd < 0) GTEST_SKIP() << c.path << " cannot be opened here";
    errno = 0;
    EXPECT_FALSE(writeAll(fd, "1 2\n"));
    EXPECT_EQ(errno, c.error);
    ::close(fd);
  }
}

// Giving up on a full pipe leaves what it took written and says EAGAIN.
TEST(WriteAll, GivesUpOnAFullPipeWhenAsked) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK);
  const int capacity = ::fcntl(fds[1], F_GETPIPE_SZ);
  errno = 0;
  EXPECT_FALSE(writeAll(fds[1], pattern(static_cast<std::size_t>(capacity) * 2), WhenFull::GiveUp));
  EXPECT_TRUE(errno == EAGAIN || errno == EWOULDBLOCK);
  ::close(fds[1]);
  std::string taken(static_cast<std::size_t>(capacity) * 2, '\0');
  std::size_t total = 0;
  for (ssize_t got; (got = ::read(fds[0], taken.data() + total, taken.size() - total)) > 0;)
    total += static_cast<std::size_t>(got);
  ::close(fds[0]);
  EXPECT_EQ(total, static_cast<std::size_t>(capacity));
  EXPECT_EQ(taken.substr(0, total), pattern(total));
}

}  // namespace
}  // namespace vexlan
