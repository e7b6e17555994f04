// EDF/BDF headers written byte by byte from their field texts: number
// fields padded on either side, header texts outside ASCII kept as they
// stand, every refusal's exact message, and a BioSemi-style BDF.
#include <fcntl.h>
#include <unistd.h>

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "formats/formats.h"

namespace vexlan {
namespace {

namespace fs = std::filesystem;

// Field texts of one signal, kept as strings so a case can hold one that is no number. The
// initialisers are positional: {"O4"} sets the label and leaves the defaults, and dimension stands
// last so that a list can end at samples and keep "uV". A new member put in the middle would shift
// the values of the longer lists below.
struct SignalTexts {
  // The default extremes give steps of exactly 0.1: 6553.5 physical units over 65535 digital ones.
  std::string label, pmin = "-3276.8", pmax = "3276.7", dmin = "-32768", dmax = "32767", samples = "4";
  std::string dimension = "uV";
};

// Every field of a header as its text; headerBytes and signals are worked
// out from the signals where left empty.
struct HeaderTexts {
  bool bdf = false;
  std::string patient = "X X X X", recording = "Startdate 01-JAN-2020 X X X";
  // The records text is what the header claims. It is not tied to dataRecords, so a header can say
  // "3" above two written records.
  std::string date = "01.01.20", time = "00.00.00", headerBytes, reserved, records = "2", duration = "1", signals;
  std::vector<SignalTexts> signal = {{"O4"}, {"O3"}};
  int dataRecords = 2;   // records of data actually written
  int tailBytes = 0;     // bytes of a partial record after them
};

// Pads with blanks on the right to the field's fixed width. A longer text has to throw: width -
// text.size() is unsigned and would wrap round, and an overlong field would shift every later
// header byte.
std::string field(const std::string& text, std::size_t width) {
  if (text.size() > width) throw std::runtime_error("field text too long: " + text);
  return text + std::string(width - text.size(), ' ');
}

// Samples per record to write for a signal, read from its header text. atoll skips leading blanks,
// so "       4" gives 4, while "0" and "-4" fall back to 1, which still leaves a data section
// behind a header that is to be refused.
std::int64_t samplesOf(const SignalTexts& signal) {
  const long long value = std::atoll(signal.samples.c_str());
  return value > 0 ? value : 1;
}

// The digital value of sample k of signal s: a few thousand steps each way.
std::int32_t digitalAt(std::size_t s, std::int64_t k) {
  // Values run from -3000 to 2999, so they fit 16 and 24 bits. Signal 0 starts -3000, -1763, and
  // signal 1 starts at -2689; the shift of 311 per signal makes swapped channels show up as wrong
  // samples.
  return static_cast<std::int32_t>((k * 1237 + static_cast<std::int64_t>(s) * 311) % 6000 - 3000);
}

// Builds the whole file in memory: 256 fixed header bytes, 256 more for each signal, the data
// records, then the tail. Texts are written as given with no check beyond their width, which is
// how the refusal cases get their faulty headers.
std::string fileBytes(const HeaderTexts& t) {
  const std::size_t n = t.signal.size();
  const int sampleBytes = t.bdf ? 3 : 2;
  // The literal is split after \xff because B is a hex digit and would otherwise be read as part
  // of the escape. Both versions fill 8 bytes.
  std::string bytes = t.bdf ? std::string("\xff" "BIOSEMI") : field("0", 8);
  bytes += field(t.patient, 80) + field(t.recording, 80) + field(t.date, 8) + field(t.time, 8);
  bytes += field(t.headerBytes.empty() ? std::to_string(256 * (n + 1)) : t.headerBytes, 8);
  bytes += field(t.reserved, 44) + field(t.records, 8) + field(t.duration, 8);
  bytes += field(t.signals.empty() ? std::to_string(n) : t.signals, 4);
  // Signal fields are stored field by field, not signal by signal: both labels, then both
  // transducer texts, and so on. The order of the calls below is therefore the file layout. With
  // two signals the labels start at byte 256, the physical minima at 464 and 472, and the samples
  // per record at 688 and 696, the positions the refusal messages quote.
  const auto each = [&](std::size_t width, const std::function<std::string(const SignalTexts&)>& text) {
    for (const SignalTexts& s : t.signal) bytes += field(text(s), width);
  };
  each(16, [](const SignalTexts& s) { return s.label; });
  each(80, [](const SignalTexts&) { return ""; });
  each(8, [](const SignalTexts& s) { return s.dimension; });
  each(8, [](const SignalTexts& s) { return s.pmin; });
  each(8, [](const SignalTexts& s) { return s.pmax; });
  each(8, [](const SignalTexts& s) { return s.dmin; });
  each(8, [](const SignalTexts& s) { return s.dmax; });
  each(80, [](const SignalTexts&) { return ""; });
  each(8, [](const SignalTexts& s) { return s.samples; });
  each(32, [](const SignalTexts&) { return ""; });
  for (int r = 0; r < t.dataRecords; ++r) {
    for (std::size_t s = 0; s < n; ++s) {
      const std::int64_t samples = samplesOf(t.signal[s]);
      // An annotation signal carries text instead of samples: the record's onset, "+0" or "+1",
      // closed by two 0x14 bytes and filled up with zeros. The signal needs room for that text, as
      // the subtraction below is unsigned; 20 EDF samples give 40 bytes, of which "+0" and its
      // marks take 4.
      if (t.signal[s].label.find("Annotations") != std::string::npos) {
        const std::string tal = "+" + std::to_string(r) + "\x14\x14";
        bytes += tal + std::string(static_cast<std::size_t>(samples * sampleBytes) - tal.size(), '\0');
        continue;
      }
      for (std::int64_t k = 0; k < samples; ++k) {
        // The sample index runs on across records, so with 4 samples per record the second record
        // starts at sample 4 and a reader that repeats or skips a record gets other values.
        const std::int32_t value = digitalAt(s, r * samples + k);
        // Low byte first, in two's complement: -3000 becomes 48 F4 in EDF and 48 F4 FF in BDF.
        for (int b = 0; b < sampleBytes; ++b) bytes += static_cast<char>((value >> (8 * b)) & 0xff);
      }
    }
  }
  return bytes + std::string(static_cast<std::size_t>(t.tailBytes), '\x7f');
}

// Gives each test a temporary folder of its own, so tests running side by side do not overwrite
// each other's files.
class EdfHeaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters, so the pattern has to be a writable
    // array and not a pointer to a literal.
    char pattern[] = "/tmp/vexlan-edf-header-XXXXXX";
    folder_ = mkdtemp(pattern);
  }
  void TearDown() override { fs::remove_all(folder_); }

  // The same name replaces the earlier file, which the loops over cases rely on. The stream is a
  // temporary, so it is flushed and closed at the end of its statement, before a caller opens the
  // path.
  std::string write(const HeaderTexts& texts, const std::string& name = "n.edf") const {
    const std::string path = (folder_ / name).string();
    std::ofstream(path, std::ios::binary) << fileBytes(texts);
    return path;
  }
  // Reads a header through a descriptor opened here and closed on both ways out, so that the many
  // refused files do not use up descriptors.
  static EdfHeader header(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error(path + ": cannot be opened");
    try {
      EdfHeader read = readEdfHeader(fd, path);
      ::close(fd);
      return read;
    } catch (...) {
      ::close(fd);
      throw;
    }
  }
  // Turns the outcome into text, so that a case compares one string whether the header was refused
  // or read. Exceptions of types other than Error pass through and fail the test.
  static std::string refusal(const std::string& path) {
    try {
      header(path);
    } catch (const Error& error) {
      return error.what();
    }
    return "(no error)";
  }

  fs::path folder_;
};

// Every number field with blanks before it, after it or both reads as the
// plain one: the same header, the same samples.
TEST_F(EdfHeaderTest, NumberFieldsMayHaveBlanksOnEitherSide) {
  const HeaderTexts plain;
  struct Case {
    const char* name;
    std::function<void(HeaderTexts&)> pad;
  };
  const Case cases[] = {
      {"header bytes", [](HeaderTexts& t) { t.headerBytes = "     768"; }},
      {"records", [](HeaderTexts& t) { t.records = "  2     "; }},
      {"records right-justified", [](HeaderTexts& t) { t.records = "       2"; }},
      {"duration", [](HeaderTexts& t) { t.duration = " 1.0"; }},
      {"signals", [](HeaderTexts& t) { t.signals = "   2"; }},
      {"physical minimum", [](HeaderTexts& t) { t.signal[0].pmin = " -3276.8"; }},
      {"physical maximum", [](HeaderTexts& t) { t.signal[1].pmax = " 3276.7 "; }},
      {"digital minimum", [](HeaderTexts& t) { t.signal[0].dmin = " -32768"; }},
      {"digital maximum", [](HeaderTexts& t) { t.signal[1].dmax = "  32767 "; }},
      {"samples per record", [](HeaderTexts& t) { t.signal[0].samples = "       4"; }},
      {"records -1, from the file's size", [](HeaderTexts& t) { t.records = "-1"; }},
  };
  const EdfHeader expected = header(write(plain, "plain.edf"));
  std::vector<float> plainRight, plainLeft, right, left;
  // Rows count from 1, and 2 records of 4 samples make 8 rows, so this reads the file to its end.
  EdfRecording::open(write(plain, "plain.edf"), {}).readRows(1, 8, plainRight, plainLeft);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Fresh texts for each case, so that exactly one field differs from the plain header.
    HeaderTexts texts;
    c.pad(texts);
    const EdfHeader read = header(write(texts));
    // Holds for the "-1" case too: 32 bytes of data divided by 16 bytes per record give 2.
    EXPECT_EQ(read.records, 2);
    EXPECT_EQ(read.recordDuration, kTimeUnitsPerSecond);
    EXPECT_EQ(read.recordBytes, expected.recordBytes);
    // Asserted, not just expected, because the lines below index both signals.
    ASSERT_EQ(read.signals.size(), 2u);
    EXPECT_EQ(read.signals[0].digitalMinimum, -32768);
    EXPECT_EQ(read.signals[1].digitalMaximum, 32767);
    EXPECT_EQ(read.signals[0].samplesPerRecord, 4);
    const EdfRecording recording = EdfRecording::open(write(texts), {});
    // The rate is a fraction of samples over time units, 4 per second here, so "1.0" and "1" have
    // to give the same duration.
    EXPECT_EQ(recording.rate(), (SampleRate{4, kTimeUnitsPerSecond}));
    recording.readRows(1, 8, right, left);
    EXPECT_EQ(right, plainRight);
    EXPECT_EQ(left, plainLeft);
  }
}

// Bytes outside ASCII (Latin-1 and UTF-8 "Müller", "µV", "Oé") are kept.
TEST_F(EdfHeaderTest, TextsOutsideAsciiAreKeptAsTheyStand) {
  // The same letter as one byte and as two, so a reader that drops, replaces or converts bytes
  // fails at least one round.
  for (const std::string& u : {std::string("\xfc"), std::string("\xc3\xbc")}) {
    SCOPED_TRACE(u);
    HeaderTexts texts;
    texts.reserved = "EDF+C";
    texts.patient = "MCH-1 M 01-JAN-1950 M" + u + "ller";
    texts.recording = "Startdate 01-JAN-2020 X Dr_M" + u + "ller X";
    // "EDF+C" is refused without a signal labelled "EDF Annotations", so the third signal is
    // needed here. Its 20 samples give the onset text room.
    texts.signal = {{"O" + u}, {"O3"}, {"EDF Annotations", "-1", "1", "-32768", "32767", "20"}};
    texts.signal[0].dimension = u + "V";
    const std::string path = write(texts);
    const HeaderIdentity identity = readHeaderIdentity(path);
    EXPECT_TRUE(identity.plus);
    EXPECT_EQ(identity.patientText, texts.patient);
    EXPECT_EQ(identity.patientName, "M" + u + "ller");
    // Blanks separate the parts of the identity texts, so a blank inside a part is written as an
    // underscore: "Dr_M..." reads back as "Dr M...".
    EXPECT_EQ(identity.technician, "Dr M" + u + "ller");
    const EdfHeader read = header(path);
    // The header keeps the label with its padding to 16 bytes, where the two-byte letter takes one
    // blank less. Opening by channel name below works without the padding.
    EXPECT_EQ(read.signals[0].label, field("O" + u, 16));
    EXPECT_TRUE(read.signals[2].annotations);
    const EdfRecording recording = EdfRecording::open(path, {"O" + u, "O3"});
    EXPECT_EQ(recording.sampleCount(), 8);
    // The onset text at the start of each record only keeps time and is not reported as an
    // annotation.
    EXPECT_TRUE(recording.annotations().empty());
  }
}

// Each refusal names the file, the header byte, the field (and its signal)
// and the text it holds.
TEST_F(EdfHeaderTest, RefusalsNameTheFieldItsByteAndItsText) {
  struct Case {
    std::function<void(HeaderTexts&)> change;
    std::string message;  // after "PATH: "
  };
  // The numbers in the messages follow from the default file: 768 header bytes, then 2 records of
  // 16 bytes (2 signals of 4 two-byte samples), 800 bytes in all. Some cases change two fields to
  // get past an earlier check: 3 signals agree with 1024 header bytes, so what remains wrong is
  // the file's size. Quoted texts are trimmed, as " 1 2" is reported as "1 2".
  const Case cases[] = {
      {[](HeaderTexts& t) { t.records = "x12"; },
       "header byte 236, number of data records: \"x12\" is not a number"},
      {[](HeaderTexts& t) { t.records = " 1 2"; },
       "header byte 236, number of data records: \"1 2\" is not a number"},
      {[](HeaderTexts& t) { t.records = "0"; },
       "header byte 236, number of data records: \"0\" is neither above 0 nor -1"},
      {[](HeaderTexts& t) { t.records = "3"; },
       "header byte 236, number of data records: \"3\" needs 48 bytes of data (3 records of 16), the file has 32"},
      {[](HeaderTexts& t) { t.tailBytes = 5; },  // a partial last record
       "header byte 236, number of data records: \"2\" needs 32 bytes of data (2 records of 16), the file has 37"},
      {[](HeaderTexts& t) { t.records = "-1", t.tailBytes = 5; },
       "header byte 236, number of data records: \"-1\" leaves it to the file's size, and its 37 bytes of data "
       "are no whole number of 16-byte records"},
      {[](HeaderTexts& t) { t.duration = "0"; },
       "header byte 244, duration of a data record: \"0\" is not above 0 (at 100 ns)"},
      {[](HeaderTexts& t) { t.duration = "1E0"; },
       "header byte 244, duration of a data record: \"1E0\" is not a number"},
      {[](HeaderTexts& t) { t.signals = "two"; }, "header byte 252, number of signals: \"two\" is not a number"},
      {[](HeaderTexts& t) { t.signals = "0"; }, "header byte 252, number of signals: \"0\" is not above 0"},
      {[](HeaderTexts& t) { t.headerBytes = "1024"; },
       "header byte 184, header bytes: \"1024\" is not 256 * (signals + 1) = 768"},
      {[](HeaderTexts& t) { t.signals = "3", t.headerBytes = "1024"; },
       "header byte 184, header bytes: \"1024\" is more than the file's 800 bytes"},
      {[](HeaderTexts& t) { t.signal[1].dmin = "x"; },
       "header byte 504, signal 2 (\"O3\"), digital minimum: \"x\" is not a number"},
      {[](HeaderTexts& t) { t.signal[0].dmin = "100", t.signal[0].dmax = " 100"; },
       "header byte 496, signal 1 (\"O4\"), digital minimum: \"100\" is not below the digital maximum \"100\""},
      {[](HeaderTexts& t) { t.signal[1].dmax = "40000"; },
       "header byte 520, signal 2 (\"O3\"), digital maximum: \"40000\" is outside -32768 to 32767 (EDF)"},
      {[](HeaderTexts& t) { t.signal[1].samples = "0"; },
       "header byte 696, signal 2 (\"O3\"), samples per record: \"0\" is not above 0"},
      {[](HeaderTexts& t) { t.signal[0].samples = "-4"; },
       "header byte 688, signal 1 (\"O4\"), samples per record: \"-4\" is not above 0"},
      {[](HeaderTexts& t) { t.signal[0].pmin = "low"; },
       "header byte 464, signal 1 (\"O4\"), physical minimum: \"low\" is not a number"},
      {[](HeaderTexts& t) { t.signal[1].pmax = ""; },
       "header byte 488, signal 2 (\"O3\"), physical maximum: \"\" is not a number"},
      {[](HeaderTexts& t) { t.signal[1].pmax = "3276,7"; },
       "header byte 488, signal 2 (\"O3\"), physical maximum: \"3276,7\" is not a number"},
      {[](HeaderTexts& t) { t.signal[0].pmax = "nan"; },
       "header byte 480, signal 1 (\"O4\"), physical maximum: \"nan\" is not a number"},
      {[](HeaderTexts& t) { t.reserved = "EDF+C"; },
       "header byte 192, reserved: \"EDF+C\" needs a signal labelled \"EDF Annotations\", the file has none"},
      {[](HeaderTexts& t) { t.reserved = "EDF+D"; }, "discontinuous recording (EDF+D/BDF+D), not supported"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    HeaderTexts texts;
    c.change(texts);
    const std::string path = write(texts);
    EXPECT_EQ(refusal(path), path + ": " + c.message);
  }
  const std::string cut = (folder_ / "cut.edf").string();
  std::ofstream(cut, std::ios::binary) << fileBytes(HeaderTexts{}).substr(0, 100);
  EXPECT_EQ(refusal(cut), cut + ": 100 bytes, shorter than the 256 bytes of a header");
  const std::string other = (folder_ / "other.edf").string();
  // Swaps the first byte and keeps the length, so the version is the one thing wrong.
  std::ofstream(other, std::ios::binary) << "1" << fileBytes(HeaderTexts{}).substr(1);
  EXPECT_EQ(refusal(other), other + ": header byte 0, version: \"1\" is neither \"0\" (EDF) nor \"\\xffBIOSEMI\" (BDF)");
}

// Physical extremes the exact scaling cannot hold (an integer of more than
// 12 digits, or more than 12 decimals) are numbers to the header, so the
// header is read, and the channel is refused when it is opened, in one
// message naming the file, the channel and both texts.
TEST_F(EdfHeaderTest, ExtremesBeyondTheExactScalingAreRefused) {
  struct Case {
    std::string pmin, pmax;
    bool scaled;
  };
  // The cases sit on both sides of the limits: 9e11 has 12 digits and passes, 1e12 has 13 and does
  // not; 1e-12 has 12 decimals and passes, 1.5e-12 needs 13. Exponents are accepted in these
  // fields, unlike in the record duration.
  const Case cases[] = {
      {"-1e+30", "1e+30", false},  // far beyond 10^12
      {"0", "1e12", false},
      {"-1E12", "0", false},
      {"0", "1e-13", false},  // 13 decimals
      {"0", "1.5e-12", false},
      {"0", "9e11", true},
      {"-9999999", "99999999", true},
      {"0", "1e-12", true},
      {"-1E3", "1E3", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pmin + " to " + c.pmax);
    HeaderTexts texts;
    texts.signal[0].pmin = c.pmin;
    texts.signal[0].pmax = c.pmax;
    const std::string path = write(texts);
    // Checked for the refused ranges as well: reading the header alone must succeed, and the error
    // may come only from opening the channel.
    EXPECT_EQ(refusal(path), "(no error)");
    std::string message = "(no error)";
    try {
      EdfRecording::open(path, {"O4", "O3"});
    } catch (const Error& error) {
      message = error.what();
    }
    EXPECT_EQ(message, c.scaled ? "(no error)"
                                : path + ": channel \"O4\": physical range \"" + c.pmin + "\" to \"" + c.pmax +
                                      "\" is not a decimal range this program scales exactly");
  }
}

// As BioSemi's acquisition software writes a BDF: "24BIT" in the reserved
// field, the number of records with leading blanks, 72 EEG channels at
// the full 24-bit range and a Status channel.
TEST_F(EdfHeaderTest, ReadsABioSemiStyleBdf) {
  HeaderTexts texts;
  texts.bdf = true;
  texts.reserved = "24BIT";
  texts.records = "  1";
  texts.patient = "Patient M\xfcller";
  texts.signal.clear();
  // Two banks of 32 and the 8 EXG channels make 72, so Status is the 73rd signal, at index 72.
  for (const char* bank : {"A", "B"}) {
    for (int k = 1; k <= 32; ++k) texts.signal.push_back({bank + std::to_string(k), "-262144", "262143", "-8388608", "8388607", "256"});
  }
  for (int k = 1; k <= 8; ++k) texts.signal.push_back({"EXG" + std::to_string(k), "-262144", "262143", "-8388608", "8388607", "256"});
  texts.signal.push_back({"Status", "-8388608", "8388607", "-8388608", "8388607", "256", "Boo"});
  // Has to agree with the records text "  1", or the header is refused for the file's size.
  texts.dataRecords = 1;
  const std::string path = write(texts, "biosemi.bdf");
  const EdfHeader read = header(path);
  EXPECT_TRUE(read.bdf);
  EXPECT_FALSE(read.plus);
  EXPECT_EQ(read.records, 1);
  EXPECT_EQ(read.signals.size(), 73u);
  EXPECT_EQ(read.recordBytes, 73 * 256 * 3);
  EXPECT_EQ(readHeaderIdentity(path).patientText, "Patient M\xfcller");
  const EdfRecording recording = EdfRecording::open(path, {"A1", "Status"});
  EXPECT_EQ(recording.rate(), (SampleRate{256, kTimeUnitsPerSecond}));
  std::vector<float> right, left;
  recording.readRows(1, 256, right, left);
  // Status scales one to one; A1's digital d is (d + 8388608) * 524287 / 16777215 - 262144.
  for (std::int64_t k = 0; k < 256; ++k) {
    SCOPED_TRACE(k);
    // Physical and digital ranges are equal, so the value is the digital one, and integers this
    // small are exact in a float.
    EXPECT_EQ(left[static_cast<std::size_t>(k)], static_cast<float>(digitalAt(72, k)));
    // 524287 is the width of the physical range and 16777215 that of the digital one. Multiplying
    // before dividing in long double leaves the rounding to float as the one that counts; sample
    // 0, digital -3000, comes to about -94.23.
    const long double exact =
        static_cast<long double>(digitalAt(0, k) + 8388608LL) * 524287.0L / 16777215.0L - 262144.0L;
    // Compares bit patterns, so a result one unit off in the last place fails.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(right[static_cast<std::size_t>(k)]),
              std::bit_cast<std::uint32_t>(static_cast<float>(exact)));
  }
}

// No reader state is shared between files: eight threads opening and
// reading one file at once each see every sample.
TEST_F(EdfHeaderTest, ManyThreadsReadAtOnce) {
  HeaderTexts texts;
  texts.records = "20";
  texts.dataRecords = 20;
  const std::string path = write(texts);
  std::vector<float> expectedRight, expectedLeft;
  EdfRecording::open(path, {}).readRows(1, 80, expectedRight, expectedLeft);
  // One counter per thread, in ints: elements of a vector<bool> share bytes, and threads writing
  // neighbouring ones would race.
  std::vector<int> same(8, 0);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < same.size(); ++t) {
    // t is captured by value because the loop goes on changing it; the rest is captured by
    // reference and outlives the threads, which are joined below.
    threads.emplace_back([&, t] {
      for (int round = 0; round < 20; ++round) {
        std::vector<float> right, left;
        EdfRecording::open(path, {}).readRows(1, 80, right, left);
        // Adds 1 for a round in which both sides match in full, so a thread that always reads
        // correctly ends at 20.
        same[t] += right == expectedRight && left == expectedLeft ? 1 : 0;
      }
    });
  }
  // The counters may be read only after every thread has been joined.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(same, std::vector<int>(8, 20));
}

}  // namespace
}  // namespace vexlan
