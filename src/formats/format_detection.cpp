// Tells an EDF or BDF file from anything else by its fixed header: the
// version field and the header size, which must be 256 bytes for the file
// plus 256 for each signal.
#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "formats/brainvision.h"
#include "formats/edf.h"
#include "formats/recording_format.h"
#include "formats/table.h"

namespace vexlan {
namespace {

// The fixed part of every EDF/BDF header, and where its fields lie.
constexpr std::size_t kFixedHeaderBytes = 256;
constexpr std::size_t kHeaderBytesField = 184;  // 8 characters
constexpr std::size_t kSignalCountField = 252;  // 4 characters
constexpr char kEdfVersion[] = "0       ";
constexpr unsigned char kBdfVersion[] = {0xFF, 'B', 'I', 'O', 'S', 'E', 'M', 'I'};

// A header number: digits with blanks around them; -1 when it is none.
long long headerNumber(const unsigned char* field, std::size_t width) {
  long long value = -1;
  std::size_t i = 0;
  while (i < width && field[i] == ' ') ++i;
  for (; i < width && field[i] >= '0' && field[i] <= '9'; ++i) {
    value = (value < 0 ? 0 : value) * 10 + (field[i] - '0');
  }
  while (i < width && field[i] == ' ') ++i;
  return i == width ? value : -1;
}

}  // namespace

RecordingFormat detectRecordingFormat(const std::string& path) {
  constexpr std::string_view kBrainVisionHeader = ".vhdr";
  if (path.size() > kBrainVisionHeader.size() &&
      labelKey(std::string_view(path).substr(path.size() - kBrainVisionHeader.size())) == kBrainVisionHeader)
    return RecordingFormat::BrainVision;
  // Only a regular file: reading from a pipe or a device would take bytes
  // that its reader needs.
  struct stat status {};
  if (stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return RecordingFormat::Other;
  unsigned char header[kFixedHeaderBytes];
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return RecordingFormat::Other;
  const std::size_t got = std::fread(header, 1, sizeof header, file);
  std::fclose(file);
  if (got != sizeof header) return RecordingFormat::Other;

  RecordingFormat format = RecordingFormat::Other;
  if (std::memcmp(header, kEdfVersion, 8) == 0) format = RecordingFormat::Edf;
  if (std::memcmp(header, kBdfVersion, 8) == 0) format = RecordingFormat::Bdf;
  if (format == RecordingFormat::Other) return format;

  const long long signals = headerNumber(header + kSignalCountField, 4);
  const long long headerBytes = headerNumber(header + kHeaderBytesField, 8);
  if (signals < 1 || headerBytes != static_cast<long long>(kFixedHeaderBytes) * (signals + 1)) {
    return RecordingFormat::Other;
  }
  return format;
}

std::unique_ptr<SampledRecording> openSampledRecording(const std::string& path,
                                                       const RecordingChannels& channels) {
  switch (detectRecordingFormat(path)) {
    case RecordingFormat::Edf:
    case RecordingFormat::Bdf: return std::make_unique<EdfRecording>(path, channels);
    case RecordingFormat::BrainVision: return openBrainVision(path, channels);
    case RecordingFormat::Other: break;
  }
  if (isTableRecording(path, channels.labels)) return openTable(path, channels);
  return nullptr;
}

void unreadable(std::string why) { throw Error(ErrorNumber::RecordingUnreadable, std::move(why)); }

}  // namespace vexlan
