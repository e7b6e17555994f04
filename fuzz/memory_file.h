// What the fuzz targets that read a file by name share: the input bytes in a
// memory file, opened by name through /proc/self/fd, and the check that ends
// the run on a broken promise.
//
//   MemoryFile file("fuzz-edf");   // file.path() -> "/proc/self/fd/3"
//   file.fill(data, size);         // the file now holds exactly those bytes
//   check(rows >= 1, "rows read"); // else "broken: rows read" and abort
#pragma once

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

inline void check(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
  }
}

class MemoryFile {
 public:
  explicit MemoryFile(const char* name) {
    fd_ = memfd_create(name, 0);
    check(fd_ >= 0, "memory file");
    path_ = "/proc/self/fd/" + std::to_string(fd_);
  }
  ~MemoryFile() { close(fd_); }
  MemoryFile(const MemoryFile&) = delete;
  MemoryFile& operator=(const MemoryFile&) = delete;

  void fill(const std::uint8_t* bytes, std::size_t length) {
    check(ftruncate(fd_, 0) == 0, "memory file truncated");
    for (std::size_t done = 0; done < length;) {
      const ssize_t count = pwrite(fd_, bytes + done, length - done, static_cast<off_t>(done));
      check(count > 0, "memory file written");
      done += static_cast<std::size_t>(count);
    }
  }
  const std::string& path() const { return path_; }

 private:
  int fd_ = -1;
  std::string path_;
};
