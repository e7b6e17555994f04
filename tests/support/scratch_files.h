// A fresh folder under /tmp for one test's files, removed with it.
//
//   ScratchFiles files("vexlan-table");
//   files.write("t.csv", "R,L\n1,2\n")  -> "/tmp/vexlan-table-XXXXXX/t.csv", holding those bytes
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace vexlan::testing {

class ScratchFiles {
 public:
  explicit ScratchFiles(const std::string& prefix) {
    std::string pattern = "/tmp/" + prefix + "-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("no scratch folder " + pattern);
    folder_ = pattern;
  }
  ~ScratchFiles() { std::filesystem::remove_all(folder_); }
  ScratchFiles(const ScratchFiles&) = delete;
  ScratchFiles& operator=(const ScratchFiles&) = delete;

  const std::string& folder() const { return folder_; }
  std::string write(const std::string& name, const std::string& bytes) const {
    const std::string path = folder_ + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

 private:
  std::string folder_;
};

}  // namespace vexlan::testing
