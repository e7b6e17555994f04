// The fixed header and the signal headers of an EDF/BDF file, read and
// checked here rather than by a library: number fields may be padded with
// blanks on either side ("  1     " as one acquisition program writes the
// number of records), texts keep their bytes as they stand (a patient
// "M\xfcller" in Latin-1 or UTF-8), and a refusal names the field, its byte
// and what it holds.  Every offset and size is worked out in 64 bits and
// checked against the file before it is read.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/edf.h"

namespace vexlan {
namespace {

// The version field: EDF's "0" or BDF's byte 255 and "BIOSEMI".
constexpr std::size_t kVersionWidth = 8;
constexpr char kEdfVersion[] = "0       ";
constexpr char kBdfVersion[] = "\xff" "BIOSEMI";
// The fixed header's fields (offset in the first 256 bytes, width).
constexpr std::int64_t kFixedHeaderBytes = 256;
constexpr std::int64_t kHeaderBytesField = 184, kReservedField = 192, kReservedWidth = 44;
constexpr std::int64_t kRecordsField = 236, kDurationField = 244, kNumberWidth = 8;
constexpr std::int64_t kSignalCountField = 252, kSignalCountWidth = 4;
// The signal headers: each field is a run of one text per signal, and these
// are the runs' offsets in units of the signal count (widths 16, 80, 8, ...).
constexpr std::int64_t kLabelRun = 0, kLabelWidth = 16;
constexpr std::int64_t kPhysicalDimensionRun = 96, kPhysicalDimensionWidth = 8;
constexpr std::int64_t kPhysicalMinimumRun = 104, kPhysicalMaximumRun = 112;
constexpr std::int64_t kDigitalMinimumRun = 120, kDigitalMaximumRun = 128;
constexpr std::int64_t kSamplesPerRecordRun = 216;
// The digital ranges of 16-bit EDF and 24-bit BDF samples.
constexpr std::int64_t kEdfDigitalLow = -32768, kEdfDigitalHigh = 32767;
constexpr std::int64_t kBdfDigitalLow = -8388608, kBdfDigitalHigh = 8388607;
// A number field holds at most 8 characters; more digits cannot be written.
constexpr std::size_t kMaxFieldDigits = 8;

// "  1     " -> 1, " -1" -> -1; none for "x12", "1 2", "" or "+".
std::optional<std::int64_t> headerInteger(std::string_view field) {
  const std::string_view text = trimmed(field, " ");
  std::size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) ++i;
  if (i == text.size() || text.size() - i > kMaxFieldDigits) return std::nullopt;
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return negative ? -value : value;
}

// " 0.5    " -> 5000000 units of 100 ns (decimals past the seventh cut off);
// none for anything but digits with at most one point.
std::optional<std::int64_t> headerDuration(std::string_view field) {
  const std::string_view text = trimmed(field, " ");
  ExactSeconds seconds;
  std::int64_t units = 0;
  if (text.empty() || text[0] == '+' || text[0] == '-' || !ExactSeconds::parse(text, seconds) ||
      !timeUnitsOf(seconds, units)) {
    return std::nullopt;
  }
  return units;
}

// "-3276.8", " 1E3 ", "+.5": what a physical extreme may hold for the
// scaling to read it (the exact reading is PhysicalScaling's); not "1,5",
// "nan" or "".  No strtod: its decimal point follows the locale.
bool headerDecimal(std::string_view field) {
  const std::string_view text = trimmed(field, " ");
  std::size_t i = 0;
  const auto sign = [&] {
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
  };
  const auto digits = [&] {
    const std::size_t start = i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    return i - start;
  };
  sign();
  std::size_t mantissa = digits();
  if (i < text.size() && text[i] == '.') {
    ++i;
    mantissa += digits();
  }
  if (mantissa == 0) return false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    sign();
    if (digits() == 0) return false;
  }
  return i == text.size();
}

// Where a refused field lies and what it is, for the message.
class HeaderFields {
 public:
  HeaderFields(const std::string& path, std::string_view fixed, std::string_view signals, std::int64_t count)
      : path_(path), fixed_(fixed), signals_(signals), count_(count) {}

  std::string_view fixed(std::int64_t offset, std::int64_t width) const {
    return fixed_.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(width));
  }
  std::string_view signal(std::int64_t run, std::int64_t width, std::int64_t n) const {
    return signals_.substr(static_cast<std::size_t>(run * count_ + n * width), static_cast<std::size_t>(width));
  }
  std::int64_t signalByte(std::int64_t run, std::int64_t width, std::int64_t n) const {
    return kFixedHeaderBytes + run * count_ + n * width;
  }
  std::string label(std::int64_t n) const { return std::string(trimmed(signal(kLabelRun, kLabelWidth, n), " ")); }

  // "n.edf: header byte 236, number of data records: "x12" is not a number"
  [[noreturn]] void refuseFixed(std::int64_t offset, std::int64_t width, const char* name,
                                const std::string& reason) const {
    refuse(offset, name, fixed(offset, width), reason);
  }
  // "n.edf: header byte 1048, signal 3 ("O4"), digital minimum: "x" is not a number"
  [[noreturn]] void refuseSignal(std::int64_t run, std::int64_t width, std::int64_t n, const char* name,
                                 const std::string& reason) const {
    refuse(signalByte(run, width, n),
           "signal " + std::to_string(n + 1) + " (" + vexlan::quoted(label(n)) + "), " + name,
           signal(run, width, n), reason);
  }

 private:
  [[noreturn]] void refuse(std::int64_t offset, const std::string& name, std::string_view text,
                           const std::string& reason) const {
    unreadable(path_ + ": header byte " + std::to_string(offset) + ", " + name + ": " +
               vexlan::quoted(trimmed(text, " ")) + " " + reason);
  }
  const std::string& path_;
  std::string_view fixed_, signals_;
  std::int64_t count_;
};

}  // namespace

bool readFileAt(int fd, std::int64_t offset, void* into, std::size_t size) {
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

EdfHeader readEdfHeader(int fd, const std::string& path) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) unreadable(path + ": cannot be opened");
  const std::int64_t fileBytes = status.st_size;
  std::string fixed(static_cast<std::size_t>(kFixedHeaderBytes), ' ');
  if (!readFileAt(fd, 0, fixed.data(), fixed.size())) {
    unreadable(path + ": " + std::to_string(fileBytes) + " bytes, shorter than the 256 bytes of a header");
  }
  EdfHeader header;
  header.bdf = fixed.compare(0, kVersionWidth, kBdfVersion) == 0;
  if (!header.bdf && fixed.compare(0, kVersionWidth, kEdfVersion) != 0) {
    unreadable(path + ": header byte 0, version: " + vexlan::quoted(trimmed(fixed.substr(0, kVersionWidth), " ")) +
               " is neither \"0\" (EDF) nor \"\\xffBIOSEMI\" (BDF)");
  }
  header.sampleBytes = header.bdf ? kBdfSampleBytes : kEdfSampleBytes;
  const HeaderFields fixedOnly(path, fixed, {}, 0);

  const std::optional<std::int64_t> count = headerInteger(fixedOnly.fixed(kSignalCountField, kSignalCountWidth));
  if (!count) fixedOnly.refuseFixed(kSignalCountField, kSignalCountWidth, "number of signals", "is not a number");
  if (*count < 1) fixedOnly.refuseFixed(kSignalCountField, kSignalCountWidth, "number of signals", "is not above 0");
  const std::optional<std::int64_t> headerBytes = headerInteger(fixedOnly.fixed(kHeaderBytesField, kNumberWidth));
  const std::int64_t expectedHeaderBytes = kFixedHeaderBytes * (*count + 1);
  if (!headerBytes) fixedOnly.refuseFixed(kHeaderBytesField, kNumberWidth, "header bytes", "is not a number");
  if (*headerBytes != expectedHeaderBytes) {
    fixedOnly.refuseFixed(kHeaderBytesField, kNumberWidth, "header bytes",
                          "is not 256 * (signals + 1) = " + std::to_string(expectedHeaderBytes));
  }
  header.headerBytes = expectedHeaderBytes;
  if (fileBytes < expectedHeaderBytes) {
    fixedOnly.refuseFixed(kHeaderBytesField, kNumberWidth, "header bytes",
                          "is more than the file's " + std::to_string(fileBytes) + " bytes");
  }
  std::string signalBytes(static_cast<std::size_t>(expectedHeaderBytes - kFixedHeaderBytes), ' ');
  if (!readFileAt(fd, kFixedHeaderBytes, signalBytes.data(), signalBytes.size())) {
    unreadable(path + ": cannot be read");
  }
  const HeaderFields fields(path, fixed, signalBytes, *count);

  // "EDF+C"/"BDF+C": EDF+/BDF+ with an annotation signal; "24BIT" (BDF)
  // and anything else: plain EDF/BDF.
  const std::string_view reserved = fields.fixed(kReservedField, kReservedWidth);
  const std::string_view plusMark = header.bdf ? "BDF+" : "EDF+";
  if (reserved.substr(0, 5) == std::string(plusMark) + "D") {
    unreadable(path + ": discontinuous recording (EDF+D/BDF+D), not supported");
  }
  header.plus = reserved.substr(0, 5) == std::string(plusMark) + "C";

  const std::optional<std::int64_t> records = headerInteger(fields.fixed(kRecordsField, kNumberWidth));
  if (!records) fields.refuseFixed(kRecordsField, kNumberWidth, "number of data records", "is not a number");
  if (*records < 1 && *records != -1) {
    fields.refuseFixed(kRecordsField, kNumberWidth, "number of data records", "is neither above 0 nor -1");
  }
  const std::optional<std::int64_t> duration = headerDuration(fields.fixed(kDurationField, kNumberWidth));
  if (!duration) fields.refuseFixed(kDurationField, kNumberWidth, "duration of a data record", "is not a number");
  if (*duration <= 0) {
    fields.refuseFixed(kDurationField, kNumberWidth, "duration of a data record",
                       "is not above 0 (at 100 ns)");
  }
  header.recordDuration = *duration;

  const std::string_view annotationLabel = header.bdf ? "BDF Annotations" : "EDF Annotations";
  const std::int64_t digitalLow = header.bdf ? kBdfDigitalLow : kEdfDigitalLow;
  const std::int64_t digitalHigh = header.bdf ? kBdfDigitalHigh : kEdfDigitalHigh;
  const std::string digitalRange = " to " + std::to_string(digitalHigh) + (header.bdf ? " (BDF)" : " (EDF)");
  header.recordBytes = 0;
  for (std::int64_t n = 0; n < *count; ++n) {
    EdfSignalHeader signal;
    signal.label = std::string(fields.signal(kLabelRun, kLabelWidth, n));
    signal.annotations = header.plus && trimmed(signal.label, " ") == annotationLabel;
    const std::optional<std::int64_t> samples =
        headerInteger(fields.signal(kSamplesPerRecordRun, kNumberWidth, n));
    if (!samples) fields.refuseSignal(kSamplesPerRecordRun, kNumberWidth, n, "samples per record", "is not a number");
    if (*samples < 1) fields.refuseSignal(kSamplesPerRecordRun, kNumberWidth, n, "samples per record", "is not above 0");
    signal.samplesPerRecord = *samples;
    header.recordBytes += *samples * header.sampleBytes;  // below 10^4 * 10^8 * 3
    if (!signal.annotations) {
      signal.physicalDimension = std::string(trimmed(fields.signal(kPhysicalDimensionRun, kPhysicalDimensionWidth, n), " "));
      signal.physicalMinimum = std::string(fields.signal(kPhysicalMinimumRun, kNumberWidth, n));
      signal.physicalMaximum = std::string(fields.signal(kPhysicalMaximumRun, kNumberWidth, n));
      if (!headerDecimal(signal.physicalMinimum)) {
        fields.refuseSignal(kPhysicalMinimumRun, kNumberWidth, n, "physical minimum", "is not a number");
      }
      if (!headerDecimal(signal.physicalMaximum)) {
        fields.refuseSignal(kPhysicalMaximumRun, kNumberWidth, n, "physical maximum", "is not a number");
      }
      const struct {
        std::int64_t run;
        const char* name;
        std::int64_t& value;
      } digital[] = {{kDigitalMinimumRun, "digital minimum", signal.digitalMinimum},
                     {kDigitalMaximumRun, "digital maximum", signal.digitalMaximum}};
      for (const auto& field : digital) {
        const std::optional<std::int64_t> value = headerInteger(fields.signal(field.run, kNumberWidth, n));
        if (!value) fields.refuseSignal(field.run, kNumberWidth, n, field.name, "is not a number");
        if (*value < digitalLow || *value > digitalHigh) {
          fields.refuseSignal(field.run, kNumberWidth, n, field.name,
                              "is outside " + std::to_string(digitalLow) + digitalRange);
        }
        field.value = *value;
      }
      if (signal.digitalMinimum >= signal.digitalMaximum) {
        fields.refuseSignal(kDigitalMinimumRun, kNumberWidth, n, "digital minimum",
                            "is not below the digital maximum " +
                                vexlan::quoted(trimmed(fields.signal(kDigitalMaximumRun, kNumberWidth, n), " ")));
      }
    }
    header.signals.push_back(std::move(signal));
  }
  if (header.plus) {
    bool annotations = false;
    for (const EdfSignalHeader& signal : header.signals) annotations = annotations || signal.annotations;
    if (!annotations) {
      fields.refuseFixed(kReservedField, 5, "reserved",
                         "needs a signal labelled " + vexlan::quoted(annotationLabel) + ", the file has none");
    }
  }

  // The data records: all of them whole, as many as the header says (or,
  // where it says -1, as the file's size holds).
  const std::int64_t dataBytes = fileBytes - header.headerBytes;
  if (*records == -1) {
    if (dataBytes < header.recordBytes || dataBytes % header.recordBytes != 0) {
      fields.refuseFixed(kRecordsField, kNumberWidth, "number of data records",
                         "leaves it to the file's size, and its " + std::to_string(dataBytes) +
                             " bytes of data are no whole number of " + std::to_string(header.recordBytes) +
                             "-byte records");
    }
    header.records = dataBytes / header.recordBytes;
  } else {
    header.records = *records;
    std::int64_t needed = 0;
    const bool overflow = __builtin_mul_overflow(*records, header.recordBytes, &needed);
    if (dataBytes / header.recordBytes != *records || dataBytes % header.recordBytes != 0) {
      fields.refuseFixed(kRecordsField, kNumberWidth, "number of data records",
                         "needs " + (overflow ? "over 2^63" : std::to_string(needed)) + " bytes of data (" +
                             std::to_string(*records) + " records of " + std::to_string(header.recordBytes) +
                             "), the file has " + std::to_string(dataBytes));
    }
  }
  return header;
}

}  // namespace vexlan
