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

// The labels of the signals that hold samples, and the signal of each.
struct SampleSignals {
  std::vector<std::string> labels;
  std::vector<std::size_t> signal;
};

SampleSignals sampleSignals(const EdfHeader& header) {
  SampleSignals found;
  for (std::size_t n = 0; n < header.signals.size(); ++n) {
    if (header.signals[n].annotations) continue;
    found.labels.push_back(header.signals[n].label);
    found.signal.push_back(n);
  }
  return found;
}

// Where signal n lies in a record, and its exact scaling.
EdfChannel channelPlace(const std::string& path, const EdfHeader& header, std::size_t n) {
  EdfChannel channel;
  for (std::size_t before = 0; before < n; ++before) {
    channel.offset += header.signals[before].samplesPerRecord * header.sampleBytes;
  }
  const EdfSignalHeader& signal = header.signals[n];
  channel.samplesPerRecord = signal.samplesPerRecord;
  if (!PhysicalScaling::fromHeaderTexts(signal.physicalMinimum, signal.physicalMaximum, signal.digitalMinimum,
                                        signal.digitalMaximum, channel.scaling)) {
    unreadable(path + ": channel " + vexlan::quoted(trimmed(signal.label, " ")) + ": physical range \"" +
               std::string(trimmed(signal.physicalMinimum, " ")) + "\" to \"" +
               std::string(trimmed(signal.physicalMaximum, " ")) +
               "\" is not a decimal range this program scales exactly");
  }
  return channel;
}

std::int64_t digitalAt(const unsigned char* sample, int sampleBytes) {
  // Little-endian two's complement of 16 or 24 bits.
  std::int64_t digital = sample[0] | (sample[1] << 8);
  if (sampleBytes == kBdfSampleBytes) digital |= static_cast<std::int64_t>(sample[2]) << 16;
  const std::int64_t signBit = std::int64_t{1} << (8 * sampleBytes - 1);
  return (digital ^ signBit) - signBit;
}

// One record's samples of a channel, its bytes as the file holds them.
void readChannelRecord(int fd, const std::string& path, const std::string& label, std::int64_t at,
                       std::vector<unsigned char>& block) {
  if (!readFileAt(fd, at, block.data(), block.size())) {
    unreadable(path + ": channel " + vexlan::quoted(label) + " cannot be read");
  }
}

}  // namespace

EdfRecording::EdfRecording(const std::string& path, const RecordingChannels& channels) {
  path_ = path;
  labels_ = channels.labels;
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);  // closed by the destructor
  if (fd_ < 0) unreadable(path + ": cannot be opened");
  try {
    const EdfHeader header = readEdfHeader(fd_, path);
    sampleBytes_ = header.sampleBytes;
    headerBytes_ = header.headerBytes;
    recordBytes_ = header.recordBytes;
    records_ = header.records;

    const SampleSignals signals = sampleSignals(header);
    const auto rateOf = [&](std::size_t n) { return SampleRate{header.signals[n].samplesPerRecord, header.recordDuration}; };
    // Every channel a side reads shares the rate of the right side's first.
    std::size_t first = 0;
    bool haveFirst = false;
    bool sameUnit = true;
    const auto place = [&](const std::string& wanted, SideChannels& side) {
      const Side found = findSide(signals.labels, wanted, path, "channel");
      side.label = wanted;
      side.derived = found.derived;
      for (const std::size_t index : {found.plus, found.minus}) {
        const std::size_t n = signals.signal[index];
        if (!haveFirst) {
          first = n;
          haveFirst = true;
        } else if (header.signals[n].physicalDimension != header.signals[first].physicalDimension) {
          sameUnit = false;
        }
        if (!(rateOf(n) == rateOf(first))) {
          unreadable(path + ": channels " + vexlan::quoted(trimmed(header.signals[first].label, " ")) + " and " +
                     vexlan::quoted(trimmed(header.signals[n].label, " ")) + " differ in sample rate (" +
                     rateOf(first).text() + " and " + rateOf(n).text() + ")");
        }
        (index == found.plus ? side.plus : side.minus) = channelPlace(path, header, n);
        if (!found.derived) break;
      }
    };
    place(labels_.right, right_);
    place(labels_.left, left_);
    rate_ = rateOf(first);
    if (sameUnit) unit_ = header.signals[first].physicalDimension;
    sampleCount_ = rate_.samplesPerRecord * header.records;  // bounded by the file's size
    annotations_ = readAnnotations(fd_, path, header);
    if (!channels.markers.empty()) {
      const Side trigger = findSide(signals.labels, channels.markers, path, "channel");
      if (trigger.derived) unreadable(path + ": the marker channel " + vexlan::quoted(channels.markers) + " is one channel");
      const std::size_t n = signals.signal[trigger.plus];
      std::int64_t mask = channels.markerMask;
      if (mask < 0) mask = header.bdf && labelKey(header.signals[n].label) == labelKey(kStatusLabel) ? kStatusMarkerMask : -1;
      scanMarkers(channelPlace(path, header, n), channels.markers, mask);
    }
  } catch (...) {
    ::close(fd_);
    throw;
  }
}

EdfRecording::~EdfRecording() { ::close(fd_); }

void EdfRecording::readDigital(const EdfChannel& channel, const std::string& label, std::int64_t firstRow,
                               std::int64_t count, std::vector<std::int64_t>& out) const {
  out.clear();
  out.reserve(static_cast<std::size_t>(count));
  std::vector<unsigned char> block(static_cast<std::size_t>(channel.samplesPerRecord * sampleBytes_));
  const std::int64_t first = firstRow - 1;
  for (std::int64_t record = first / channel.samplesPerRecord; out.size() < static_cast<std::size_t>(count);
       ++record) {
    readChannelRecord(fd_, path_, label, headerBytes_ + record * recordBytes_ + channel.offset, block);
    const std::int64_t from = std::max<std::int64_t>(first - record * channel.samplesPerRecord, 0);
    for (std::int64_t j = from; j < channel.samplesPerRecord && out.size() < static_cast<std::size_t>(count); ++j)
      out.push_back(digitalAt(block.data() + j * sampleBytes_, sampleBytes_));
  }
}

void EdfRecording::readSide(const SideChannels& side, std::int64_t firstRow, std::int64_t count,
                            std::vector<float>& out) const {
  std::vector<std::int64_t> plus, minus;
  readDigital(side.plus, side.label, firstRow, count, plus);
  if (side.derived) readDigital(side.minus, side.label, firstRow, count, minus);
  out.resize(static_cast<std::size_t>(count));
  for (std::size_t k = 0; k < out.size(); ++k) {
    const float value = side.derived ? nearestBinary32OfDifference(side.plus.scaling.exact(plus[k]),
                                                                   side.minus.scaling.exact(minus[k]))
                                     : side.plus.scaling.physical(plus[k]);
    if (!std::isfinite(value)) {
      unreadable(path_ + ": channel " + vexlan::quoted(side.label) + ", row " +
                 std::to_string(firstRow + static_cast<std::int64_t>(k)) +
                 ": value beyond the single-precision range");
    }
    out[k] = value;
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
  readSide(right_, firstRow, count, right);
  readSide(left_, firstRow, count, left);
}

// The marker channel's codes, record by record, in the memory of one
// record: each sample's physical value to the nearest whole number (the
// digital value itself where the scaling is one to one, as BioSemi's
// Status is), masked.  A marker channel at another rate than the sides puts its marker
// at the first row at or after the marker's time.
void EdfRecording::scanMarkers(const EdfChannel& channel, const std::string& label, std::int64_t mask) {
  hasMarkers_ = true;
  MarkerScan scan;
  std::vector<Marker> found;
  const std::int64_t perRecord = channel.samplesPerRecord;
  std::vector<unsigned char> block(static_cast<std::size_t>(perRecord * sampleBytes_));
  // A trigger channel holds one value for long stretches: each value is
  // scaled once (a 128-bit division) and its code kept until the value changes.
  std::int64_t lastDigital = 0;
  std::int64_t lastCode = channel.scaling.nearestWhole(lastDigital) & mask;
  for (std::int64_t record = 0; record < records_; ++record) {
    readChannelRecord(fd_, path_, label, headerBytes_ + record * recordBytes_ + channel.offset, block);
    for (std::int64_t j = 0; j < perRecord; ++j) {
      const std::int64_t sample = record * perRecord + j;
      const std::int64_t digital = digitalAt(block.data() + j * sampleBytes_, sampleBytes_);
      if (digital != lastDigital) {
        lastDigital = digital;
        lastCode = channel.scaling.nearestWhole(digital) & mask;
      }
      found.clear();
      scan.add(lastCode, sample + 1, found);
      for (Marker& marker : found) {
        if (perRecord != rate_.samplesPerRecord) {
          const Int128 row = ceilingQuotient(static_cast<Int128>(sample) * rate_.samplesPerRecord, perRecord) + 1;
          if (row > sampleCount_) continue;  // after the last sample of the sides
          marker.row = static_cast<std::int64_t>(row);
        }
        markers_.push_back(std::move(marker));
      }
    }
  }
}

}  // namespace vexlan
