// Where the description of the method is, as the program's screens name it:
// the installed copy for an installed program, docs/method.md for the one
// in the build folder.
//
//   /usr/bin/vexlan (installed under /usr)  -> "/usr/share/doc/vexlan/method.md"
//   ~/.local/bin/vexlan (--prefix ~/.local) -> "/home/me/.local/share/doc/vexlan/method.md"
//   build/vexlan                            -> "docs/method.md"
#include <unistd.h>

#include <array>
#include <cstddef>
#include <string_view>

#include "dialogue/screen_texts.h"

#ifndef VEXLAN_INSTALLED_PROGRAM_FOLDER
#error "VEXLAN_INSTALLED_PROGRAM_FOLDER must name the folder vexlan is installed in"
#endif

namespace vexlan {
namespace {

// The document in the source tree, named relative to it.
constexpr std::string_view kSourceTreeDocument = "docs/method.md";
// The folder and the document of the install the build was configured for.
constexpr std::string_view kInstalledProgramFolder = VEXLAN_INSTALLED_PROGRAM_FOLDER;
constexpr std::string_view kInstalledDocument = VEXLAN_INSTALLED_METHOD_DOCUMENT;
// The document seen from the program's folder, for an install moved
// elsewhere (cmake --install --prefix): "../share/doc/vexlan/method.md".
constexpr std::string_view kDocumentFromProgramFolder = VEXLAN_METHOD_DOCUMENT_FROM_PROGRAM_FOLDER;
// PATH_MAX of Linux: the longest path the kernel hands back.
constexpr std::size_t kPathCapacity = 4096;

// A path built in place; too long a path is no path (empty).
class PathText {
 public:
  bool append(std::string_view part) {
    if (part.size() > bytes_.size() - 1 - size_) return false;
    for (char c : part) bytes_[size_++] = c;
    bytes_[size_] = '\0';
    return true;
  }
  // Drops the last component, the "/" before it included.
  void dropLastComponent() {
    while (size_ > 0 && bytes_[size_ - 1] != '/') --size_;
    if (size_ > 0) --size_;
    bytes_[size_] = '\0';
  }
  std::string_view view() const { return {bytes_.data(), size_}; }
  const char* c_str() const { return bytes_.data(); }
  void clear() {
    size_ = 0;
    bytes_[0] = '\0';
  }

 private:
  std::array<char, kPathCapacity> bytes_{};
  std::size_t size_ = 0;
};

// The folder the running program was started from, empty when the system
// does not say.
bool readProgramFolder(PathText& folder) {
  std::array<char, kPathCapacity> link{};
  const ssize_t length = readlink("/proc/self/exe", link.data(), link.size());
  if (length <= 0 || static_cast<std::size_t>(length) >= link.size()) return false;
  if (!folder.append({link.data(), static_cast<std::size_t>(length)})) return false;
  folder.dropLastComponent();
  return !folder.view().empty();
}

// The installed document beside a program moved with its install; "../"
// steps are taken off the folder so that the screen shows a plain path.
bool findMovedDocument(const PathText& folder, PathText& document) {
  document.clear();
  if (!document.append(folder.view())) return false;
  std::string_view rest = kDocumentFromProgramFolder;
  while (rest.substr(0, 3) == "../") {
    document.dropLastComponent();
    rest.remove_prefix(3);
  }
  if (!document.append("/") || !document.append(rest)) return false;
  return access(document.c_str(), F_OK) == 0;
}

}  // namespace

std::string_view methodDocumentPath() {
  static PathText located;
  static bool done = false;
  if (!done) {
    done = true;
    PathText folder;
    if (readProgramFolder(folder)) {
      // Installed where the build meant it to be: the document belongs to
      // the same install, whether or not its documentation was kept.
      if (folder.view() == kInstalledProgramFolder) {
        located.append(kInstalledDocument);
      } else if (!findMovedDocument(folder, located)) {
        located.clear();
      }
    }
  }
  return located.view().empty() ? kSourceTreeDocument : located.view();
}

std::string_view lineNamingDocument(std::string_view lead, std::string_view path, std::size_t width,
                                    std::string_view fallback, std::span<char> line) {
  std::string_view parts[] = {lead, path};
  if (lead.size() + path.size() > width) {
    if (path.size() > width) return fallback;
    parts[0] = {};
  }
  std::size_t size = 0;
  for (std::string_view part : parts) {
    if (part.size() > line.size() - size) return fallback;
    for (char c : part) line[size++] = c;
  }
  return {line.data(), size};
}

}  // namespace vexlan
