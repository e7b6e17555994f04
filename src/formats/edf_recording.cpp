// One EDF/BDF recording, read from the file's own bytes alone: its header
// (edf_header.cpp), the samples at their exact scaling and the annotations
// at the precision of their texts.  No library reads the file, so that
// headers other programs accept are accepted here, every build reads them
// and many threads may read at once.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "export/export.h"
#include "formats/edf.h"

namespace vexlan {
namespace {

// The separators of a time-stamped annotation list (TAL).
constexpr char kDurationMark = '\x15';
constexpr char kTextEnd = '\x14';

// The signal whose label matches `label`, annotation signals aside; throws
// for none or two.
std::size_t findSignal(const EdfHeader& header, const std::string& path, const std::string& label) {
  const std::string key = labelKey(label);
  std::size_t found = header.signals.size();
  std::string present;
  for (std::size_t n = 0; n < header.signals.size(); ++n) {
    const EdfSignalHeader& signal = header.signals[n];
    if (signal.annotations) continue;
    if (labelKey(signal.label) == key) {
      if (found < header.signals.size()) unreadable(path + ": two channels are labelled " + vexlan::quoted(label));
      found = n;
    }
    if (!present.empty()) present += ", ";
    present += trimmed(signal.label, " ");
  }
  if (found == header.signals.size()) {
    unreadable(path + ": no channel labelled " + vexlan::quoted(label) + " (the channels are " +
               present + ")");
  }
  return found;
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
        annotations.push_back({onset, std::string(text), {}, 0});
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

// Every annotation of the file, its onset from the first sample.  Each data
// record must start where the one before ended: an EDF+C file with a gap
// would put samples at the wrong times.
std::vector<Annotation> readAnnotations(int fd, const std::string& path, const EdfHeader& header) {
  std::vector<Annotation> annotations;
  std::vector<std::pair<std::int64_t, std::size_t>> places;  // offset, bytes
  std::int64_t offset = 0;
  for (const EdfSignalHeader& signal : header.signals) {
    const std::int64_t bytes = signal.samplesPerRecord * header.sampleBytes;
    if (signal.annotations) places.emplace_back(offset, static_cast<std::size_t>(bytes));
    offset += bytes;
  }
  if (places.empty()) return annotations;
  ExactSeconds firstStart;
  std::string bytes;
  for (std::int64_t record = 0; record < header.records; ++record) {
    ExactSeconds recordStart;
    const std::string where = path + ": data record " + std::to_string(record + 1);
    for (std::size_t p = 0; p < places.size(); ++p) {
      bytes.resize(places[p].second);
      const std::int64_t at = header.headerBytes + record * header.recordBytes + places[p].first;
      if (!readFileAt(fd, at, bytes.data(), bytes.size())) unreadable(where + " cannot be read");
      if (!readTals(bytes, p == 0, recordStart, annotations)) {
        unreadable(where + ", byte " + std::to_string(at) + ": the annotation signal holds no " +
                   "time-stamped annotation list" + (p == 0 ? " with the record's start" : ""));
      }
    }
    if (record == 0) firstStart = recordStart;
    std::int64_t units = 0, firstUnits = 0;
    std::int64_t expected = 0;
    const bool overflow = __builtin_mul_overflow(record, header.recordDuration, &expected);
    if (!timeUnitsOf(recordStart, units) || !timeUnitsOf(firstStart, firstUnits) || overflow ||
        units - firstUnits != expected) {
      unreadable(where + " starts " + subtractSeconds(recordStart, firstStart).text() +
                 " s after the first, not " + (overflow ? "in time" : timeUnitsText(expected) + " s") +
                 " (a gap in a continuous recording)");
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

// Where signal n lies in a record, and its exact scaling.
EdfChannel channelPlace(const std::string& path, const EdfHeader& header, std::size_t n, const std::string& label) {
  EdfChannel channel;
  for (std::size_t before = 0; before < n; ++before) {
    channel.offset += header.signals[before].samplesPerRecord * header.sampleBytes;
  }
  const EdfSignalHeader& signal = header.signals[n];
  channel.samplesPerRecord = signal.samplesPerRecord;
  if (!PhysicalScaling::fromHeaderTexts(signal.physicalMinimum, signal.physicalMaximum, signal.digitalMinimum,
                                        signal.digitalMaximum, channel.scaling)) {
    unreadable(path + ": channel " + vexlan::quoted(label) + ": physical range \"" +
               std::string(trimmed(signal.physicalMinimum, " ")) + "\" to \"" +
               std::string(trimmed(signal.physicalMaximum, " ")) +
               "\" is not a decimal range this program scales exactly");
  }
  return channel;
}

}  // namespace

EdfRecording EdfRecording::open(const std::string& path, const ChannelLabels& labels) {
  EdfRecording recording;
  recording.path_ = path;
  recording.labels_ = labels;
  recording.fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);  // closed by the destructor
  if (recording.fd_ < 0) unreadable(path + ": cannot be opened");
  const EdfHeader header = readEdfHeader(recording.fd_, path);
  recording.sampleBytes_ = header.sampleBytes;
  recording.headerBytes_ = header.headerBytes;
  recording.recordBytes_ = header.recordBytes;

  const std::size_t rightSignal = findSignal(header, path, labels.right);
  const std::size_t leftSignal = findSignal(header, path, labels.left);
  const SampleRate rightRate{header.signals[rightSignal].samplesPerRecord, header.recordDuration};
  const SampleRate leftRate{header.signals[leftSignal].samplesPerRecord, header.recordDuration};
  if (!(rightRate == leftRate)) {
    unreadable(path + ": channels " + vexlan::quoted(labels.right) + " and " +
               vexlan::quoted(labels.left) + " differ in sample rate (" + rightRate.text() +
               " and " + leftRate.text() + ")");
  }
  recording.rate_ = rightRate;
  recording.sampleCount_ = rightRate.samplesPerRecord * header.records;  // bounded by the file's size
  recording.right_ = channelPlace(path, header, rightSignal, labels.right);
  recording.left_ = channelPlace(path, header, leftSignal, labels.left);
  recording.annotations_ = readAnnotations(recording.fd_, path, header);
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
    if (!readFileAt(fd_, headerBytes_ + record * recordBytes_ + channel.offset, block.data(), block.size())) {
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
