// The names directly in a folder, for the drivers that check that a run of
// the program created nothing where it should not have.
//
//   entryNames("/dev", true)   -> the regular files in /dev ("null" is none)
//   entryNames(scratch, false) -> every entry of the scratch folder
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <system_error>

namespace vexlan::testing {

// The names directly in `dir` (only its regular files when asked); none
// when it cannot be read.
inline std::set<std::string> entryNames(const std::filesystem::path& dir, bool regularOnly) {
  namespace fs = std::filesystem;
  std::set<std::string> names;
  std::error_code error;
  for (auto it = fs::directory_iterator(dir, error); !error && it != fs::directory_iterator();
       it.increment(error)) {
    std::error_code ignored;
    if (!regularOnly || it->symlink_status(ignored).type() == fs::file_type::regular) {
      names.insert(it->path().filename().string());
    }
  }
  return names;
}

}  // namespace vexlan::testing
