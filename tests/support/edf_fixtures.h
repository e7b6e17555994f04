// The EDF+ and BDF+ recordings the tests share, written with edflib:
//
//   pair.edf    EDF+, 256 Hz, 768 samples: Fp1, " o4 " (-200..800 uV), O3
//               (-1000.5..250.25 uV) and O2 at 128 Hz; annotations "flash"
//               at 0.5 s, 1.004 s and 2 s, "checker" at 0.5 s, "noise" at
//               0.0001 s
//   stress.bdf  BDF+, 256 Hz, 512 samples: O4 = 16777216 + d (a tie of two
//               binary32 values for every odd d above 0), O3 24-bit values
//               over -0.3..1.7 (nine digits each); "pattern reversal" at 0.75 s
//   status.bdf  BDF+, 256 Hz, 768 samples recorded against a common reference:
//               Fz, O4, O3 and BioSemi's Status, its upper bits 0x7F0000 set,
//               its low 16 bits 11 at samples 100 and 300, 22 at 200 and 400
//               (each held 3 samples)
//   twice.edf   EDF+ with two channels labelled O4 (in different case)
//   fast.edf    EDF+, 512 Hz, 512 samples of O4 and O3
//   slow.edf    EDF+, 64 Hz, 128 samples of O4 and O3 (below the 100 Hz vexlan takes)
//   short.edf   pair.edf without its last 100 bytes (a valid header)
//   identified.edf  EDF+ of O4 and O3 with every identification field:
//               patient MCH-0234567, Haagse Harry, female, born 02-AUG-1951;
//               started 02-MAR-2002 14.05.00, admin code PSG-1234/2002,
//               technician NN, equipment Telemetry03; "flash" at 0.5 s
//   partial.edf identified.edf's signals with only a name (Anna Jansen) and
//               the equipment (VEP lab 2); the rest unknown ("X")
//   plain.edf   plain EDF (EDF+ with a blank reserved field) whose identification is free text:
//               "Patient 7, left eye first" and "pattern 60', room 3"
//
// and, written byte by byte (raw_edf.h), all EDF+ at 256 Hz with O4 and O3:
//   flat.edf    every sample digital 0 under -3276.8..3276.7 uV (exactly 0 uV)
//   beyond.edf  O4 digital -1, 1001, 1, 2, ... under 0..100 uV for 0..1000 (beyond
//               both ends first)
//   onsets.edf  records starting at +0.5 s; "flash" at +0.503906251 (a nanosecond
//               after sample 1), "early" at +0.3, "far" at +99999999999999999999,
//               "last" at +3.49609375 (the last sample)
//   gap.edf     EDF+C whose second record starts at +1.5 s instead of +1
//   gaps.edf    the same marked EDF+D
//   jitter.edf  records starting at +0, +1.00000009 and +2.0000000000001 (no
//               gap at 100 ns), "mid" at +2.5
//
// and, written byte by byte too, texts beyond ASCII as programs store them:
//   m\xC3\xBCller.edf  (its name "müller.edf" in UTF-8) EDF+ naming the patient
//               "Müller Ærø", more "Łódź", equipment "Łódź EEG", all UTF-8;
//               "réponse" (UTF-8) at 0.5 s and 1.5 s
//   m\xFCller.edf   (its name "müller.edf" in Latin-1) plain EDF whose patient is
//               "Müller, Ærø" and its recording "Gerät 2, Zimmer 3", in Latin-1
//   labels.edf  channels "Électrode 1" in UTF-8 and "Électrode 2" in Latin-1
//   hostile.edf EDF+ whose patient code is control bytes only (C0, DEL and a
//               Latin-1 C1 CSI), its name "<script>alert('&amp;')</script>",
//               more Hebrew and Arabic (right to left), its equipment 52
//               letters without a blank
//
//   writeRealRecordingFixtures(data, folder): the N170 recording as BDF+
//   (steps of 0.001 uV, as its text file) and the P300 recording as EDF+
//   (the headset's steps of 1000/2048 uV), channels TP10 and TP9, their
//   stimulus rows as annotations "house"/"face" and "standard"/"target".
#pragma once

#include <cmath>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "edf_writer.h"
#include "raw_edf.h"

namespace vexlan::testing {

inline constexpr int kFixtureRate = 256;

// A waveform of digital values: a sine plus a deterministic jitter.
inline std::vector<int> waveform(int count, double amplitude, double cycles, int jitter, int seed) {
  std::vector<int> values;
  for (int i = 0; i < count; ++i) {
    const double wave = amplitude * std::sin(2 * M_PI * cycles * i / kFixtureRate + seed);
    values.push_back(static_cast<int>(std::lround(wave)) +
                     (i * 7919 + seed * 104729) % (2 * jitter + 1) - jitter);
  }
  return values;
}

// d from -100 to 100 for the channel 16777216 + d.
inline std::vector<int> tieSteps(int count) {
  std::vector<int> values;
  for (int i = 0; i < count; ++i) values.push_back((i * 37) % 201 - 100);
  return values;
}

// Replaces a header field of `width` bytes at `offset`, blank-padded.
inline void patchHeaderField(const std::string& path, std::size_t offset, std::size_t width, const std::string& text) {
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(static_cast<std::streamoff>(offset));
  std::string field = text;
  field.resize(width, ' ');
  file.write(field.data(), static_cast<std::streamsize>(width));
  if (!file) throw std::runtime_error(path + ": cannot patch the header");
}

inline void writeIdentifiedFixtures(const std::string& folder) {
  const int samples = 3 * kFixtureRate;
  const std::vector<EdfSignal> signals = {
      {"O4", -200, 800, -32768, 32767, kFixtureRate, waveform(samples, 9000, 5, 700, 11)},
      {"O3", -1000.5, 250.25, -32768, 32767, kFixtureRate, waveform(samples, 12000, 5, 900, 12)}};
  EdfIdentification everything;
  everything.patientCode = "MCH-0234567";
  everything.patientName = "Haagse Harry";
  everything.sex = 0;
  everything.birthYear = 1951, everything.birthMonth = 8, everything.birthDay = 2;
  everything.admincode = "PSG-1234/2002";
  everything.technician = "NN";
  everything.equipment = "Telemetry03";
  everything.startYear = 2002, everything.startMonth = 3, everything.startDay = 2;
  everything.startHour = 14, everything.startMinute = 5;
  writeEdf(folder + "/identified.edf", EdfType::EdfPlus, signals, {{5000, "flash"}}, 100000, everything);
  EdfIdentification some;
  some.patientName = "Anna Jansen";
  some.equipment = "VEP lab 2";
  some.startYear = 2024, some.startMonth = 5, some.startDay = 6;
  some.startHour = 8, some.startMinute = 9, some.startSecond = 10;
  writeEdf(folder + "/partial.edf", EdfType::EdfPlus, signals, {{5000, "flash"}}, 100000, some);
  // edflib writes EDF+ only: a plain EDF header is one with blanks in the
  // reserved field, whose identification is the recording system's own words.
  writeEdf(folder + "/plain.edf", EdfType::EdfPlus, signals);
  patchHeaderField(folder + "/plain.edf", 192, 44, "");
  patchHeaderField(folder + "/plain.edf", 8, 80, "Patient 7, left eye first");
  patchHeaderField(folder + "/plain.edf", 88, 80, "pattern 60', room 3");
}

inline std::vector<std::int32_t> digitalValues(const std::vector<int>& values) {
  return {values.begin(), values.end()};
}

inline void writeRawFixtures(const std::string& folder) {
  const std::vector<std::int32_t> zeros(3 * kFixtureRate, 0);
  const std::vector<std::string> seconds = {std::string("+0\x14\x14\0", 5), std::string("+1\x14\x14\0", 5),
                                            std::string("+2\x14\x14\0", 5)};
  const RawEdfSignal flat4{"O4", "-3276.8", "3276.7", -32768, 32767, kFixtureRate, zeros};
  const RawEdfSignal flat3{"O3", "-3276.8", "3276.7", -32768, 32767, kFixtureRate, zeros};
  writeRawEdf(folder + "/flat.edf", false, {flat4, flat3}, seconds);

  std::vector<std::int32_t> steps;
  for (int i = 0; i < 3 * kFixtureRate; ++i) steps.push_back(i % 1003 - 1);
  steps[1] = 1001;  // beyond dmax, after -1 below dmin
  const RawEdfSignal o3{"O3", "-200", "800", -32768, 32767, kFixtureRate,
                        digitalValues(waveform(3 * kFixtureRate, 9000, 5, 700, 9))};
  writeRawEdf(folder + "/beyond.edf", false, {{"O4", "0", "100", 0, 1000, kFixtureRate, steps}, o3}, seconds);

  const RawEdfSignal o4{"O4", "-500", "500", -32768, 32767, kFixtureRate,
                        digitalValues(waveform(3 * kFixtureRate, 9000, 4, 500, 10))};
  using namespace std::string_literals;
  writeRawEdf(folder + "/onsets.edf", false, {o4, o3},
              {"+0.5\x14\x14\0+0.503906251\x14" "flash\x14\0+0.3\x14" "early\x14\0"s,
               "+1.5\x14\x14\0+99999999999999999999\x14" "far\x14\0"s,
               "+2.5\x14\x14\0+3.49609375\x15\x31\x14last\x14\0"s});
  const std::vector<std::string> gap = {seconds[0], std::string("+1.5\x14\x14\0", 7), seconds[2]};
  writeRawEdf(folder + "/gap.edf", false, {o4, o3}, gap);
  writeRawEdf(folder + "/gaps.edf", false, {o4, o3}, gap, "EDF+D");
  writeRawEdf(folder + "/jitter.edf", false, {o4, o3},
              {seconds[0], "+1.00000009\x14\x14\0"s, "+2.0000000000001\x14\x14\0+2.5\x14mid\x14\0"s});
}

inline void writeBeyondAsciiFixtures(const std::string& folder) {
  const std::vector<std::string> seconds = {std::string("+0\x14\x14\0", 5), std::string("+1\x14\x14\0", 5),
                                            std::string("+2\x14\x14\0", 5)};
  using namespace std::string_literals;
  const std::vector<std::string> answers = {"+0\x14\x14\0+0.5\x14r\xC3\xA9ponse\x14\0"s,
                                            "+1\x14\x14\0+1.5\x14r\xC3\xA9ponse\x14\0"s, seconds[2]};
  const auto signal = [](const std::string& label, int seed) {
    return RawEdfSignal{label, "-500", "500", -32768, 32767, kFixtureRate,
                        digitalValues(waveform(3 * kFixtureRate, 9000, 4, 500, seed))};
  };
  const std::string utf8 = folder + "/m\xC3\xBCller.edf";
  writeRawEdf(utf8, false, {signal("O4", 21), signal("O3", 22)}, answers);
  patchHeaderField(utf8, 8, 80, "X M 02-AUG-1951 M\xC3\xBCller_\xC3\x86r\xC3\xB8 \xC5\x81\xC3\xB3" "d\xC5\xBA");
  patchHeaderField(utf8, 88, 80, "Startdate 02-MAR-2002 X X \xC5\x81\xC3\xB3" "d\xC5\xBA_EEG");
  const std::string latin1 = folder + "/m\xFCller.edf";
  writeRawEdf(latin1, false, {signal("O4", 23), signal("O3", 24)}, seconds, " ");
  patchHeaderField(latin1, 8, 80, "M\xFCller, \xC6r\xF8");
  patchHeaderField(latin1, 88, 80, "Ger\xE4t 2, Zimmer 3");
  writeRawEdf(folder + "/labels.edf", false, {signal("\xC3\x89lectrode 1", 25), signal("\xC9lectrode 2", 26)}, seconds);
  const std::string hostile = folder + "/hostile.edf";
  writeRawEdf(hostile, false, {signal("O4", 27), signal("O3", 28)}, seconds);
  patchHeaderField(hostile, 8, 80,
                   "\x01\x1B[31m\x7F\x9B X X <script>alert('&amp;')</script> "
                   "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D_\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85");
  patchHeaderField(hostile, 88, 80, "Startdate 02-MAR-2002 X X " + std::string(52, 'W'));
}

inline void writeSyntheticFixtures(const std::string& folder) {
  const int samples = 3 * kFixtureRate;
  writeEdf(folder + "/pair.edf", EdfType::EdfPlus,
           {{"Fp1", -3200, 3200, -32768, 32767, kFixtureRate, std::vector<int>(samples, 0)},
            {" o4 ", -200, 800, -32768, 32767, kFixtureRate, waveform(samples, 9000, 5, 700, 1)},
            {"O3", -1000.5, 250.25, -32768, 32767, kFixtureRate, waveform(samples, 12000, 5, 900, 2)},
            {"O2", -200, 200, -32768, 32767, kFixtureRate / 2, waveform(samples / 2, 900, 3, 50, 3)}},
           // Written out of order: "flash" is still the earliest one.
           {{20000, "flash"}, {5000, "flash"}, {5000, "checker"}, {10040, "flash"}, {1, "noise"}});
  writeEdf(folder + "/stress.bdf", EdfType::BdfPlus,
           {{"O4", 16744448, 16809983, -32768, 32767, kFixtureRate, tieSteps(2 * kFixtureRate)},
            {"O3", -0.3, 1.7, -8388608, 8388607, kFixtureRate,
             waveform(2 * kFixtureRate, 8000000, 3, 300000, 4)}},
           {{7500, "pattern reversal"}});
  std::vector<int> status(samples, 0x7F0000);
  for (const auto& [at, code] : {std::pair{100, 11}, {200, 22}, {300, 11}, {400, 22}})
    for (int k = at; k < at + 3; ++k) status[static_cast<std::size_t>(k)] |= code;
  writeEdf(folder + "/status.bdf", EdfType::BdfPlus,
           {{"Fz", -262144, 262143, -8388608, 8388607, kFixtureRate, waveform(samples, 900000, 2, 70000, 9)},
            {"O4", -262144, 262143, -8388608, 8388607, kFixtureRate, waveform(samples, 2000000, 5, 90000, 10)},
            {"O3", -262144, 262143, -8388608, 8388607, kFixtureRate, waveform(samples, 1800000, 5, 80000, 11)},
            {"Status", -8388608, 8388607, -8388608, 8388607, kFixtureRate, status}},
           {});
  writeEdf(folder + "/twice.edf", EdfType::EdfPlus,
           {{"O4", -100, 100, -32768, 32767, kFixtureRate, std::vector<int>(kFixtureRate, 1)},
            {"o4", -100, 100, -32768, 32767, kFixtureRate, std::vector<int>(kFixtureRate, 2)},
            {"O3", -100, 100, -32768, 32767, kFixtureRate, std::vector<int>(kFixtureRate, 3)}});
  writeEdf(folder + "/fast.edf", EdfType::EdfPlus,
           {{"O4", -500, 500, -32768, 32767, 2 * kFixtureRate, waveform(2 * kFixtureRate, 9000, 4, 500, 5)},
            {"O3", -500, 500, -32768, 32767, 2 * kFixtureRate, waveform(2 * kFixtureRate, 9000, 4, 500, 6)}});
  writeEdf(folder + "/slow.edf", EdfType::EdfPlus,
           {{"O4", -500, 500, -32768, 32767, kFixtureRate / 4, waveform(kFixtureRate / 2, 9000, 1, 500, 7)},
            {"O3", -500, 500, -32768, 32767, kFixtureRate / 4, waveform(kFixtureRate / 2, 9000, 1, 500, 8)}});
  writeIdentifiedFixtures(folder);
  std::ifstream pair(folder + "/pair.edf", std::ios::binary);
  const std::string bytes{std::istreambuf_iterator<char>(pair), std::istreambuf_iterator<char>()};
  std::ofstream(folder + "/short.edf", std::ios::binary) << bytes.substr(0, bytes.size() - 100);
  writeRawFixtures(folder);
  writeBeyondAsciiFixtures(folder);
}

// One real recording: "TP10 TP9" rows and "row marker" stimulus lines.
struct RealRecording {
  std::string rows, stimuli, output, first, second;  // marker 1 and 2 texts
  EdfType type;
  double step;  // uV per digital unit
};

inline void writeRealRecording(const std::string& data, const std::string& folder,
                               const RealRecording& recording) {
  std::ifstream rows(data + "/" + recording.rows);
  if (!rows) throw std::runtime_error(data + "/" + recording.rows + ": cannot be read");
  std::vector<int> right, left;
  for (double tp10, tp9; rows >> tp10 >> tp9;) {
    right.push_back(static_cast<int>(std::lround(tp10 / recording.step)));
    left.push_back(static_cast<int>(std::lround(tp9 / recording.step)));
  }
  // Whole records of one second.
  const std::size_t kept = right.size() / kFixtureRate * kFixtureRate;
  right.resize(kept);
  left.resize(kept);
  std::ifstream stimuli(data + "/" + recording.stimuli);
  std::vector<EdfAnnotation> annotations;
  for (long long row, marker; stimuli >> row >> marker;) {
    // 100 us units, at or just before the sample: it stands for that sample.
    annotations.push_back({(row - 1) * 10000 / kFixtureRate, marker == 1 ? recording.first : recording.second});
  }
  // Physical extremes that are the digital extremes times the step, in at
  // most eight characters ("-8388.6", "1000": a header field holds eight),
  // so that edflib's scale is the step itself.
  const bool bdf = recording.type == EdfType::BdfPlus;
  const int top = bdf ? 8388600 : 2048;
  const int bottom = -top;
  const auto physical = [&](int digital) { return digital * recording.step; };
  writeEdf(folder + "/" + recording.output, recording.type,
           {{"TP10", physical(bottom), physical(top), bottom, top, kFixtureRate, right},
            {"TP9", physical(bottom), physical(top), bottom, top, kFixtureRate, left}},
           annotations);
}

inline void writeRealRecordingFixtures(const std::string& data, const std::string& folder) {
  writeRealRecording(data, folder,
                     {"N170_subject2_session1_data_2018-04-15-21.18.48_TP10_TP9.txt",
                      "N170_subject2_session1_data_2018-04-15-21.18.48_stimulus_rows.txt", "n170.bdf",
                      "house", "face", EdfType::BdfPlus, 0.001});
  writeRealRecording(data, folder,
                     {"P300_subject4_session1_data_2018-04-22-21.41.19_TP10_TP9.txt",
                      "P300_subject4_session1_data_2018-04-22-21.41.19_stimulus_rows.txt", "p300.edf",
                      "standard", "target", EdfType::EdfPlus, 1000.0 / 2048});
}

}  // namespace vexlan::testing
