// File connection: a data file opened for reading only, for the library's
// reader, and the opening rules the console's own opening shares.
//
//   connectFileForReading(s, buffer, "od.dat", "od.dat") -> kNoError, fd >= 3
//   connectFileForReading(s, buffer, "missing", "missing") -> FileNotFound
//   connectFileForReading(s, buffer, "/tmp", "/tmp")     -> AccessNotAllowed
#include <cerrno>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "textio/textio_internal.h"

namespace vexlan {

ErrorNumber openErrorNumber(int error) {
  switch (error) {
    case EEXIST: return ErrorNumber::FileAlreadyExists;
    case ENOENT:
    case ENOTDIR:
    case ELOOP:
    case ENAMETOOLONG:
    case ENXIO:
    case ENODEV: return ErrorNumber::FileNotFound;
    case EMFILE:
    case ENFILE: return ErrorNumber::TooManyOpenFiles;
    case EINVAL: return ErrorNumber::ShareNotInstalled;
    case ENOMEM: return ErrorNumber::HeapLimit;
    default: return ErrorNumber::AccessNotAllowed;
  }
}

// The data file never takes the place of a standard stream: a stream that
// was closed at start and could not be filled (no /dev/null) would hand its
// number to the data file, and a stop message written to standard error
// would land in the data file.
int keepAboveStandardStreams(int fd) {
  if (fd < 0 || fd > STDERR_FILENO) return fd;
  const int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
  close(fd);
  if (moved < 0) errno = EMFILE;  // no descriptor left above the three
  return moved;
}

bool isDirectoryDescriptor(int fd) {
  struct stat status;
  return fstat(fd, &status) == 0 && S_ISDIR(status.st_mode);
}

ErrorNumber connectFileForReading(InputSource& source, unsigned char* buffer, const char* path,
                                  std::string_view unitName) {
  source = InputSource{};
  // Reading only: a pipe's writer closing it is the end of its data.
  const int fd = keepAboveStandardStreams(open(path, O_RDONLY | O_CLOEXEC | O_NOCTTY));
  if (fd < 0) return openErrorNumber(errno);
  if (isDirectoryDescriptor(fd)) {
    close(fd);
    return ErrorNumber::AccessNotAllowed;
  }
  source.buffer = buffer;
  source.capacity = kDataFileBlockSize;
  source.fd = fd;
  setUnitName(source, unitName);
  return kNoError;
}

void disconnectFile(InputSource& source) {
  if (source.fd >= 0) close(source.fd);
  source.fd = -1;
}

}  // namespace vexlan
