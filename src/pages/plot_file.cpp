// Writing one file of the plot so that nothing else is ever hurt: the bytes
// go into a new file beside the target, which is renamed into place only
// when it is whole.  A failed write leaves the old plot as it was, and the
// target is never a symbolic link, a data file of the command line (whether
// it exists yet or not) or the report's own standard output.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>

#include "pages/pages.h"

namespace vexlan::report {
namespace {

namespace fs = std::filesystem;

// The temporary file's name: hidden, beside the target, made unique by
// mkstemp's six letters.
constexpr std::string_view kTemporaryPrefix = ".";
constexpr std::string_view kTemporarySuffix = ".XXXXXX";

// The path with its folder's symbolic links resolved, the last name as
// given: where a file of that name is or would be created.
fs::path placeOf(const std::string& path) {
  std::error_code error;
  const fs::path given = fs::absolute(path, error).lexically_normal();
  const fs::path folder = fs::weakly_canonical(given.parent_path(), error);
  return (error ? given.parent_path() : folder) / given.filename();
}

bool sameInode(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Why `path` must not be written, or "".
std::string refusal(const std::string& path, const ReportOptions& options) {
  struct stat target {}, output {};
  if (::stat(path.c_str(), &target) == 0 && ::fstat(STDOUT_FILENO, &output) == 0 && sameInode(target, output)) {
    return "it is the report's own output";  // /dev/stdout, or the file the table goes to
  }
  const bool exists = ::lstat(path.c_str(), &target) == 0;
  if (exists && S_ISLNK(target.st_mode)) return "it is a symbolic link";
  if (exists && !S_ISREG(target.st_mode)) return "it is no regular file";
  const fs::path place = placeOf(path);
  for (const auto* eye : {&options.od, &options.os}) {
    for (const RecordingArgument& argument : *eye) {
      struct stat data {};
      const bool same = placeOf(argument.file) == place ||
                        (exists && ::stat(argument.file.c_str(), &data) == 0 && sameInode(target, data));
      if (same) return "it is the data file " + argument.file;
    }
  }
  return {};
}

}  // namespace

void writePlotFile(const std::string& path, std::string_view bytes, const ReportOptions& options) {
  const auto fail = [&](std::string_view why) {
    throw Error(ErrorNumber::PlotFailed, "cannot write the plot " + path + ": " + std::string(why));
  };
  if (const std::string why = refusal(path, options); !why.empty()) fail(why);
  const fs::path place = placeOf(path);
  std::string temporary = (place.parent_path() / (std::string(kTemporaryPrefix) + place.filename().string() +
                                                   std::string(kTemporarySuffix))).string();
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) fail(std::strerror(errno));
  // An old plot keeps its permissions; a new one gets the usual 0666 less umask.
  struct stat old {};
  if (::stat(path.c_str(), &old) == 0) {
    ::fchmod(fd, old.st_mode & 07777);
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
  }
  const bool written = writeAll(fd, bytes) && ::fsync(fd) == 0;
  const int writeError = errno;
  const bool closed = ::close(fd) == 0;
  const int closeError = errno;
  if (!written || !closed || ::rename(temporary.c_str(), place.c_str()) != 0) {
    const int error = !written ? writeError : (!closed ? closeError : errno);
    ::unlink(temporary.c_str());
    fail(std::strerror(error));
  }
}

}  // namespace vexlan::report
