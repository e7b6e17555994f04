// The patient and recording identification of an EDF/BDF header, as the
// format defines its fields.
//
//   patient "MCH-0234567 F 02-AUG-1951 Haagse_Harry" in an EDF+ file
//     -> code MCH-0234567, sex F, born 02-AUG-1951, name "Haagse Harry"
//   recording "Startdate 02-MAR-2002 PSG-1234/2002 NN Telemetry03"
//     -> started 02-MAR-2002 (time from the header), admincode PSG-1234/2002,
//        technician NN, equipment Telemetry03
//   a plain EDF header's two fields -> their text as it stands
//
// Read from the fixed 256-byte header directly, every byte as it stands
// (Latin-1 or UTF-8 alike): the page shows the fields as the file has them.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "formats/edf.h"

namespace vexlan {
namespace {

// Where the fields lie in the fixed header (EDF and BDF alike).
constexpr std::size_t kFixedHeaderBytes = 256;
constexpr std::size_t kPatientField = 8, kPatientWidth = 80;
constexpr std::size_t kRecordingField = 88, kRecordingWidth = 80;
constexpr std::size_t kStartDateField = 168, kStartTimeField = 176, kDateTimeWidth = 8;
constexpr std::size_t kReservedField = 192;
// EDF+ subfields before the additional ones.
constexpr std::size_t kPatientSubfields = 4;    // code, sex, birthdate, name
constexpr std::size_t kRecordingSubfields = 5;  // "Startdate", date, admincode, technician, equipment

std::string trimmedField(const unsigned char* header, std::size_t start, std::size_t width) {
  std::string text(reinterpret_cast<const char*>(header + start), width);
  const std::size_t end = text.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

// Subfields separated by blanks; runs of blanks count as one.
std::vector<std::string> subfields(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    const std::size_t start = i;
    while (i < text.size() && text[i] != ' ') ++i;
    if (i > start) parts.push_back(text.substr(start, i - start));
  }
  return parts;
}

// "X" is the format's mark of an unknown subfield; "_" stands for a blank.
std::string subfieldValue(const std::string& part) {
  if (part == "X") return {};
  std::string value = part;
  for (char& c : value)
    if (c == '_') c = ' ';
  return value;
}

std::string joinedFrom(const std::vector<std::string>& parts, std::size_t first) {
  std::string text;
  for (std::size_t k = first; k < parts.size(); ++k) {
    const std::string value = subfieldValue(parts[k]);
    if (value.empty()) continue;
    if (!text.empty()) text += ' ';
    text += value;
  }
  return text;
}

// The EDF+ subfields; false when the fields do not have the format's form,
// which leaves them to be shown as free text.
bool readPlusSubfields(HeaderIdentity& identity) {
  const std::vector<std::string> patient = subfields(identity.patientText);
  const std::vector<std::string> recording = subfields(identity.recordingText);
  if (patient.size() < kPatientSubfields || recording.size() < kRecordingSubfields ||
      recording[0] != "Startdate")
    return false;
  identity.patientCode = subfieldValue(patient[0]);
  identity.sex = subfieldValue(patient[1]);
  identity.birthdate = subfieldValue(patient[2]);
  identity.patientName = subfieldValue(patient[3]);
  identity.patientAdditional = joinedFrom(patient, kPatientSubfields);
  if (!subfieldValue(recording[1]).empty()) identity.startDate = recording[1];
  identity.admincode = subfieldValue(recording[2]);
  identity.technician = subfieldValue(recording[3]);
  identity.equipment = subfieldValue(recording[4]);
  identity.recordingAdditional = joinedFrom(recording, kRecordingSubfields);
  return true;
}

}  // namespace

HeaderIdentity readHeaderIdentity(const std::string& path) {
  HeaderIdentity identity;
  if (const RecordingFormat format = detectRecordingFormat(path); format != RecordingFormat::Edf && format != RecordingFormat::Bdf)
    return identity;
  unsigned char header[kFixedHeaderBytes];
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return identity;
  const std::size_t got = std::fread(header, 1, sizeof header, file);
  std::fclose(file);
  if (got != sizeof header) return identity;

  identity.present = true;
  identity.patientText = trimmedField(header, kPatientField, kPatientWidth);
  identity.recordingText = trimmedField(header, kRecordingField, kRecordingWidth);
  identity.startTime = trimmedField(header, kStartTimeField, kDateTimeWidth);
  const std::string reserved = trimmedField(header, kReservedField, 5);
  const bool plus = reserved == "EDF+C" || reserved == "EDF+D" || reserved == "BDF+C" || reserved == "BDF+D";
  identity.plus = plus && readPlusSubfields(identity);
  if (identity.startDate.empty()) identity.startDate = trimmedField(header, kStartDateField, kDateTimeWidth);
  return identity;
}

}  // namespace vexlan
