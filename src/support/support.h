// The small helpers every module of the core and both programs share: the
// one failure value and the one exception of vexlan-report and the Python
// module, quoting and trimming, channel labels, and writing a whole buffer.
//
//   Failure(ErrorNumber::EverySweepRejected, {}, "pair.edf").message() -> "every sweep rejected"
//   throw Error(ErrorNumber::RecordingUnreadable, "od.edf: no samples") -> what() "od.edf: no samples"
//   quoted("O4")                   -> "\"O4\""      trimmed(" O4 ") -> "O4"
//   writeAll(fd, "1 2\n")          -> true, all four bytes written (waiting while a pipe is full)
//   writeAll(fd of /dev/full, ...)  -> false, errno ENOSPC
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "textio/textio.h"

namespace vexlan {

// Failures -------------------------------------------------------------------

// Why something has no result: a number of the core's table (an F-number of
// an input/output stop, vexlan-report's own, or an M-number), its text, and
// where.  The console's reads and the analysis keep using Fault, which
// holds its unit name in a fixed field so that a stop never allocates, per
// row or at the stop; a Failure owns its strings and so is made from a
// Fault (explicitly, once the reading is over) rather than extending it:
// Fault could not carry a detail message of any length without allocating.
//
//   Failure(Fault of "end of file" in os2.dat at row 734)
//     -> code() "F6501", message() "end of file encountered", file "os2.dat", row 734
//   Failure(ErrorNumber::SweepOutsideRecording, "sweep \"x\"#1 starts before the recording")
//     -> code() "F6602", text() "sweep outside the recording", message() the detail
struct Failure {
  Fault::Kind kind = Fault::Kind::None;
  ErrorNumber number{};   // InputOutput: shown as "F6501"
  MathError mathError{};  // Math: shown as "M6101"
  // What this failure says beyond its number's text; the report's own stops
  // (a recording that cannot be read, the export, the plot, a usage error)
  // say their whole line here, naming the file.
  std::string detail;
  std::string file;       // the file concerned; "" when none
  std::int64_t row = 0;   // the row concerned; 0 when none

  Failure() = default;
  Failure(ErrorNumber stop, std::string why, std::string where = {}, std::int64_t atRow = 0);
  // A fault's number, its unit (input/output only) and its row.
  explicit Failure(const Fault& fault);

  FaultCode code() const;            // "F6601", "M6101"; "" for none
  std::string_view text() const;     // the table's text of the number
  std::string_view message() const;  // the detail, or else the text
  std::string line() const;          // the detail, or else "F6601: every sweep rejected"
  bool is(ErrorNumber n) const { return kind == Fault::Kind::InputOutput && number == n; }
  explicit operator bool() const { return kind != Fault::Kind::None; }
};

// The one exception of vexlan-report and of the recording formats, sweeps,
// export and pages: it carries its failure to the program's main (or the
// Python module), which alone prints it.  what() is the failure's one line:
// its detail, or else "F6501: end of file encountered".
class Error : public std::runtime_error {
 public:
  explicit Error(Failure failure);
  Error(ErrorNumber stop, std::string why);
  const Failure& failure() const { return failure_; }
  // The same failure with `prefix` before its detail: a reader of a part
  // naming the whole ("stimulus \"x\": ..." -> "od.edf: stimulus \"x\": ...").
  Error within(std::string_view prefix) const;

 private:
  Failure failure_;
};

// Text -------------------------------------------------------------------------

// `text` without the `blanks` around it:
//   trimmed("  O4\t") -> "O4"     trimmed(" 12\t ", " ") -> "12\t"     trimmed(" \t") -> ""
std::string_view trimmed(std::string_view text, std::string_view blanks = " \t");

// A channel label as labels compare, whatever its case and the blanks
// around it: labelKey(" TP10\t") == labelKey("tp10") == "tp10".
std::string labelKey(std::string_view label);

// `text` between two `quote` characters, for the messages:
//   quoted("flash") -> "\"flash\""      quoted("99", '\'') -> "'99'"
std::string quoted(std::string_view text, char quote = '"');

// Output -----------------------------------------------------------------------

// What a write does when a non-blocking descriptor is full (EAGAIN,
// EWOULDBLOCK): wait with poll(2) until it takes bytes again, or give up.
enum class WhenFull { Wait, GiveUp };

// Writes all of `bytes` to `fd`, again after an interrupted write, and with
// WhenFull::Wait after waiting for a full pipe or terminal to drain.  False
// when the descriptor refuses them, errno saying why (ENOSPC when a write
// took nothing).  Never allocates (the console writes through it).
bool writeAll(int fd, std::string_view bytes, WhenFull whenFull = WhenFull::Wait);

}  // namespace vexlan
