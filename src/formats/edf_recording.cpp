// One EDF/BDF recording: edflib checks the file and its header when it is
// opened; the samples, their scaling and the annotations are then read
// from the file's own bytes, because edflib clamps a digital value to the
// header's digital range, scales it in double and keeps onsets in whole
// units of 100 ns (and overflows on a long one).  Without edflib the same
// names exist and opening says that the support is missing.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "export/export.h"
#include "formats/edf.h"

#ifdef VEXLAN_HAVE_EDFLIB
#include <edflib.h>
#endif

namespace vexlan {
namespace {

#ifdef VEXLAN_HAVE_EDFLIB

// The fixed header and each signal's fields, in the order the header keeps
// them: every field is a run of one 8-character (16, 80, 32) text per signal.
constexpr std::int64_t kFixedHeaderBytes = 256;
constexpr std::int64_t kSignalCountField = 252;  // 4 characters
constexpr std::int64_t kPhysicalMinimumFields = 104;  // offsets per signal count
constexpr std::int64_t kPhysicalMaximumFields = 112;
constexpr std::int64_t kSamplesPerRecordFields = 216;
constexpr std::int64_t kLabelWidth = 16;
constexpr std::int64_t kNumberWidth = 8;
// Bytes per sample: 16-bit EDF, 24-bit BDF, little-endian two's complement.
constexpr int kEdfSampleBytes = 2;
constexpr int kBdfSampleBytes = 3;
// The separators of a time-stamped annotation list (TAL).
constexpr char kDurationMark = '\x15';
constexpr char kTextEnd = '\x14';

const char kFormatErrors[] = "not a valid EDF/BDF file (format errors)";

// Reads exactly `size` bytes at `offset`; false when the file has fewer.
bool readAt(int fd, std::int64_t offset, void* into, std::size_t size) {
  auto* bytes = static_cast<char*>(into);
  while (size > 0) {
    const ssize_t got = ::pread(fd, bytes, size, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    bytes += got;
    offset += got;
    size -= static_cast<std::size_t>(got);
  }
  return true;
}

// A field's text without the blanks that pad it.
std::string_view fieldText(std::string_view field) { return trimmed(field, " "); }

// The fields of every signal (annotation signals too) as the header writes them.
struct RawSignal {
  std::string label, physicalMinimum, physicalMaximum;
  std::int64_t samplesPerRecord = 0;
  bool annotations = false;
};

std::int64_t fieldNumber(std::string_view field) {
  const std::string_view text = fieldText(field);
  std::int64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9' || value > 100000000) return -1;
    value = value * 10 + (c - '0');
  }
  return text.empty() ? -1 : value;
}

std::string openFailure(int code) {
  switch (code) {
    case EDFLIB_MALLOC_ERROR: return "out of memory";
    case EDFLIB_NO_SUCH_FILE_OR_DIRECTORY: return "cannot be opened";
    case EDFLIB_FILE_CONTAINS_FORMAT_ERRORS: return "not a valid EDF/BDF file (format errors)";
    case EDFLIB_MAXFILES_REACHED: return "too many EDF/BDF files open";
    case EDFLIB_FILE_READ_ERROR: return "read error";
    case EDFLIB_FILE_ALREADY_OPENED: return "already open";
    case EDFLIB_FILE_IS_DISCONTINUOUS: return "discontinuous recording (EDF+D/BDF+D), not supported";
    default: return std::string("cannot be read as EDF/BDF (edflib error ") += std::to_string(code) += ")";
  }
}

// The signal whose label matches `label`; throws for none or two.
int findSignal(const edf_hdr_struct& header, const std::string& path, const std::string& label) {
  const std::string key = labelKey(label);
  int found = -1;
  std::string present;
  for (int signal = 0; signal < header.edfsignals; ++signal) {
    const std::string_view name = header.signalparam[signal].label;
    if (labelKey(name) == key) {
      if (found >= 0) unreadable(path + ": two channels are labelled " + vexlan::quoted(label));
      found = signal;
    }
    if (!present.empty()) present += ", ";
    present += trimmed(name, " ");
  }
  if (found < 0) {
    unreadable(path + ": no channel labelled " + vexlan::quoted(label) + " (the channels are " +
               present + ")");
  }
  return found;
}

// The header's own texts for every signal; the edflib signal n is the n-th
// one that is no annotation signal.
std::vector<RawSignal> readRawSignals(int fd, const edf_hdr_struct& header, const std::string& path) {
  char countField[4];
  if (!readAt(fd, kSignalCountField, countField, sizeof countField)) {
    unreadable(path + ": " + kFormatErrors);
  }
  const std::int64_t count = fieldNumber(std::string_view(countField, sizeof countField));
  std::string fields(static_cast<std::size_t>(std::max<std::int64_t>(count, 0) * kFixedHeaderBytes), ' ');
  if (count < 1 || !readAt(fd, kFixedHeaderBytes, fields.data(), fields.size())) {
    unreadable(path + ": " + kFormatErrors);
  }
  const bool plus = header.filetype == EDFLIB_FILETYPE_EDFPLUS || header.filetype == EDFLIB_FILETYPE_BDFPLUS;
  const std::string_view all = fields;
  std::vector<RawSignal> signals(static_cast<std::size_t>(count));
  int edflibSignal = 0;
  for (std::int64_t n = 0; n < count; ++n) {
    RawSignal& signal = signals[static_cast<std::size_t>(n)];
    const auto field = [&](std::int64_t fieldsOffset, std::int64_t width) {
      return all.substr(static_cast<std::size_t>(fieldsOffset * count + n * width), static_cast<std::size_t>(width));
    };
    signal.label = std::string(field(0, kLabelWidth));
    signal.physicalMinimum = std::string(field(kPhysicalMinimumFields, kNumberWidth));
    signal.physicalMaximum = std::string(field(kPhysicalMaximumFields, kNumberWidth));
    signal.samplesPerRecord = fieldNumber(field(kSamplesPerRecordFields, kNumberWidth));
    signal.annotations = plus && (fieldText(signal.label) == "EDF Annotations" ||
                                  fieldText(signal.label) == "BDF Annotations");
    if (signal.samplesPerRecord < 1) unreadable(path + ": " + kFormatErrors);
    if (signal.annotations) continue;
    // The same signal as edflib's, or the two readings disagree on the file.
    if (edflibSignal >= header.edfsignals ||
        header.signalparam[edflibSignal].smp_in_datarecord != signal.samplesPerRecord) {
      unreadable(path + ": " + kFormatErrors);
    }
    ++edflibSignal;
  }
  if (edflibSignal != header.edfsignals) unreadable(path + ": " + kFormatErrors);
  return signals;
}

// One annotation signal's bytes in one data record: TALs of the form
// "+ONSET[\x15DURATION]\x14TEXT\x14...\x14\x00", then zeros.  The first TAL
// of a record's first annotation signal holds the record's start time.
// The onsets are kept as written; false when the bytes are no TALs.
bool readTals(std::string_view bytes, bool timekeeping, ExactSeconds& recordStart,
              std::vector<Annotation>& annotations) {
  std::size_t at = 0;
  bool first = timekeeping;
  while (at < bytes.size() && bytes[at] != '\0') {
    const std::size_t onsetEnd = bytes.find_first_of(std::string_view("\x14\x15", 2), at);
    ExactSeconds onset;
    if (onsetEnd == std::string_view::npos || (bytes[at] != '+' && bytes[at] != '-') ||
        !ExactSeconds::parse(bytes.substr(at, onsetEnd - at), onset)) {
      return false;
    }
    at = onsetEnd;
    if (bytes[at] == kDurationMark) {
      at = bytes.find(kTextEnd, at);
      if (at == std::string_view::npos) return false;
    }
    ++at;  // past the onset's \x14
    bool firstText = true;
    while (true) {
      const std::size_t textEnd = bytes.find(kTextEnd, at);
      if (textEnd == std::string_view::npos) return false;
      const std::string_view text = bytes.substr(at, textEnd - at);
      if (text.find('\0') != std::string_view::npos) return false;
      if (first && firstText) {
        if (!text.empty()) return false;  // a record's start time carries no text
        recordStart = onset;
      } else if (!text.empty()) {
        annotations.push_back({onset, std::string(text)});
      }
      firstText = false;
      at = textEnd + 1;
      if (at >= bytes.size()) return false;
      if (bytes[at] == '\0') break;
    }
    ++at;  // past the TAL's \x00
    first = false;
  }
  return !timekeeping || !first;
}

// A record's start in whole units of 100 ns, the rest cut off as the EDF
// library counts it, so that a writer's trailing digits (+0.30000000000000004)
// are no gap; false when it is too far out to count.
bool startInUnits(const ExactSeconds& start, std::int64_t& units) {
  constexpr std::size_t kUnitDecimals = 7;
  constexpr std::size_t kMaxUnitDigits = 18;  // below 2^63
  std::string digits = start.digits;
  if (start.decimals > kUnitDecimals) {
    const std::size_t cut = start.decimals - kUnitDecimals;
    digits = digits.size() > cut ? digits.substr(0, digits.size() - cut) : std::string();
  } else {
    digits += std::string(kUnitDecimals - start.decimals, '0');
  }
  if (digits.size() > kMaxUnitDigits) return false;
  units = digits.empty() ? 0 : std::stoll(digits);
  if (start.negative) units = -units;
  return true;
}

// How a data record is laid out.
struct RecordLayout {
  std::int64_t headerBytes = 0, recordBytes = 0;
  int sampleBytes = kEdfSampleBytes;
};

// Every annotation of the file, its onset from the first sample.  Each data
// record must start where the one before ended: an EDF+C file with a gap
// would put samples at the wrong times.
std::vector<Annotation> readAnnotations(int fd, const std::string& path, const std::vector<RawSignal>& signals,
                                        const RecordLayout& layout, std::int64_t records,
                                        std::int64_t recordDuration) {
  std::vector<Annotation> annotations;
  std::vector<std::pair<std::int64_t, std::size_t>> places;  // offset, bytes
  std::int64_t offset = 0;
  for (const RawSignal& signal : signals) {
    const std::int64_t bytes = signal.samplesPerRecord * layout.sampleBytes;
    if (signal.annotations) places.emplace_back(offset, static_cast<std::size_t>(bytes));
    offset += bytes;
  }
  if (places.empty()) return annotations;
  ExactSeconds firstStart;
  std::string bytes;
  for (std::int64_t record = 0; record < records; ++record) {
    ExactSeconds recordStart;
    for (std::size_t p = 0; p < places.size(); ++p) {
      bytes.resize(places[p].second);
      if (!readAt(fd, layout.headerBytes + record * layout.recordBytes + places[p].first, bytes.data(),
                  bytes.size()) ||
          !readTals(bytes, p == 0, recordStart, annotations)) {
        unreadable(path + ": " + kFormatErrors);
      }
    }
    if (record == 0) firstStart = recordStart;
    std::int64_t units = 0, firstUnits = 0;
    std::int64_t expected = 0;
    if (!startInUnits(recordStart, units) || !startInUnits(firstStart, firstUnits) ||
        __builtin_mul_overflow(record, recordDuration, &expected) || units - firstUnits != expected) {
      unreadable(path + ": " + kFormatErrors);
    }
  }
  for (Annotation& annotation : annotations) annotation.onset = subtractSeconds(annotation.onset, firstStart);
  // "The first annotation flash" is the earliest one, whatever order the
  // file keeps them in.
  std::stable_sort(annotations.begin(), annotations.end(), [](const Annotation& a, const Annotation& b) {
    return compareSeconds(a.onset, b.onset) < 0;
  });
  return annotations;
}

// Where the edflib signal n lies in a record, and its exact scaling.
EdfChannel channelPlace(const std::string& path, const std::vector<RawSignal>& signals, int n,
                        const edf_param_struct& parameters, const std::string& label, int sampleBytes) {
  EdfChannel channel;
  channel.offset = 0;
  int seen = -1;
  for (const RawSignal& signal : signals) {
    if (!signal.annotations && ++seen == n) {
      channel.samplesPerRecord = signal.samplesPerRecord;
      if (!PhysicalScaling::fromHeaderTexts(signal.physicalMinimum, signal.physicalMaximum, parameters.dig_min,
                                            parameters.dig_max, channel.scaling)) {
        unreadable(path + ": channel " + vexlan::quoted(label) + ": physical range \"" +
                   std::string(fieldText(signal.physicalMinimum)) + "\" to \"" +
                   std::string(fieldText(signal.physicalMaximum)) +
                   "\" is not a decimal range this program scales exactly");
      }
      return channel;
    }
    channel.offset += signal.samplesPerRecord * sampleBytes;
  }
  unreadable(path + ": " + kFormatErrors);
}

}  // namespace

bool edfSupportBuiltIn() { return true; }

EdfRecording EdfRecording::open(const std::string& path, const ChannelLabels& labels) {
  EdfRecording recording;
  recording.path_ = path;
  recording.labels_ = labels;
  // edf_hdr_struct is large (over 200 kB with its signal table): not on the stack.
  auto header = std::make_unique<edf_hdr_struct>();
  // edflib checks the header and the file's size; the annotations it would
  // read are read below, at the precision of their texts.
  if (edfopen_file_readonly(path.c_str(), header.get(), EDFLIB_DO_NOT_READ_ANNOTATIONS) != 0) {
    unreadable(path + ": " + openFailure(header->filetype));
  }
  edfclose_file(header->handle);
  recording.fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);  // closed by the destructor
  if (recording.fd_ < 0) unreadable(path + ": " + openFailure(EDFLIB_NO_SUCH_FILE_OR_DIRECTORY));
  const bool bdf = header->filetype == EDFLIB_FILETYPE_BDF || header->filetype == EDFLIB_FILETYPE_BDFPLUS;
  recording.sampleBytes_ = bdf ? kBdfSampleBytes : kEdfSampleBytes;
  const std::vector<RawSignal> signals = readRawSignals(recording.fd_, *header, path);
  recording.headerBytes_ = kFixedHeaderBytes * static_cast<std::int64_t>(signals.size() + 1);
  recording.recordBytes_ = 0;
  for (const RawSignal& signal : signals) recording.recordBytes_ += signal.samplesPerRecord * recording.sampleBytes_;

  const int rightSignal = findSignal(*header, path, labels.right);
  const int leftSignal = findSignal(*header, path, labels.left);
  const edf_param_struct& right = header->signalparam[rightSignal];
  const edf_param_struct& left = header->signalparam[leftSignal];
  const SampleRate rightRate{right.smp_in_datarecord, header->datarecord_duration};
  const SampleRate leftRate{left.smp_in_datarecord, header->datarecord_duration};
  if (!(rightRate == leftRate)) {
    unreadable(path + ": channels " + vexlan::quoted(labels.right) + " and " +
               vexlan::quoted(labels.left) + " differ in sample rate (" + rightRate.text() +
               " and " + leftRate.text() + ")");
  }
  recording.rate_ = rightRate;
  recording.sampleCount_ = right.smp_in_file;
  recording.right_ = channelPlace(path, signals, rightSignal, right, labels.right, recording.sampleBytes_);
  recording.left_ = channelPlace(path, signals, leftSignal, left, labels.left, recording.sampleBytes_);
  recording.annotations_ =
      readAnnotations(recording.fd_, path, signals,
                      {recording.headerBytes_, recording.recordBytes_, recording.sampleBytes_},
                      header->datarecords_in_file, header->datarecord_duration);
  return recording;
}

EdfRecording::EdfRecording(EdfRecording&& other) noexcept
    : path_(std::move(other.path_)),
      labels_(std::move(other.labels_)),
      fd_(std::exchange(other.fd_, -1)),
      right_(other.right_),
      left_(other.left_),
      headerBytes_(other.headerBytes_),
      recordBytes_(other.recordBytes_),
      sampleBytes_(other.sampleBytes_),
      rate_(other.rate_),
      sampleCount_(other.sampleCount_),
      annotations_(std::move(other.annotations_)) {}

EdfRecording::~EdfRecording() {
  if (fd_ >= 0) ::close(fd_);
}

void EdfRecording::readChannel(const EdfChannel& channel, const std::string& label, std::int64_t firstRow,
                               std::int64_t count, std::vector<float>& out) const {
  out.clear();
  out.reserve(static_cast<std::size_t>(count));
  std::vector<unsigned char> block(static_cast<std::size_t>(channel.samplesPerRecord * sampleBytes_));
  const std::int64_t first = firstRow - 1;
  for (std::int64_t record = first / channel.samplesPerRecord; out.size() < static_cast<std::size_t>(count);
       ++record) {
    if (!readAt(fd_, headerBytes_ + record * recordBytes_ + channel.offset, block.data(), block.size())) {
      unreadable(path_ + ": channel " + vexlan::quoted(label) + " cannot be read");
    }
    const std::int64_t from = std::max<std::int64_t>(first - record * channel.samplesPerRecord, 0);
    for (std::int64_t j = from; j < channel.samplesPerRecord && out.size() < static_cast<std::size_t>(count); ++j) {
      const unsigned char* sample = block.data() + j * sampleBytes_;
      // Little-endian two's complement of 16 or 24 bits.
      std::int64_t digital = sample[0] | (sample[1] << 8);
      if (sampleBytes_ == kBdfSampleBytes) digital |= static_cast<std::int64_t>(sample[2]) << 16;
      const std::int64_t signBit = std::int64_t{1} << (8 * sampleBytes_ - 1);
      digital = (digital ^ signBit) - signBit;
      const float value = channel.scaling.physical(digital);
      if (!std::isfinite(value)) {
        unreadable(path_ + ": channel " + vexlan::quoted(label) + ", row " +
                   std::to_string(firstRow + static_cast<std::int64_t>(out.size())) +
                   ": value beyond the single-precision range");
      }
      out.push_back(value);
    }
  }
}

void EdfRecording::readRows(std::int64_t firstRow, std::int64_t count, std::vector<float>& right,
                            std::vector<float>& left) const {
  const std::int64_t lastRow = firstRow + count - 1;
  if (firstRow < 1 || lastRow > sampleCount_) {
    unreadable(path_ + ": rows " + std::to_string(firstRow) + " to " +
               std::to_string(lastRow) + " needed, the recording has " +
               std::to_string(sampleCount_) + " rows");
  }
  readChannel(right_, labels_.right, firstRow, count, right);
  readChannel(left_, labels_.left, firstRow, count, left);
}

#else

}  // namespace

bool edfSupportBuiltIn() { return false; }

EdfRecording EdfRecording::open(const std::string& path, const ChannelLabels&) {
  unreadable(path + ": EDF/BDF support is missing (this program was built without edflib)");
}

EdfRecording::EdfRecording(EdfRecording&& other) noexcept
    : path_(std::move(other.path_)), labels_(std::move(other.labels_)) {}

EdfRecording::~EdfRecording() = default;

void EdfRecording::readRows(std::int64_t, std::int64_t, std::vector<float>&,
                            std::vector<float>&) const {}

#endif

void EdfRecording::requireFrequency(float frequency) const {
  if (rate_.binary32() != frequency) {
    unreadable(path_ + ": channels " + vexlan::quoted(labels_.right) + " and " +
               vexlan::quoted(labels_.left) + " are sampled at " + rate_.text() +
               ", not at the requested " + shortestDataText(frequency) + " Hz");
  }
}

std::int64_t EdfRecording::resolveStimulus(std::string_view stimulus) const {
  StimulusChoice choice;
  try {
    choice = parseStimulus(stimulus);
  } catch (const Error& error) {
    throw error.within(path_ + ": ");
  }
  return resolveStimulusRow(choice, stimulus, annotations_, rate_, sampleCount_, path_);
}

}  // namespace vexlan
