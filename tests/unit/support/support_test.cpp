// The core's small helpers, each on a table of cases: writing a whole
// buffer (pipes full and non-blocking, devices that refuse), blanks and
// channel labels, and the exact arithmetic (its binary32 results on their
// stored bits).
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <bit>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>
#include <thread>

#include "int128_text.h"
#include "support/exact_arithmetic.h"
#include "support/support.h"

namespace vexlan {
namespace {

// A pipe whose reader takes `piece` bytes at a time, pausing between reads.
struct SlowPipe {
  int fds[2] = {-1, -1};
  // Only the reader thread appends here while it runs, so the text may be read safely once the
  // thread has been joined, as finish() does.
  std::string received;
  std::thread reader;

  // The thread captures `this`, so the object must stay where it is until finish() has joined it;
  // destroying a std::thread that is still joinable ends the program. Only the writing end is made
  // non-blocking, with its other flags kept, so the reader still waits for bytes.
  explicit SlowPipe(bool nonBlocking, std::size_t piece = 4096) {
    EXPECT_EQ(::pipe(fds), 0);
    if (nonBlocking) ::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK);
    reader = std::thread([this, piece] {
      std::string buffer(piece, '\0');
      // A read of 0 means that the writing end is closed and the pipe is empty, which is the
      // normal way out.
      for (ssize_t got; (got = ::read(fds[0], buffer.data(), piece)) != 0;) {
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) break;
        received.append(buffer, 0, static_cast<std::size_t>(got));
        // The pause lets the writer run ahead and fill the pipe: 1 << 20 bytes at 4096 a read take
        // at least 256 reads, or some 51 ms.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    });
  }
  // Closes the writing end and waits for the reader to take everything.
  std::string finish() {
    ::close(fds[1]);
    // The join must come after the writing end is closed, or the reader would wait for more bytes
    // forever, and before the reading end is closed, since the thread still reads from it.
    reader.join();
    ::close(fds[0]);
    return received;
  }
};

// The period of 26 does not divide the usual block sizes, so a lost or repeated block shows:
// dropping 4096 bytes shifts the letters after it by 4096 % 26 = 14.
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
    // The reader drains the pipe on its own thread meanwhile; without it, a text larger than the
    // pipe would keep this call waiting.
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
    // Cleared so that an error left by an earlier call cannot pass for the one expected; errno is
    // then checked before close, which may change it.
    errno = 0;
    EXPECT_FALSE(writeAll(fd, "1 2\n"));
    EXPECT_EQ(errno, c.error);
    ::close(fd);
  }
}

// Giving up on a full pipe leaves what it took written and says EAGAIN.
TEST(WriteAll, GivesUpOnAFullPipeWhenAsked) {
  // Nothing reads this pipe until the write has returned, so a writeAll that waited for room would
  // hang the test.
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK);
  // The size is asked of the pipe itself, and twice as many bytes are written, so the pipe fills
  // up whatever its size.
  const int capacity = ::fcntl(fds[1], F_GETPIPE_SZ);
  errno = 0;
  EXPECT_FALSE(writeAll(fds[1], pattern(static_cast<std::size_t>(capacity) * 2), WhenFull::GiveUp));
  // POSIX lets the two names have different values, so either is accepted.
  EXPECT_TRUE(errno == EAGAIN || errno == EWOULDBLOCK);
  ::close(fds[1]);
  // Room for everything offered, so that more bytes than the capacity would be seen too. With the
  // writing end already closed, the loop ends on a read of 0 once the pipe is empty.
  std::string taken(static_cast<std::size_t>(capacity) * 2, '\0');
  std::size_t total = 0;
  for (ssize_t got; (got = ::read(fds[0], taken.data() + total, taken.size() - total)) > 0;)
    total += static_cast<std::size_t>(got);
  ::close(fds[0]);
  EXPECT_EQ(total, static_cast<std::size_t>(capacity));
  // What was taken must be the start of the text, with no gap or repeat.
  EXPECT_EQ(taken.substr(0, total), pattern(total));
}

TEST(Trimmed, DropsTheBlanksAroundOnly) {
  struct Case {
    std::string_view text, blanks, expected;
  };
  const Case cases[] = {
      {"  O4\t", " \t", "O4"},
      {"TP 10", " \t", "TP 10"},      // blanks inside stay
      {" \t \t", " \t", ""},
      {"", " \t", ""},
      {" 12\t ", " ", "12\t"},        // EDF header fields are padded with spaces only
      {"\t-3276.8 ", " ", "\t-3276.8"},
      {"x", " ", "x"},
  };
  for (const Case& c : cases) EXPECT_EQ(trimmed(c.text, c.blanks), c.expected) << '"' << c.text << '"';
  EXPECT_EQ(trimmed(" \tO4 "), "O4");  // blanks and tabs unless told
}

TEST(LabelKey, LabelsCompareWhateverTheirCaseAndBlanks) {
  struct Case {
    std::string_view a, b;
    bool same;
  };
  // In the last pair the O is lowered but the bytes 0xC4 and 0xE4, a letter's two cases in
  // Latin-1, stay as they are, so the keys differ.
  const Case cases[] = {
      {"TP10", " tp10\t", true},  {"EEG O4", "eeg o4", true}, {"O4", "O 4", false},
      {"O4", "O3", false},        {"  ", "", true},           {"\xc4O", "\xe4o", false},  // ASCII only
  };
  for (const Case& c : cases) EXPECT_EQ(labelKey(c.a) == labelKey(c.b), c.same) << c.a << " / " << c.b;
  EXPECT_EQ(labelKey(" TP10\t"), "tp10");
}

TEST(CeilingQuotient, RoundsUpExactly) {
  struct Case {
    Int128 numerator, denominator, expected;
  };
  // Past 64 bits, and past what a double can tell apart: there big + 1 would equal big and the
  // quotient would come out as 1, not 2.
  const Int128 big = Int128{1} << 100;
  const Case cases[] = {{7, 2, 4},         {8, 2, 4},     {0, 3, 0},           {1, 3, 1},
                        {big + 1, big, 2}, {big, big, 1}, {big - 1, 1, big - 1}};
  for (const Case& c : cases)
    EXPECT_EQ(text(ceilingQuotient(c.numerator, c.denominator)), text(c.expected))
        << text(c.numerator) << " / " << text(c.denominator);
}

TEST(ExactFraction, ABinary32AsTheFractionItIs) {
  struct Case {
    float value;
    Int128 numerator, denominator;
  };
  // The fractions are in lowest terms with the sign on the numerator and zero as 0/1. 0.1f is not
  // 1/10 but the stored 13421773 / 2^27.
  const Case cases[] = {
      {512.5f, 1025, 2},   {1000.0f, 1000, 1}, {0.1f, 13421773, Int128{1} << 27},
      {-0.75f, -3, 4},     {0.0f, 0, 1},       {0x1p60f, Int128{1} << 60, 1},
      {3.0f, 3, 1},
  };
  for (const Case& c : cases) {
    const Fraction exact = exactFraction(c.value);
    EXPECT_EQ(text(exact.numerator), text(c.numerator)) << c.value;
    EXPECT_EQ(text(exact.denominator), text(c.denominator)) << c.value;
  }
}

TEST(NearestBinary32, OneRoundingTiesToEven) {
  struct Case {
    const char* name;
    Int128 numerator, denominator;
    std::uint32_t bits;
  };
  // Scaling both operands by 2^70 keeps the quotient at 2^24 + 1, halfway between 0x4B800000
  // (2^24) and 0x4B800001 (2^24 + 2). Adding 1 to the numerator must then round up; a first
  // rounding to fewer bits would lose that 1 and fall back to the tie.
  const Int128 far = Int128{1} << 70;  // beyond the long double shortcut's operands
  const Case cases[] = {
      {"a third", 1, 3, 0x3EAAAAABu},
      {"negative, exact", -7, 2, 0xC0600000u},
      {"zero is +0", 0, 5, 0x00000000u},
      {"2^24 + 1: a tie, to even below", (Int128{1} << 24) + 1, 1, 0x4B800000u},
      {"2^24 + 3: a tie, to even above", (Int128{1} << 24) + 3, 1, 0x4B800002u},
      {"a tie far out, exactly", ((Int128{1} << 24) + 1) * far, far, 0x4B800000u},
      {"just above a tie, far out", ((Int128{1} << 24) + 1) * far + 1, far, 0x4B800001u},
      {"just below a tie, far out", ((Int128{1} << 24) + 1) * far - 1, far, 0x4B800000u},
      {"negative tie far out", -((Int128{1} << 24) + 3) * far, far, 0xCB800002u},
      {"a small quotient", 1, Int128{1} << 99, 0x0E000000u},
      {"10^30 / 7", Int128{1000000000000000} * 1000000000000000, 7, 0x6FE6CC54u},
      {"just below -1", -Int128{100000000000} * 1000000000 - 1, Int128{100000000000} * 1000000000, 0xBF800000u},
  };
  // Comparing bits tells +0 from -0, which are equal as floats.
  for (const Case& c : cases)
    EXPECT_EQ(std::bit_cast<std::uint32_t>(nearestBinary32(c.numerator, c.denominator)), c.bits) << c.name;
}

}  // namespace
}  // namespace vexlan
