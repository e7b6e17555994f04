// The small helpers every module of the core and both programs share: the
// one exception that ends a run of vexlan-report, quoting for messages, and
// writing a whole buffer.
//
//   quoted("O4")                   -> "\"O4\""
//   writeAll(fd, "1 2\n")          -> true, all four bytes written
//   writeAll(fd of /dev/full, ...)  -> false, errno ENOSPC
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace vexlan {

// The one error that ends a run of vexlan-report: a recording, the export
// or the plot that fails throws it with its one line of message.
class FormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// `text` between two `quote` characters, for the messages:
//   quoted("flash") -> "\"flash\""      quoted("99", '\'') -> "'99'"
std::string quoted(std::string_view text, char quote = '"');

// Writes all of `bytes` to `fd`, again after an interrupted write.  False
// when the descriptor refuses them, errno saying why (ENOSPC when a write
// took nothing).
bool writeAll(int fd, std::string_view bytes);

}  // namespace vexlan
