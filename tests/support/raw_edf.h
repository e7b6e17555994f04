// Writes EDF+/BDF+ files byte by byte, for the headers and annotations that
// edflib's writer will not produce: any scaling text, digital values beyond
// the digital range, onsets of any precision or size, gaps between records.
//
//   RawEdfSignal o4{"O4", "-3276.8", "3276.7", -32768, 32767, 256, samples};
//   writeRawEdf("flat.edf", false, {o4, o3}, {"+0\x14\x14", "+1\x14\x14"});
//     -> two 1 s records; record r's annotation signal holds tals[r]
#pragma once

#include <cstdint>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace vexlan::testing {

struct RawEdfSignal {
  std::string label, physicalMinimum, physicalMaximum;
  std::int64_t digitalMinimum, digitalMaximum;
  int samplesPerRecord;
  std::vector<std::int32_t> digital;  // a whole number of records
};

// The text left-justified in a field of `width` characters.
inline std::string rawField(const std::string& text, std::size_t width) {
  if (text.size() > width) throw std::runtime_error("header text too long: " + text);
  return text + std::string(width - text.size(), ' ');
}

// One annotation signal of `annotationBytes` per record follows the
// signals; tals[r] is its text in record r (zeros after it).
inline void writeRawEdf(const std::string& path, bool bdf, const std::vector<RawEdfSignal>& signals,
                        const std::vector<std::string>& tals, const std::string& reserved = "",
                        std::size_t annotationBytes = 120, const std::string& duration = "1") {
  const int sampleBytes = bdf ? 3 : 2;
  const std::size_t count = signals.size() + 1;
  const std::size_t records = tals.size();
  std::string header = bdf ? std::string("\xff" "BIOSEMI") : rawField("0", 8);
  header += rawField("X X X X", 80) + rawField("Startdate 01-JAN-2020 X X X", 80) + "01.01.2000.00.00";
  header += rawField(std::to_string(256 * (count + 1)), 8);
  header += rawField(reserved.empty() ? (bdf ? "BDF+C" : "EDF+C") : reserved, 44);
  header += rawField(std::to_string(records), 8) + rawField(duration, 8) + rawField(std::to_string(count), 4);
  const std::string annotationLabel = bdf ? "BDF Annotations" : "EDF Annotations";
  const auto each = [&](auto field, std::size_t width, const std::string& annotation) {
    for (const RawEdfSignal& signal : signals) header += rawField(field(signal), width);
    header += rawField(annotation, width);
  };
  each([](const RawEdfSignal& s) { return s.label; }, 16, annotationLabel);
  each([](const RawEdfSignal&) { return std::string(); }, 80, "");
  each([](const RawEdfSignal&) { return std::string("uV"); }, 8, "");
  each([](const RawEdfSignal& s) { return s.physicalMinimum; }, 8, "-1");
  each([](const RawEdfSignal& s) { return s.physicalMaximum; }, 8, "1");
  each([](const RawEdfSignal& s) { return std::to_string(s.digitalMinimum); }, 8, bdf ? "-8388608" : "-32768");
  each([](const RawEdfSignal& s) { return std::to_string(s.digitalMaximum); }, 8, bdf ? "8388607" : "32767");
  each([](const RawEdfSignal&) { return std::string(); }, 80, "");
  each([](const RawEdfSignal& s) { return std::to_string(s.samplesPerRecord); }, 8,
       std::to_string(annotationBytes / static_cast<std::size_t>(sampleBytes)));
  each([](const RawEdfSignal&) { return std::string(); }, 32, "");

  std::string body;
  for (std::size_t r = 0; r < records; ++r) {
    for (const RawEdfSignal& signal : signals) {
      for (int j = 0; j < signal.samplesPerRecord; ++j) {
        const std::int32_t value = signal.digital.at(r * static_cast<std::size_t>(signal.samplesPerRecord) +
                                                     static_cast<std::size_t>(j));
        for (int b = 0; b < sampleBytes; ++b) body += static_cast<char>((value >> (8 * b)) & 0xff);
      }
    }
    if (tals[r].size() >= annotationBytes) throw std::runtime_error("annotations too long for a record");
    body += tals[r] + std::string(annotationBytes - tals[r].size(), '\0');
  }
  std::ofstream out(path, std::ios::binary);
  out << header << body;
  if (!out) throw std::runtime_error(path + ": cannot be written");
}

}  // namespace vexlan::testing
