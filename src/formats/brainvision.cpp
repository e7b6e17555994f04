// BrainVision recordings: the header's sections read as key=value lines,
// the binary samples read by row with pread (never the whole file, nothing
// shared between readers), each sample the exact product of its stored
// value and its channel's resolution text, rounded once to binary32 in µV,
// and the marker file's markers as annotations counted in data points.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <utility>
#include <string>
#include <string_view>
#include <vector>

#include "formats/brainvision.h"
#include "formats/edf.h"
#include "support/exact_arithmetic.h"
#include "support/utf8_text.h"

namespace vexlan {
namespace {

// A header or marker file is text of a few kilobytes; anything far larger
// is no BrainVision text file.
constexpr std::size_t kMaxTextBytes = std::size_t{64} << 20;
// The bytes read at once from the data file, so that memory stays bounded
// whatever the recording's length.
constexpr std::int64_t kBlockBytes = std::int64_t{1} << 20;
// A resolution or sampling interval keeps at most 18 significant digits,
// so that its product with a 32-bit sample or a 64-bit position fits in
// 128 bits; its power of ten stays within what ExactValue holds.
constexpr int kMaxDecimalDigits = 18;
constexpr int kMaxDecimalExponent = 300;
constexpr std::int64_t kMaxChannels = 1 << 20;
// Powers of ten of each voltage unit relative to µV.
constexpr int kNanovolts = -3, kMillivolts = 3, kVolts = 6;

constexpr std::string_view kHeaderFirstLines[] = {"Brain Vision Data Exchange Header File",
                                                  "BrainVision Data Exchange Header File",
                                                  "BrainVision Core Data Format"};
constexpr std::string_view kMarkerFirstLines[] = {"Brain Vision Data Exchange Marker File",
                                                  "BrainVision Data Exchange Marker File",
                                                  "BrainVision Core Data Format"};
constexpr std::string_view kNewSegment = "New Segment";

bool equalNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return (x >= 'A' && x <= 'Z' ? x + 32 : x) == (y >= 'A' && y <= 'Z' ? y + 32 : y);
         });
}

// "\1" stands for a comma within a field.
std::vector<std::string> commaFields(std::string_view text) {
  std::vector<std::string> fields(1);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == ',') {
      fields.emplace_back();
    } else if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == '1') {
      fields.back() += ',';
      ++i;
    } else {
      fields.back() += text[i];
    }
  }
  return fields;
}

// A count written as plain decimal digits: "487" -> 487; false for a
// sign, a point or more than 18 digits.
bool parseCount(std::string_view text, std::int64_t& count) {
  text = trimmed(text);
  if (text.empty() || text.size() > kMaxDecimalDigits ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return false;
  count = 0;
  for (const char c : text) count = count * 10 + (c - '0');
  return true;
}

std::string decimalText(Int128 value) {
  if (value == 0) return "0";
  std::string digits;
  for (; value > 0; value /= 10) digits.insert(digits.begin(), static_cast<char>('0' + static_cast<int>(value % 10)));
  return digits;
}

// A decimal text as digits * 10^exponent: "0.5" -> 5, -1; "1e3" -> 1, 3;
// "-0.25" -> -25, -2.  Blanks around it are allowed; false for anything
// else or more significant digits than kMaxDecimalDigits.
bool parseDecimal(std::string_view text, Int128& digits, int& exponent) {
  text = trimmed(text);
  std::size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) ++i;
  Int128 value = 0;
  int significant = 0, power = 0, seen = 0;
  bool point = false;
  for (; i < text.size() && ((text[i] >= '0' && text[i] <= '9') || (text[i] == '.' && !point)); ++i) {
    if (text[i] == '.') {
      point = true;
      continue;
    }
    ++seen;
    if (value != 0 || text[i] != '0') {
      if (++significant > kMaxDecimalDigits) return false;
      value = value * 10 + (text[i] - '0');
    }
    if (point) --power;
  }
  if (seen == 0) return false;
  if (i < text.size()) {
    if ((text[i] != 'e' && text[i] != 'E') || ++i == text.size()) return false;
    const bool exponentNegative = text[i] == '-';
    if (text[i] == '-' || text[i] == '+') ++i;
    if (i == text.size()) return false;
    int written = 0;
    for (; i < text.size(); ++i) {
      if (text[i] < '0' || text[i] > '9' || written > kMaxDecimalExponent) return false;
      written = written * 10 + (text[i] - '0');
    }
    power += exponentNegative ? -written : written;
  }
  for (; value != 0 && value % 10 == 0; value /= 10) ++power;
  if (value == 0) power = 0;
  if (power > kMaxDecimalExponent || power < -kMaxDecimalExponent) return false;
  digits = negative ? -value : value;
  exponent = power;
  return true;
}

// One line of an INI-style text: KEY=VALUE within a [SECTION].
struct Entry {
  std::string section, key, value;
  int line = 0;
};

// A header or marker file as UTF-8 text: its entries, the codepage's
// texts converted.  Throws, naming the file, when it cannot be read or its
// first line is not one of `firstLines`.
struct TextFile {
  std::string path;
  std::vector<Entry> entries;
  bool latin1 = false;  // converted from Latin-1

  const Entry* find(std::string_view section, std::string_view key) const {
    for (const Entry& entry : entries)
      if (equalNoCase(entry.section, section) && equalNoCase(entry.key, key)) return &entry;
    return nullptr;
  }
  std::string where(const Entry& entry) const {
    return path + ": line " + std::to_string(entry.line) + ", " + entry.key;
  }
  // The trimmed value of a key the file must have.
  std::string required(std::string_view section, std::string_view key) const {
    const Entry* entry = find(section, key);
    if (entry == nullptr) unreadable(path + ": [" + std::string(section) + "] has no " + std::string(key));
    return std::string(trimmed(entry->value));
  }
};

// `kind` names the file in messages; a file without a Codepage is read as
// `latin1ByDefault` says.
TextFile readTextFile(const std::string& path, std::span<const std::string_view> firstLines,
                      std::string_view kind, bool latin1ByDefault) {
  std::ifstream stream(path, std::ios::binary);
  if (!stream) unreadable(path + ": cannot be opened");
  std::string bytes;
  char block[1 << 16];
  while (stream.read(block, sizeof block) || stream.gcount() > 0) {
    bytes.append(block, static_cast<std::size_t>(stream.gcount()));
    if (bytes.size() > kMaxTextBytes) unreadable(path + ": too large for a BrainVision text file");
  }
  if (stream.bad()) unreadable(path + ": cannot be read");
  std::string_view text = bytes;
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);

  TextFile file{path, {}, false};
  std::string section;
  int line = 0;
  for (std::size_t start = 0; start < text.size() || line == 0;) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view content = text.substr(start, end - start);
    if (content.ends_with('\r')) content.remove_suffix(1);
    start = end + 1;
    if (++line == 1) {
      if (std::none_of(firstLines.begin(), firstLines.end(),
                       [&](std::string_view first) { return content.starts_with(first); }))
        unreadable(path + ": not a BrainVision " + std::string(kind) +
                   " (its first line is not \"" + std::string(firstLines[0]) + " Version 1.0\")");
      continue;
    }
    const std::string_view bare = trimmed(content);
    if (bare.empty() || bare[0] == ';') continue;
    if (bare.front() == '[' && bare.back() == ']') {
      section = bare.substr(1, bare.size() - 2);
      continue;
    }
    const std::size_t equals = content.find('=');
    if (equals == std::string_view::npos) continue;  // free text, as [Comment] holds
    file.entries.push_back({section, std::string(trimmed(content.substr(0, equals))),
                            std::string(content.substr(equals + 1)), line});
  }

  // Texts in Latin-1 are turned into UTF-8, so that labels and marker
  // texts typed on a UTF-8 command line match them.
  const Entry* codepage = file.find("Common Infos", "Codepage");
  bool latin1 = latin1ByDefault;
  if (codepage != nullptr) {
    const std::string_view name = trimmed(codepage->value);
    if (equalNoCase(name, "UTF-8") || equalNoCase(name, "UTF8")) {
      latin1 = false;
    } else if (equalNoCase(name, "Latin-1") || equalNoCase(name, "Latin1") || equalNoCase(name, "ISO-8859-1") ||
               equalNoCase(name, "ANSI")) {
      latin1 = true;
    } else {
      unreadable(file.where(*codepage) + ": " + quoted(name) + " is not a codepage this program reads (UTF-8, Latin-1)");
    }
  }
  file.latin1 = latin1;
  if (latin1)
    for (Entry& entry : file.entries) entry.value = latin1ToUtf8(entry.value);
  return file;
}

// A file the header names, in the header's folder.  Names come from the
// file, so none may lead out of that folder: no absolute path, no "..".
std::string besideHeader(const TextFile& header, const Entry& entry) {
  const std::string name(trimmed(entry.value));
  bool outside = name.empty() || name[0] == '/';
  for (std::size_t start = 0; start <= name.size() && !outside;) {
    const std::size_t end = std::min(name.find('/', start), name.size());
    outside = name.substr(start, end - start) == "..";
    start = end + 1;
  }
  if (outside)
    unreadable(header.where(entry) + ": " + quoted(name) +
               " is not a file name within the header's folder (absolute paths and \"..\" are not followed)");
  const std::size_t slash = header.path.rfind('/');
  return slash == std::string::npos ? name : header.path.substr(0, slash + 1) + name;
}

enum class StoredFormat { Int16, Int32, Float32 };

// How one channel's stored values become µV: times digits * 10^exponent.
struct Scale {
  std::size_t channel = 0;
  Int128 digits = 1;
  int exponent = 0;
};

// One side of the montage: a channel or the difference of two.
struct SideSource {
  std::string label;
  Scale plus, minus;
  bool derived = false;
};

int unitExponent(std::string_view unit, bool& known) {
  known = true;
  if (unit.empty() || unit == "\xC2\xB5V" || unit == "\xCE\xBCV" || unit == "uV") return 0;
  if (unit == "nV") return kNanovolts;
  if (unit == "mV") return kMillivolts;
  if (unit == "V") return kVolts;
  known = false;
  return 0;
}

// Where the data file's samples lie and how they are stored.
struct Layout {
  int fd = -1;
  StoredFormat format = StoredFormat::Int16;
  int bytes = 2;
  std::int64_t channels = 0, rows = 0;
  bool vectorized = false;
  std::string path;  // the data file's
};

// Calls use(row, samples) for rows firstRow to firstRow + count - 1, with
// samples[k] the stored bytes of channel wanted[k] in that row, reading a
// block of rows at a time.
template <typename Use>
void readSamples(const Layout& layout, std::int64_t firstRow, std::int64_t count,
                 const std::vector<std::size_t>& wanted, Use&& use) {
  const std::int64_t rowBytes = layout.bytes * layout.channels;
  const std::int64_t blockRows = std::max<std::int64_t>(
      1, kBlockBytes / (layout.vectorized ? layout.bytes * static_cast<std::int64_t>(wanted.size()) : rowBytes));
  std::vector<unsigned char> buffer;
  std::vector<const unsigned char*> samples(wanted.size());
  for (std::int64_t done = 0; done < count;) {
    const std::int64_t n = std::min(blockRows, count - done);
    const std::int64_t first = firstRow - 1 + done;  // from 0
    bool read = true;
    if (layout.vectorized) {
      buffer.resize(static_cast<std::size_t>(n * layout.bytes) * wanted.size());
      for (std::size_t k = 0; k < wanted.size(); ++k)
        read = read && readFileAt(layout.fd, (static_cast<std::int64_t>(wanted[k]) * layout.rows + first) * layout.bytes,
                                  buffer.data() + k * static_cast<std::size_t>(n * layout.bytes),
                                  static_cast<std::size_t>(n * layout.bytes));
    } else {
      buffer.resize(static_cast<std::size_t>(n * rowBytes));
      read = readFileAt(layout.fd, first * rowBytes, buffer.data(), buffer.size());
    }
    if (!read) unreadable(layout.path + ": cannot be read");
    for (std::int64_t i = 0; i < n; ++i) {
      for (std::size_t k = 0; k < wanted.size(); ++k)
        samples[k] = layout.vectorized ? buffer.data() + (static_cast<std::int64_t>(k) * n + i) * layout.bytes
                                       : buffer.data() + i * rowBytes + static_cast<std::int64_t>(wanted[k]) * layout.bytes;
      use(first + i + 1, samples);
    }
    done += n;
  }
}

std::uint32_t littleEndian(const unsigned char* bytes, int count) {
  std::uint32_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[i];
  return value;
}

// A stored integer, or a stored binary32 as integer * 2^binaryExponent;
// false for an infinite or NaN binary32.
bool storedValue(const unsigned char* bytes, StoredFormat format, Int128& integer, int& binaryExponent) {
  const std::uint32_t word = littleEndian(bytes, format == StoredFormat::Int16 ? 2 : 4);
  binaryExponent = 0;
  switch (format) {
    case StoredFormat::Int16:
      integer = static_cast<std::int16_t>(word);
      return true;
    case StoredFormat::Int32:
      integer = static_cast<std::int32_t>(word);
      return true;
    case StoredFormat::Float32: {
      const std::uint32_t biased = word >> 23 & 0xFF, fraction = word & 0x7FFFFF;
      if (biased == 0xFF) return false;
      // The significand as an integer and its power of two (subnormals below 2^-126).
      integer = biased == 0 ? fraction : fraction | 0x800000;
      binaryExponent = (biased == 0 ? 1 : static_cast<int>(biased)) - 150;
      if (word >> 31) integer = -integer;
      return true;
    }
  }
  return false;
}

class BrainVisionRecording final : public SampledRecording {
 public:
  BrainVisionRecording(const std::string& path, const RecordingChannels& channels);
  void readRows(std::int64_t firstRow, std::int64_t count, std::vector<float>& right,
                std::vector<float>& left) const override;

 private:
  Scale scaleOf(const TextFile& header, const std::vector<std::vector<std::string>>& infos, std::size_t channel) const;
  void readMarkers(const TextFile& header, Int128 intervalDigits, int intervalExponent);
  void scanTrigger(std::size_t channel, const std::string& label, std::int64_t mask);

  // Closes the data file however the object ends, a constructor that
  // throws after opening it included.
  struct OwnedFile {
    int fd = -1;
    OwnedFile() = default;
    OwnedFile(const OwnedFile&) = delete;
    OwnedFile& operator=(const OwnedFile&) = delete;
    ~OwnedFile() {
      if (fd >= 0) ::close(fd);
    }
  };
  OwnedFile dataFile_;
  Layout layout_;
  SideSource right_, left_;
};

Scale BrainVisionRecording::scaleOf(const TextFile& header, const std::vector<std::vector<std::string>>& infos,
                                    std::size_t channel) const {
  const std::vector<std::string>& fields = infos[channel];
  const std::string where = header.path + ": channel " + quoted(trimmed(fields[0]));
  Scale scale{channel, 1, 0};
  const std::string_view resolution = fields.size() > 2 ? trimmed(fields[2]) : std::string_view();
  if (!resolution.empty() && !parseDecimal(resolution, scale.digits, scale.exponent))
    unreadable(where + ": resolution " + quoted(resolution) + " is not a decimal number of at most " +
               std::to_string(kMaxDecimalDigits) + " digits");
  const std::string_view unit = fields.size() > 3 ? trimmed(fields[3]) : std::string_view();
  bool known = false;
  scale.exponent += unitExponent(unit, known);
  if (!known) unreadable(where + ": unit " + quoted(unit) + " is not a voltage (uV, nV, mV or V)");
  return scale;
}

BrainVisionRecording::BrainVisionRecording(const std::string& path, const RecordingChannels& channels) {
  path_ = path;
  labels_ = channels.labels;
  unit_ = "\u00b5V";  // every channel's values are converted to µV
  // Files from before the Codepage key were written in Latin-1.
  const TextFile header = readTextFile(path, kHeaderFirstLines, "header", true);
  const std::string common = "Common Infos";

  const std::string dataFormat = header.required(common, "DataFormat");
  if (!equalNoCase(dataFormat, "BINARY"))
    unreadable(path + ": DataFormat " + quoted(dataFormat) + " is not read (only BINARY data files are)");
  const std::string orientation = header.required(common, "DataOrientation");
  layout_.vectorized = equalNoCase(orientation, "VECTORIZED");
  if (!layout_.vectorized && !equalNoCase(orientation, "MULTIPLEXED"))
    unreadable(path + ": DataOrientation " + quoted(orientation) + " is not read (only MULTIPLEXED and VECTORIZED are)");
  if (const Entry* type = header.find(common, "DataType"); type != nullptr && !equalNoCase(trimmed(type->value), "TIMEDOMAIN"))
    unreadable(header.where(*type) + ": " + quoted(trimmed(type->value)) + " is not read (only TIMEDOMAIN is)");
  const std::string binary = header.required("Binary Infos", "BinaryFormat");
  if (equalNoCase(binary, "INT_16")) {
    layout_.format = StoredFormat::Int16;
    layout_.bytes = 2;
  } else if (equalNoCase(binary, "INT_32") || equalNoCase(binary, "IEEE_FLOAT_32")) {
    layout_.format = equalNoCase(binary, "INT_32") ? StoredFormat::Int32 : StoredFormat::Float32;
    layout_.bytes = 4;
  } else {
    unreadable(path + ": BinaryFormat " + quoted(binary) + " is not read (only INT_16, INT_32 and IEEE_FLOAT_32 are)");
  }
  if (const Entry* order = header.find("Binary Infos", "UseBigEndianOrder");
      order != nullptr && equalNoCase(trimmed(order->value), "YES"))
    unreadable(header.where(*order) + ": big-endian samples are not read");

  const std::string count = header.required(common, "NumberOfChannels");
  if (!parseCount(count, layout_.channels) || layout_.channels < 1 || layout_.channels > kMaxChannels)
    unreadable(path + ": NumberOfChannels " + quoted(count) + " is not a number of channels");

  // The interval in µs, digits * 10^exponent; the rate in samples per unit of 100 ns.
  const std::string interval = header.required(common, "SamplingInterval");
  Int128 intervalDigits = 0;
  int intervalExponent = 0;
  if (!parseDecimal(interval, intervalDigits, intervalExponent) || intervalDigits <= 0 ||
      intervalExponent + 1 > kMaxDecimalDigits || intervalExponent + 1 < -kMaxDecimalDigits)
    unreadable(path + ": SamplingInterval " + quoted(interval) + " is not a number of microseconds");
  Int128 samples = 1, duration = intervalDigits;
  for (int e = intervalExponent + 1; e > 0; --e) duration *= 10;
  for (int e = intervalExponent + 1; e < 0; ++e) samples *= 10;
  Int128 common_ = samples;
  for (Int128 other = duration; other != 0;) common_ = std::exchange(other, common_ % other);
  if (duration / common_ > INT64_MAX || samples / common_ > INT64_MAX)
    unreadable(path + ": SamplingInterval " + quoted(interval) + " is not a number of microseconds");
  rate_ = {static_cast<std::int64_t>(samples / common_), static_cast<std::int64_t>(duration / common_)};

  // Chn=name,reference,resolution,unit, each channel once.
  std::vector<std::vector<std::string>> infos(static_cast<std::size_t>(layout_.channels));
  for (const Entry& entry : header.entries) {
    if (!equalNoCase(entry.section, "Channel Infos")) continue;
    std::int64_t number = 0;
    if (entry.key.size() <= 2 || !equalNoCase(entry.key.substr(0, 2), "Ch") || !parseCount(entry.key.substr(2), number) ||
        number < 1 || number > layout_.channels)
      unreadable(header.where(entry) + ": not a channel from Ch1 to Ch" + std::to_string(layout_.channels));
    std::vector<std::string>& fields = infos[static_cast<std::size_t>(number - 1)];
    if (!fields.empty()) unreadable(header.where(entry) + ": the channel is described twice");
    fields = commaFields(entry.value);
  }
  std::vector<std::string> labels;
  for (std::size_t n = 0; n < infos.size(); ++n) {
    if (infos[n].empty()) unreadable(path + ": [Channel Infos] has no Ch" + std::to_string(n + 1));
    labels.push_back(infos[n][0]);
  }
  const auto sideOf = [&](const std::string& wanted) {
    const Side side = findSide(labels, wanted, path, "channel");
    return SideSource{wanted, scaleOf(header, infos, side.plus), side.derived ? scaleOf(header, infos, side.minus) : Scale{},
                      side.derived};
  };
  right_ = sideOf(channels.labels.right);
  left_ = sideOf(channels.labels.left);

  const Entry* dataFile = header.find(common, "DataFile");
  if (dataFile == nullptr) unreadable(path + ": [Common Infos] has no DataFile");
  layout_.path = besideHeader(header, *dataFile);
  layout_.fd = dataFile_.fd = ::open(layout_.path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat status {};
  if (layout_.fd < 0 || ::fstat(layout_.fd, &status) != 0 || !S_ISREG(status.st_mode))
    unreadable(layout_.path + ": cannot be opened (the data file of " + path + ")");
  const std::int64_t rowBytes = layout_.bytes * layout_.channels;
  if (status.st_size % rowBytes != 0)
    unreadable(layout_.path + ": " + std::to_string(status.st_size) + " bytes are no whole number of samples of " +
               std::to_string(layout_.channels) + " channels of " + std::to_string(layout_.bytes) + " bytes");
  layout_.rows = status.st_size / rowBytes;
  sampleCount_ = layout_.rows;

  readMarkers(header, intervalDigits, intervalExponent);
  if (!channels.markers.empty()) {
    const Side trigger = findSide(labels, channels.markers, path, "channel");
    if (trigger.derived) unreadable(path + ": the marker channel " + quoted(channels.markers) + " is one channel, not a difference");
    scanTrigger(trigger.plus, channels.markers, channels.markerMask);
  }
}

void BrainVisionRecording::readMarkers(const TextFile& header, Int128 intervalDigits, int intervalExponent) {
  const Entry* markerEntry = header.find("Common Infos", "MarkerFile");
  if (markerEntry == nullptr) return;
  const TextFile markers = readTextFile(besideHeader(header, *markerEntry), kMarkerFirstLines, "marker file", header.latin1);
  // Mkn=type,description,position,size,channel[,date], position from 1.
  std::vector<Annotation> all;
  for (const Entry& entry : markers.entries) {
    if (!equalNoCase(entry.section, "Marker Infos")) continue;
    const std::vector<std::string> fields = commaFields(entry.value);
    std::int64_t position = 0;
    if (fields.size() < 3 || !parseCount(fields[2], position) || position < 1)
      unreadable(markers.where(entry) + ": no marker TYPE,DESCRIPTION,POSITION with a position from 1");
    // Seconds from the first sample: (position - 1) * interval, exactly.
    ExactSeconds onset;
    const std::string digits = decimalText(Int128{position - 1} * intervalDigits);
    int decimals = 6 - intervalExponent;  // µs
    onset.digits = digits == "0" ? "" : digits;
    if (!onset.digits.empty() && decimals < 0) onset.digits += std::string(static_cast<std::size_t>(-decimals), '0');
    for (; decimals > 0 && onset.digits.ends_with('0'); --decimals) onset.digits.pop_back();
    onset.decimals = onset.digits.empty() ? 0 : static_cast<std::size_t>(std::max(decimals, 0));
    all.push_back({onset, fields[1], fields[0], position});
  }
  std::stable_sort(all.begin(), all.end(), [](const Annotation& a, const Annotation& b) { return a.row < b.row; });
  bool segment = false;
  for (Annotation& annotation : all) {
    if (annotation.type == kNewSegment) {
      // A second segment starts after a pause: the rows would not be one
      // continuous time line.
      if (segment)
        unreadable(markers.path + ": discontinuous recording (a \"New Segment\" marker at position " +
                   std::to_string(annotation.row) + "), not supported");
      segment = true;
    }
    if (!annotation.text.empty()) annotations_.push_back(std::move(annotation));
  }
}

void BrainVisionRecording::scanTrigger(std::size_t channel, const std::string& label, std::int64_t mask) {
  hasMarkers_ = true;
  MarkerScan scan;
  readSamples(layout_, 1, layout_.rows, {channel}, [&](std::int64_t row, const std::vector<const unsigned char*>& samples) {
    Int128 integer = 0;
    int binaryExponent = 0;
    const bool finite = storedValue(samples[0], layout_.format, integer, binaryExponent);
    // A binary32 code must be a whole number: its fraction bits below 2^0 all zero.
    const bool whole = finite && (binaryExponent >= 0 || integer % (Int128{1} << std::min(-binaryExponent, 126)) == 0);
    const auto refuse = [&](std::string_view why) {
      unreadable(path_ + ": marker channel " + quoted(label) + ", row " + std::to_string(row) + ": " + std::string(why));
    };
    if (!whole) refuse("the stored value is not a whole number");
    std::int64_t code = 0;
    if (integer == 0) {
      code = 0;  // a zero's exponent may lie far below any shift
    } else if (binaryExponent >= 0) {
      if (binaryExponent > 38) refuse("the stored value is beyond 64 bits");
      code = static_cast<std::int64_t>(integer << binaryExponent);
    } else {
      code = static_cast<std::int64_t>(integer >> -binaryExponent);
    }
    scan.add(mask < 0 ? code : code & mask, row, markers_);
  });
}

void BrainVisionRecording::readRows(std::int64_t firstRow, std::int64_t count, std::vector<float>& right,
                                    std::vector<float>& left) const {
  const std::int64_t lastRow = firstRow + count - 1;
  if (firstRow < 1 || count < 0 || lastRow > sampleCount_)
    unreadable(path_ + ": rows " + std::to_string(firstRow) + " to " + std::to_string(lastRow) +
               " needed, the recording has " + std::to_string(sampleCount_) + " rows");
  right.clear();
  left.clear();
  right.reserve(static_cast<std::size_t>(count));
  left.reserve(static_cast<std::size_t>(count));
  const std::vector<std::size_t> wanted = {right_.plus.channel, right_.minus.channel, left_.plus.channel,
                                           left_.minus.channel};
  const auto valueOf = [&](const Scale& scale, const unsigned char* sample, const std::string& label, std::int64_t row) {
    ExactValue value;
    if (!storedValue(sample, layout_.format, value.numerator, value.binaryExponent))
      unreadable(path_ + ": channel " + quoted(label) + ", row " + std::to_string(row) + ": the stored value is not a number");
    value.numerator *= scale.digits;
    value.decimalExponent = scale.exponent;
    return value;
  };
  const auto side = [&](const SideSource& source, const unsigned char* plus, const unsigned char* minus, std::int64_t row) {
    const ExactValue a = valueOf(source.plus, plus, source.label, row);
    const float value = source.derived ? nearestBinary32OfDifference(a, valueOf(source.minus, minus, source.label, row))
                                       : nearestBinary32(a);
    if (!std::isfinite(value))
      unreadable(path_ + ": channel " + quoted(source.label) + ", row " + std::to_string(row) +
                 ": value beyond the single-precision range");
    return value;
  };
  readSamples(layout_, firstRow, count, wanted, [&](std::int64_t row, const std::vector<const unsigned char*>& samples) {
    right.push_back(side(right_, samples[0], samples[1], row));
    left.push_back(side(left_, samples[2], samples[3], row));
  });
}

}  // namespace

std::unique_ptr<SampledRecording> openBrainVision(const std::string& path, const RecordingChannels& channels) {
  return std::make_unique<BrainVisionRecording>(path, channels);
}

}  // namespace vexlan
