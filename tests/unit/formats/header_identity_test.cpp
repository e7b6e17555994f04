// The identification an EDF/BDF header gives, from headers written byte by
// byte in the test: EDF+ subfields, "X" for unknown, "_" for blanks, a
// plain header's free text, and files that are no EDF at all.
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "formats/formats.h"

namespace vexlan {
namespace {

// Pads with blanks on the right, as the fixed-width text fields need. A text longer than `width`
// is cut, so the fields after it keep their offsets either way.
std::string field(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

// A header of one signal; `reserved` "EDF+C" makes it EDF+.
std::string header(const std::string& patient, const std::string& recording, const std::string& reserved,
                   bool bdf = false) {
  // The literal is split after \xFF because the B of BIOSEMI is itself a hex digit and would be
  // read into the escape. Both forms fill the first 8 bytes.
  std::string bytes = bdf ? std::string("\xFF" "BIOSEMI") : field("0", 8);
  bytes += field(patient, 80) + field(recording, 80) + "02.03.02" + "14.05.00" + field("512", 8);
  bytes += field(reserved, 44) + field("1", 8) + field("1", 8) + field("1", 4);
  // The fixed part is 8 + 80 + 80 + 8 + 8 + 8 + 44 + 8 + 8 + 4 = 256 bytes; 256 more for the one
  // signal make the 512 that the header states.
  bytes += std::string(256, ' ');
  return bytes;
}

class HeaderFile {
 public:
  explicit HeaderFile(const std::string& bytes) {
    char pattern[] = "/tmp/vexlan-identity-XXXXXX";
    const int fd = mkstemp(pattern);
    // mkstemp writes the name it chose over the X's in `pattern`, so the path is taken after the
    // call.
    path_ = pattern;
    if (fd >= 0) close(fd);
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before a test reads it.
    std::ofstream(path_, std::ios::binary) << bytes;
  }
  ~HeaderFile() { std::remove(path_.c_str()); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

TEST(HeaderIdentity, EdfPlusSubfieldsAsTheFormatDefinesThem) {
  const HeaderFile file(header("MCH-0234567 F 02-AUG-1951 Haagse_Harry lives_in_Leiden",
                               "Startdate 02-MAR-2002 PSG-1234/2002 NN Telemetry03 pattern_60'", "EDF+C"));
  const HeaderIdentity identity = readHeaderIdentity(file.path());
  ASSERT_TRUE(identity.present);
  EXPECT_TRUE(identity.plus);
  EXPECT_EQ(identity.patientCode, "MCH-0234567");
  EXPECT_EQ(identity.sex, "F");
  EXPECT_EQ(identity.birthdate, "02-AUG-1951");
  EXPECT_EQ(identity.patientName, "Haagse Harry");
  EXPECT_EQ(identity.patientAdditional, "lives in Leiden");
  // Taken from the Startdate subfield, not from the header's own "02.03.02". The time has no
  // subfield and comes from the fixed field.
  EXPECT_EQ(identity.startDate, "02-MAR-2002");
  EXPECT_EQ(identity.startTime, "14.05.00");
  EXPECT_EQ(identity.admincode, "PSG-1234/2002");
  EXPECT_EQ(identity.technician, "NN");
  EXPECT_EQ(identity.equipment, "Telemetry03");
  EXPECT_EQ(identity.recordingAdditional, "pattern 60'");
}

TEST(HeaderIdentity, UnknownSubfieldsStayEmpty) {
  const HeaderFile file(header("X X X X", "Startdate X X X X", "BDF+C", true));
  const HeaderIdentity identity = readHeaderIdentity(file.path());
  ASSERT_TRUE(identity.present);
  EXPECT_TRUE(identity.plus);
  // Both texts stop after their fourth value, so the two additional fields are empty because
  // nothing follows, the others because of the "X".
  for (const std::string* value : {&identity.patientCode, &identity.sex, &identity.birthdate, &identity.patientName,
                                   &identity.patientAdditional, &identity.admincode, &identity.technician,
                                   &identity.equipment, &identity.recordingAdditional})
    EXPECT_EQ(*value, "");
  // An unknown Startdate leaves the header's own date field.
  EXPECT_EQ(identity.startDate, "02.03.02");
}

// Plain EDF, and EDF+ whose fields lack the subfields: the text as it stands.
TEST(HeaderIdentity, FreeTextAsItStands) {
  const struct {
    const char* patient;
    const char* recording;
    const char* reserved;
  } cases[] = {
      {"Patient 7, left eye first", "pattern 60', room 3", ""},
      {"MCH-0234567 F 02-AUG-1951 Haagse_Harry", "VEP lab, no start date", ""},
      {"only two", "Startdate 02-MAR-2002 X X X", "EDF+C"},
      {"a b c d", "Recorded 02-MAR-2002 X X X", "EDF+C"},
  };
  for (const auto& c : cases) {
    const HeaderFile file(header(c.patient, c.recording, c.reserved));
    const HeaderIdentity identity = readHeaderIdentity(file.path());
    ASSERT_TRUE(identity.present) << c.patient;
    // The last two cases do say "EDF+C", but one patient text has two subfields and one recording
    // text does not begin with "Startdate"; one such field is enough to make both free text.
    EXPECT_FALSE(identity.plus) << c.patient;
    EXPECT_EQ(identity.patientText, c.patient);
    EXPECT_EQ(identity.recordingText, c.recording);
    EXPECT_EQ(identity.patientName, "") << "no subfield read from free text";
    // The third case has a well-formed Startdate, yet the header's date is expected, since its
    // patient text already ruled the subfields out.
    EXPECT_EQ(identity.startDate, "02.03.02");
    EXPECT_EQ(identity.startTime, "14.05.00");
  }
}

TEST(HeaderIdentity, NothingFromFilesThatAreNoEdf) {
  const HeaderFile text("0.343 0.484\n1.913 1.530\n");
  EXPECT_FALSE(readHeaderIdentity(text.path()).present);
  std::string shortHeader = header("a b c d", "Startdate X X X X", "EDF+C");
  // 200 bytes end 8 bytes into the reserved field, so both texts and "EDF+C" are still there
  // whole; the header is refused for its length.
  const HeaderFile truncated(shortHeader.substr(0, 200));
  EXPECT_FALSE(readHeaderIdentity(truncated.path()).present);
  EXPECT_FALSE(readHeaderIdentity("/no/such/file.edf").present);
}

}  // namespace
}  // namespace vexlan
