// Writing the plot's files so that nothing else is ever hurt: each file's
// bytes go into a new file beside its target, and the files are renamed into
// place only when every one is whole.  A failed write leaves the old plot as
// it was, and no target is ever a symbolic link, a data file of the command
// line (whether it exists yet or not) or the report's own standard output.
// Every name is checked before the first file is rendered, so that a long
// render is not wasted on a plot that cannot be written.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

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
  // As cp and the shell refuse it: a file the user may not write is kept.
  if (exists && ::access(path.c_str(), W_OK) != 0) return "it is write-protected";
  const std::string folder = place.parent_path().string();
  if (::access(folder.c_str(), W_OK | X_OK) != 0) return "its folder " + folder + ": " + std::strerror(errno);
  return {};
}

[[noreturn]] void fail(const std::string& path, std::string_view why) {
  throw Error(ErrorNumber::PlotFailed, "cannot write the plot " + path + ": " + std::string(why));
}

// The new files of a plot, hidden beside their targets, removed unless
// renamed into place.
class Temporaries {
 public:
  Temporaries() = default;
  Temporaries(const Temporaries&) = delete;
  Temporaries& operator=(const Temporaries&) = delete;
  ~Temporaries() {
    for (std::size_t k = renamed_; k < names_.size(); ++k) ::unlink(names_[k].c_str());
  }

  // Writes `bytes` into a new temporary beside `path`, with the permissions
  // the target keeps or gets.
  void write(const std::string& path, std::string_view bytes) {
    const fs::path place = placeOf(path);
    std::string name = (place.parent_path() / (std::string(kTemporaryPrefix) + place.filename().string() +
                                               std::string(kTemporarySuffix))).string();
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0) fail(path, std::strerror(errno));
    names_.push_back(std::move(name));
    places_.push_back(place.string());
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
    if (!written || !closed) fail(path, std::strerror(!written ? writeError : errno));
  }

  // Every temporary onto its target, one right after the other: a crash
  // between two renames leaves the first files new and the others old (and
  // the hidden temporaries of those beside them), so that nothing else runs
  // in between, not even a sync; each file was synced whole before the first
  // rename.  A rename within one folder fails only when the folder itself
  // goes wrong; the files not yet renamed are then removed.
  void renameAll(const std::vector<std::string>& paths) {
    for (; renamed_ < names_.size(); ++renamed_) {
      if (::rename(names_[renamed_].c_str(), places_[renamed_].c_str()) != 0) {
        const int error = errno;
        ::unlink(names_[renamed_++].c_str());
        fail(paths[renamed_ - 1], std::strerror(error));
      }
    }
  }

 private:
  std::vector<std::string> names_, places_;
  std::size_t renamed_ = 0;
};

// Whether the file's first chunks hold the Software text that marks this
// program's PNG pages (it comes right after the header, before any image data).
bool writtenAsPage(const std::string& path) {
  constexpr std::string_view kSignature = "\x89PNG\r\n\x1a\n";
  constexpr std::size_t kHeadBytes = 4096;  // far beyond IHDR, pHYs and that tEXt
  std::ifstream in(path, std::ios::binary);
  std::string head(kHeadBytes, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<std::size_t>(in.gcount()));
  if (head.compare(0, kSignature.size(), kSignature) != 0) return false;
  const std::string mark = std::string(kPngSoftwareKeyword) + '\0' + std::string(kPngSoftware);
  for (std::size_t at = kSignature.size(); at + 8 <= head.size();) {
    std::size_t length = 0;
    for (std::size_t k = 0; k < 4; ++k) length = length << 8 | static_cast<unsigned char>(head[at + k]);
    const std::string_view type(head.data() + at + 4, 4);
    if (type == "IDAT" || at + 12 + length > head.size()) return false;
    if (type == "tEXt" && std::string_view(head.data() + at + 8, length) == mark) return true;
    at += 12 + length;
  }
  return false;
}

}  // namespace

std::optional<std::size_t> pageNumberOf(const std::string& plotPath, const std::string& path) {
  const fs::path plot = placeOf(plotPath), candidate = placeOf(path);
  if (plot.parent_path() != candidate.parent_path()) return std::nullopt;
  const std::string plotName = plot.filename().string(), name = candidate.filename().string();
  const std::size_t dot = plotName.rfind('.');
  if (dot == std::string::npos) return std::nullopt;
  const std::string start = plotName.substr(0, dot) + "-", end = plotName.substr(dot);
  if (name.size() <= start.size() + end.size() || name.compare(0, start.size(), start) != 0 ||
      name.compare(name.size() - end.size(), end.size(), end) != 0)
    return std::nullopt;
  const std::string digits = name.substr(start.size(), name.size() - start.size() - end.size());
  constexpr std::size_t kMostDigits = 18;  // far beyond any report, and within size_t
  if (digits.size() > kMostDigits || digits[0] == '0' ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  return static_cast<std::size_t>(std::stoull(digits));
}

std::vector<std::string> existingPages(const std::string& plotPath) {
  std::vector<std::pair<std::size_t, std::string>> found;
  std::error_code error;
  const fs::path given = fs::path(plotPath).parent_path();
  for (const fs::directory_entry& entry : fs::directory_iterator(placeOf(plotPath).parent_path(), error)) {
    const std::string path = (given / entry.path().filename()).string();
    if (const std::optional<std::size_t> page = pageNumberOf(plotPath, path)) found.emplace_back(*page, path);
  }
  std::sort(found.begin(), found.end());
  std::vector<std::string> pages;
  for (auto& [number, path] : found) pages.push_back(std::move(path));
  return pages;
}

void writePlotFiles(const std::vector<std::string>& paths, const PlotBytes& bytesOf, const ReportOptions& options) {
  for (const std::string& path : paths)
    if (const std::string why = refusal(path, options); !why.empty()) fail(path, why);
  Temporaries temporaries;
  for (std::size_t k = 0; k < paths.size(); ++k) temporaries.write(paths[k], bytesOf(k));
  temporaries.renameAll(paths);
}

std::vector<std::string> removeOlderPages(const std::string& plotPath, std::size_t pages, const ReportOptions& options) {
  std::vector<std::string> left;
  for (const std::string& path : existingPages(plotPath)) {
    if (*pageNumberOf(plotPath, path) <= pages) continue;
    std::string why = refusal(path, options);
    if (why.empty() && !writtenAsPage(path)) why = "it is no page of vexlan-report";
    if (why.empty() && ::unlink(path.c_str()) != 0) why = std::strerror(errno);
    if (!why.empty()) left.push_back("kept " + path + " beyond the report's " + std::to_string(pages) + " pages: " + why);
  }
  return left;
}

}  // namespace vexlan::report
