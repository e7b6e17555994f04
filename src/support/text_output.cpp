// The small text and output rules every module shares.
//
//   quoted("O4")                  -> "\"O4\""
//   writeAll(fd, "1 2\n")         -> true, all four bytes written
//   writeAll(fd of /dev/full, ..) -> false, errno ENOSPC
#include <poll.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <string>
#include <string_view>

#include "support/support.h"

namespace vexlan {

std::string quoted(std::string_view text, char quote) {
  std::string result(1, quote);
  result += text;
  result += quote;
  return result;
}

std::string_view trimmed(std::string_view text, std::string_view blanks) {
  const std::size_t first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

std::string labelKey(std::string_view label) {
  std::string key(trimmed(label));
  for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return key;
}

bool writeAll(int fd, std::string_view bytes, WhenFull whenFull) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written > 0) {
      bytes.remove_prefix(static_cast<std::size_t>(written));
      continue;
    }
    if (written < 0 && errno == EINTR) continue;
    if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && whenFull == WhenFull::Wait) {
      // A non-blocking pipe or terminal that is full: on once it drains.
      pollfd ready{fd, POLLOUT, 0};
      ::poll(&ready, 1, -1);
      continue;
    }
    if (written == 0) errno = ENOSPC;
    return false;
  }
  return true;
}

}  // namespace vexlan
