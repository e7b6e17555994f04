// The export of a recording as the console program's data file: each value
// as the shortest text that its reader turns back into the same binary32.
//
// The reader rounds the decimal to a double and that double to a binary32.
// The usual shortest text is the fewest digits whose correct rounding gives
// the value; through the double a decimal lying just outside the value's
// interval can still land on it, and one just inside can land on its edge
// and round to the even neighbour (7.038531e-26f, and FLT_MAX, whose text
// "3.4028235e+38" is read as too large).  So every candidate is read back
// with the reader itself, and the texts of each length are tried in turn.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "export/export.h"
#include "support/support.h"
#include "textio/textio.h"

namespace vexlan {
namespace {

// Every binary32 reads back from its nearest decimal of 17 digits (that
// decimal's nearest double is the value itself).
constexpr int kMaxDigits = 17;
// Enough decimals for the exact value of every binary32 ("%.*e").
constexpr int kExactDecimals = 160;
// Bytes collected before a write.
constexpr std::size_t kWriteBlock = 1 << 16;

// A decimal d1.d2d3... times 10^exponent, digits without a sign.
struct Decimal {
  std::string digits;
  int exponent = 0;
};

// Written as std::to_chars writes the shortest text: plain when that is not
// longer than the form with an exponent ("1e-05", "1.5e+20"), and a whole
// number plain with all its digits ("2172812032", not "2172812000"); `exact`
// is the value's own decimal.
std::string decimalText(bool negative, const Decimal& d, const Decimal& exact) {
  const int count = static_cast<int>(d.digits.size());
  std::string plain;
  if (d.exponent >= 0) {
    if (count <= d.exponent + 1) {
      const bool exactIsWhole = exact.exponent == d.exponent &&
                                exact.digits.size() <= static_cast<std::size_t>(d.exponent + 1);
      const Decimal& whole = exactIsWhole ? exact : d;
      plain = whole.digits;
      plain.append(static_cast<std::size_t>(d.exponent + 1) - whole.digits.size(), '0');
    } else {
      plain = d.digits.substr(0, static_cast<std::size_t>(d.exponent + 1)) + "." +
              d.digits.substr(static_cast<std::size_t>(d.exponent + 1));
    }
  } else {
    plain = "0.";
    plain.append(static_cast<std::size_t>(-d.exponent - 1), '0');
    plain += d.digits;
  }
  std::string scientific = d.digits.substr(0, 1);
  if (count > 1) {
    scientific += '.';
    scientific += d.digits.substr(1);
  }
  char exponent[16];
  std::snprintf(exponent, sizeof exponent, "e%c%02d", d.exponent < 0 ? '-' : '+',
                d.exponent < 0 ? -d.exponent : d.exponent);
  scientific += exponent;
  std::string text = negative ? "-" : "";
  text += plain.size() <= scientific.size() ? plain : scientific;
  return text;
}

// The decimal of `count` digits just above `d` (d cut to `count` digits
// plus one in its last place).
Decimal nextUp(Decimal d) {
  int i = static_cast<int>(d.digits.size()) - 1;
  while (i >= 0 && d.digits[static_cast<std::size_t>(i)] == '9') {
    d.digits[static_cast<std::size_t>(i)] = '0';
    --i;
  }
  if (i < 0) {
    d.digits.insert(d.digits.begin(), '1');
    d.digits.pop_back();
    ++d.exponent;
  } else {
    ++d.digits[static_cast<std::size_t>(i)];
  }
  return d;
}

bool readsBackAs(const std::string& text, float value) {
  const RealConversion read = convertRealValue(text);
  return read.error == kNoError && std::memcmp(&read.value, &value, sizeof value) == 0;
}

[[noreturn]] void refuse(const std::string& path, const char* what) {
  throw Error(ErrorNumber::ExportFailed, path + ": " + what + " (" + std::strerror(errno) + ")");
}

// The export's file while it is written, never under its final name: an
// unnamed file in the target's folder (O_TMPFILE), named by linking it
// into place once whole, so that a run killed at any moment leaves
// nothing; where the file system has no unnamed files (or /proc is not
// mounted to name one), a hidden temporary beside the target.
class NewFile {
 public:
  explicit NewFile(const std::string& path) : path_(path) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    if (::access("/proc/self/fd", X_OK) == 0) {
      fd_ = ::open(folder.c_str(), O_WRONLY | O_TMPFILE | O_CLOEXEC, 0666);
      if (fd_ >= 0) return;
      if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) refuse(path, "cannot be created");
    }
    temporary_ = (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + "." +
                 path.substr(slash + 1) + ".XXXXXX";
    fd_ = ::mkostemp(temporary_.data(), O_CLOEXEC);
    if (fd_ < 0) refuse(path, "cannot be created");
  }
  NewFile(const NewFile&) = delete;
  NewFile& operator=(const NewFile&) = delete;
  ~NewFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
  }

  void write(const std::string& bytes) {
    if (!writeAll(fd_, bytes)) refuse(path_, "cannot be written");
  }
  // Puts the whole file under its name, where no file is: never over one.
  void publish() {
    if (::fsync(fd_) != 0) refuse(path_, "cannot be written");
    int linked;
    if (temporary_.empty()) {
      const std::string self = "/proc/self/fd/" + std::to_string(fd_);
      linked = ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path_.c_str(), AT_SYMLINK_FOLLOW);
    } else {
      linked = ::link(temporary_.c_str(), path_.c_str());
    }
    if (linked != 0) {
      if (errno == EEXIST) throw Error(ErrorNumber::ExportFailed, path_ + ": exists already; not overwritten");
      refuse(path_, "cannot be written");
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
      const int why = errno;
      ::unlink(path_.c_str());
      errno = why;
      refuse(path_, "cannot be written");
    }
  }

 private:
  std::string path_, temporary_;
  int fd_ = -1;
};

}  // namespace

std::string shortestDataText(float value) {
  if (value == 0.0f) return "0";
  // The exact decimal value of the binary32: "d.ddd...e+XX".
  char exact[kExactDecimals + 16];
  std::snprintf(exact, sizeof exact, "%.*e", kExactDecimals, static_cast<double>(value));
  const bool negative = exact[0] == '-';
  const char* mantissa = exact + (negative ? 1 : 0);
  const char* e = std::strchr(mantissa, 'e');
  Decimal full;
  full.exponent = std::atoi(e + 1);
  for (const char* c = mantissa; c < e; ++c) {
    if (*c != '.') full.digits += *c;
  }
  while (full.digits.size() > 1 && full.digits.back() == '0') full.digits.pop_back();

  // For each length the two decimals next to the value, the nearer first:
  // the texts the reader takes back to the value form one interval around
  // it, so no other decimal of that length can succeed where both fail.
  for (int count = 1; count <= kMaxDigits; ++count) {
    const std::size_t length = static_cast<std::size_t>(count);
    Decimal below{full.digits.substr(0, length), full.exponent};
    if (full.digits.size() <= length) {
      below.digits = full.digits;  // exact: the value itself
      const std::string text = decimalText(negative, below, full);
      if (readsBackAs(text, value)) return text;
      continue;
    }
    const Decimal above = nextUp(below);
    // Past the cut: above one half, the decimal above is the nearer; at
    // exactly one half, the one with the even last digit.
    const std::string rest = full.digits.substr(length);
    const bool belowIsOdd = (below.digits.back() - '0') % 2 == 1;
    const bool aboveFirst = rest > "5" || (rest == "5" && belowIsOdd);
    const Decimal& first = aboveFirst ? above : below;
    const Decimal& second = aboveFirst ? below : above;
    for (const Decimal* candidate : {&first, &second}) {
      const std::string text = decimalText(negative, *candidate, full);
      if (readsBackAs(text, value)) return text;
    }
  }
  return decimalText(negative, full, full);  // not reached: 17 digits always read back
}

void writeDataFile(const std::string& path, std::span<const float> right,
                   std::span<const float> left) {
  struct stat existing {};
  if (::lstat(path.c_str(), &existing) == 0)
    throw Error(ErrorNumber::ExportFailed, path + ": exists already; not overwritten");
  NewFile file(path);
  std::string block;
  for (std::size_t row = 0; row < right.size() && row < left.size(); ++row) {
    block += shortestDataText(right[row]);
    block += ' ';
    block += shortestDataText(left[row]);
    block += '\n';
    if (block.size() >= kWriteBlock) {
      file.write(block);
      block.clear();
    }
  }
  file.write(block);
  file.publish();
}

}  // namespace vexlan
