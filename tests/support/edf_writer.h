// Writes EDF+ and BDF+ test recordings through edflib, from digital values,
// so that a test states the header's scaling and the samples it expects.
//
//   EdfSignal o4{" o4 ", -200.0, 800.0, -32768, 32767, 256, {0, 1, -1}};
//   writeEdf("od.edf", EdfType::EdfPlus, {o4, o3}, {{10000, "flash"}});
//     -> an EDF+ file of one 1 s record per 256 samples, with "flash" at 1 s
//
// Annotation onsets are in units of 100 µs, as edflib writes them.  Needs
// VEXLAN_HAVE_EDFLIB.
#pragma once

#include <edflib.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace vexlan::testing {

enum class EdfType { EdfPlus = EDFLIB_FILETYPE_EDFPLUS, BdfPlus = EDFLIB_FILETYPE_BDFPLUS };

struct EdfSignal {
  std::string label;
  double physicalMinimum;
  double physicalMaximum;
  int digitalMinimum;
  int digitalMaximum;
  int samplesPerRecord;
  std::vector<int> digital;  // a whole number of records
};

struct EdfAnnotation {
  long long onset;  // units of 100 µs
  std::string text;
};

// Who and when, as edflib writes them into an EDF+/BDF+ header; an empty
// text or a 0 is left unknown ("X").  The start is always set, so that a
// fixture's bytes do not depend on the day it is written.
struct EdfIdentification {
  std::string patientCode, patientName, patientAdditional;
  int sex = -1;  // 1 male, 0 female, -1 unknown
  int birthYear = 0, birthMonth = 0, birthDay = 0;
  std::string admincode, technician, equipment, recordingAdditional;
  int startYear = 2026, startMonth = 1, startDay = 1, startHour = 0, startMinute = 0, startSecond = 0;
};

inline void writeIdentification(int handle, const EdfIdentification& who) {
  const auto text = [&](int (*set)(int, const char*), const std::string& value) {
    if (!value.empty() && set(handle, value.c_str()) != 0) throw std::runtime_error("edflib refused a header field");
  };
  text(edf_set_patientcode, who.patientCode);
  text(edf_set_patientname, who.patientName);
  text(edf_set_patient_additional, who.patientAdditional);
  text(edf_set_admincode, who.admincode);
  text(edf_set_technician, who.technician);
  text(edf_set_equipment, who.equipment);
  text(edf_set_recording_additional, who.recordingAdditional);
  if (who.sex >= 0 && edf_set_gender(handle, who.sex) != 0) throw std::runtime_error("edflib refused the sex");
  if (who.birthYear > 0 && edf_set_birthdate(handle, who.birthYear, who.birthMonth, who.birthDay) != 0)
    throw std::runtime_error("edflib refused the birthdate");
  if (edf_set_startdatetime(handle, who.startYear, who.startMonth, who.startDay, who.startHour, who.startMinute,
                            who.startSecond) != 0)
    throw std::runtime_error("edflib refused the start");
}

// `recordDuration` in units of 10 µs (100000: one second).
inline void writeEdf(const std::string& path, EdfType type, const std::vector<EdfSignal>& signals,
                     const std::vector<EdfAnnotation>& annotations = {},
                     int recordDuration = 100000, const EdfIdentification& who = {}) {
  const auto check = [&](int status, const char* what) {
    if (status < 0) throw std::runtime_error(path + ": edflib failed to " + what);
  };
  const int handle =
      edfopen_file_writeonly(path.c_str(), static_cast<int>(type), static_cast<int>(signals.size()));
  check(handle, "create the file");
  const std::size_t records = signals.front().digital.size() /
                              static_cast<std::size_t>(signals.front().samplesPerRecord);
  for (std::size_t s = 0; s < signals.size(); ++s) {
    const EdfSignal& signal = signals[s];
    const int n = static_cast<int>(s);
    check(edf_set_samplefrequency(handle, n, signal.samplesPerRecord), "set a rate");
    check(edf_set_physical_minimum(handle, n, signal.physicalMinimum), "set a minimum");
    check(edf_set_physical_maximum(handle, n, signal.physicalMaximum), "set a maximum");
    check(edf_set_digital_minimum(handle, n, signal.digitalMinimum), "set a minimum");
    check(edf_set_digital_maximum(handle, n, signal.digitalMaximum), "set a maximum");
    check(edf_set_label(handle, n, signal.label.c_str()), "set a label");
    check(edf_set_physical_dimension(handle, n, "uV"), "set a unit");
  }
  writeIdentification(handle, who);
  if (recordDuration != 100000) {
    check(edf_set_datarecord_duration(handle, recordDuration), "set the record duration");
  }
  // Each record holds one annotation per annotation signal.
  const std::size_t annotationSignals = annotations.size() / (records == 0 ? 1 : records) + 1;
  if (annotationSignals > 1) {
    check(edf_set_number_of_annotation_signals(handle, static_cast<int>(annotationSignals)),
          "make room for the annotations");
  }
  for (std::size_t record = 0; record < records; ++record) {
    for (const EdfSignal& signal : signals) {
      std::vector<int> block(signal.digital.begin() + static_cast<long>(record) * signal.samplesPerRecord,
                             signal.digital.begin() + static_cast<long>(record + 1) * signal.samplesPerRecord);
      check(edfwrite_digital_samples(handle, block.data()), "write samples");
    }
  }
  for (const EdfAnnotation& annotation : annotations) {
    check(edfwrite_annotation_utf8(handle, annotation.onset, -1, annotation.text.c_str()),
          "write an annotation");
  }
  check(edfclose_file(handle), "close the file");
}

}  // namespace vexlan::testing
