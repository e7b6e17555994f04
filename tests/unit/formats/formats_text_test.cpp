// The parts of the EDF/BDF module that need no file: the stimulus syntax,
// the sample an onset or a time stands for, the rate as binary32, and the
// shortest data-file text of a value.
#include <bit>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "formats/formats.h"
#include "export/export.h"
#include "textio/textio.h"

namespace vexlan {
namespace {

using Kind = StimulusChoice::Kind;
constexpr SampleRate k256Hz{256, kTimeUnitsPerSecond};

float fromBits(std::uint32_t bits) { return std::bit_cast<float>(bits); }
std::uint32_t bitsOf(float value) { return std::bit_cast<std::uint32_t>(value); }

TEST(StimulusSyntax, EachFormChoosesItsKind) {
  struct Case {
    const char* stimulus;
    Kind kind;
    std::int64_t row;
    const char* text;
    std::int64_t occurrence;
    std::int64_t nanoseconds;
  };
  const Case cases[] = {
      {"301", Kind::Row, 301, "", 1, 0},
      {"2147483647", Kind::Row, 2147483647, "", 1, 0},
      {"flash", Kind::Annotation, 0, "flash", 1, 0},
      {"flash#2", Kind::Annotation, 0, "flash", 2, 0},
      {"a#b#3", Kind::Annotation, 0, "a#b", 3, 0},      // the last "#" counts
      {"flash#", Kind::Annotation, 0, "flash#", 1, 0},  // no number: part of the text
      {"12#1", Kind::Annotation, 0, "12", 1, 0},        // a numeric text, chosen by #1
      {"+5#1", Kind::Annotation, 0, "+5", 1, 0},
      {"stimulus onset", Kind::Annotation, 0, "stimulus onset", 1, 0},
      {"+1.5", Kind::Time, 0, "", 1, 1500000000},
      {"+0", Kind::Time, 0, "", 1, 0},
      {"+.25", Kind::Time, 0, "", 1, 250000000},
      {"+7.", Kind::Time, 0, "", 1, 7000000000},
      {"+0.000000001", Kind::Time, 0, "", 1, 1},
      {"+999999999.999999999", Kind::Time, 0, "", 1, 999999999999999999},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stimulus);
    const StimulusChoice choice = parseStimulus(c.stimulus);
    EXPECT_EQ(choice.kind, c.kind);
    if (c.kind == Kind::Row) {
      EXPECT_EQ(choice.row, c.row);
    }
    if (c.kind == Kind::Annotation) {
      EXPECT_EQ(choice.text, c.text);
      EXPECT_EQ(choice.occurrence, c.occurrence);
    }
    if (c.kind == Kind::Time) {
      EXPECT_EQ(choice.nanoseconds, c.nanoseconds);
    }
  }
}

TEST(StimulusSyntax, MalformedStimuliAreRefusedByName) {
  struct Case {
    const char* stimulus;
    const char* message;
  };
  const Case cases[] = {
      {"", "stimulus \"\": empty"},
      {"0", "stimulus \"0\": row must be at least 1"},
      {"2147483648", "stimulus \"2147483648\": row beyond 2147483647"},
      {"flash#0", "stimulus \"flash#0\": occurrence must be at least 1"},
      {"+", "stimulus \"+\": a time is + and seconds, such as +1.5"},
      {"+1.5s", "stimulus \"+1.5s\": a time is + and seconds, such as +1.5"},
      {"+1.2.3", "stimulus \"+1.2.3\": a time is + and seconds, such as +1.5"},
      {"+1e3", "stimulus \"+1e3\": a time is + and seconds, such as +1.5"},
      {"+1.0000000001", "stimulus \"+1.0000000001\": a time has at most 9 digits before and 9 "
                        "after the point"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stimulus);
    try {
      parseStimulus(c.stimulus);
      ADD_FAILURE() << "accepted";
    } catch (const Error& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
}

ExactSeconds seconds(const char* text) {
  ExactSeconds value;
  EXPECT_TRUE(ExactSeconds::parse(text, value)) << text;
  return value;
}

TEST(ExactSecondsText, KeepsEveryDigitAndComparesExactly) {
  struct Case {
    const char* text;
    const char* shown;
  };
  const Case cases[] = {
      {"+0.003906251", "0.003906251"}, {"-0.2", "-0.2"}, {"+12.500", "12.5"}, {"0", "0"},
      {"-0.000", "0"}, {".5", "0.5"}, {"+99999999999999999999", "99999999999999999999"},
      {"007.0100", "7.01"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(seconds(c.text).text(), c.shown);
  }
  for (const char* bad : {"", "+", "1.2.3", "1e3", "+-1", "1 "}) {
    ExactSeconds value;
    EXPECT_FALSE(ExactSeconds::parse(bad, value)) << bad;
  }
  EXPECT_LT(compareSeconds(seconds("0.0039062"), seconds("0.003906251")), 0);
  EXPECT_EQ(compareSeconds(seconds("1.50"), seconds("+1.5")), 0);
  EXPECT_LT(compareSeconds(seconds("-3"), seconds("-2.9")), 0);
  EXPECT_GT(compareSeconds(seconds("0"), seconds("-0.0000000000000000001")), 0);
  EXPECT_EQ(subtractSeconds(seconds("0.7"), seconds("0.5")).text(), "0.2");
  EXPECT_EQ(subtractSeconds(seconds("0.5"), seconds("0.75")).text(), "-0.25");
  EXPECT_EQ(subtractSeconds(seconds("-0.2"), seconds("0.3")).text(), "-0.5");
  EXPECT_EQ(subtractSeconds(seconds("10.000000000000000000001"), seconds("9.9")).text(),
            "0.100000000000000000001");
}

TEST(ExactSecondsText, InUnitsOf100NanosecondsAndBack) {
  // The decimals past the seventh are cut off, not rounded: a writer's
  // +0.30000000000000004 is no later than 0.3 s.
  struct Case {
    const char* seconds;
    std::int64_t units;
    const char* text;
  };
  const Case cases[] = {
      {"0", 0, "0"},
      {"+0.30000000000000004", 3000000, "0.3"},
      {"1.99999999", 19999999, "1.9999999"},
      {"-0.5", -5000000, "-0.5"},
      {"-12.25", -122500000, "-12.25"},
      {"99999999999", 999999999990000000, "99999999999"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    std::int64_t units = 1;
    ASSERT_TRUE(timeUnitsOf(seconds(c.seconds), units));
    EXPECT_EQ(units, c.units);
    EXPECT_EQ(timeUnitsText(units), c.text);
  }
  std::int64_t units = 0;
  EXPECT_FALSE(timeUnitsOf(seconds("1000000000000"), units));  // 19 digits of units
}

TEST(StimulusSample, AnOnsetBetweenSamplesTakesTheNextSample) {
  // At 256 Hz sample i lies at i / 256 s: sample 1 at 0.00390625 s.
  struct Case {
    const char* onset;
    SampleRate rate;
    std::int64_t sample;
  };
  const Case cases[] = {
      {"0", k256Hz, 0},
      {"0.0039062", k256Hz, 1},        // just before sample 1
      {"0.00390625", k256Hz, 1},       // exactly sample 1
      {"0.003906251", k256Hz, 2},      // a nanosecond after it, beyond the 100 ns grid
      {"0.0039062500000000000000000001", k256Hz, 2},
      {"0.0078125", k256Hz, 2},
      {"1", k256Hz, 256},
      {"1.0000001", k256Hz, 257},
      {"2.99609375", k256Hz, 767},     // the last sample
      {"2.996093751", k256Hz, 768},    // after every sample
      {"99999999999999999999", k256Hz, 768},
      // 500 Hz in records of 0.1 s: 50 samples per 1000000 units.
      {"0.1", {50, 1000000}, 50},
      {"0.0020001", {50, 1000000}, 2},
      // 3 samples per second: sample 1 at 1/3 s, which no decimal reaches.
      {"0.3333333333333333333333", {3, kTimeUnitsPerSecond}, 1},
      {"0.3333333333333333333334", {3, kTimeUnitsPerSecond}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.onset);
    EXPECT_EQ(firstSampleAtOrAfter(seconds(c.onset), c.rate, 768), c.sample);
  }
}

TEST(StimulusSample, RowsAnnotationsAndTimesResolveToRows) {
  const std::vector<Annotation> annotations = {{seconds("0.5"), "flash", {}, 0},
                                               {seconds("0.5"), "checker", {}, 0},
                                               {seconds("1.004"), "flash", {}, 0},
                                               {seconds("2"), "flash", {}, 0},
                                               {seconds("0.003906251"), "late by 1 ns", {}, 0}};
  struct Case {
    const char* stimulus;
    std::int64_t row;
  };
  const Case cases[] = {
      {"1", 1},        {"768", 768},       {"flash", 129},        {"checker", 129},
      {"flash#2", 259}, {"flash#3", 513},  {"+0.5", 129},         {"+1.0039", 258},
      {"+1.00390625", 258}, {"+1.00390626", 259}, {"+0", 1},      {"+2.99609375", 768},
      {"late by 1 ns", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stimulus);
    EXPECT_EQ(resolveStimulusRow(parseStimulus(c.stimulus), c.stimulus, annotations, k256Hz, 768,
                                 "od.edf"),
              c.row);
  }
}

TEST(StimulusSample, StimuliOutsideTheRecordingAreRefused) {
  const std::vector<Annotation> annotations = {{seconds("0.5"), "flash", {}, 0},
                                               {seconds("3"), "late", {}, 0},
                                               {seconds("-0.2"), "early", {}, 0},
                                               {seconds("2.99609375"), "last", {}, 0},
                                               {seconds("99999999999999999999"), "far", {}, 0}};
  struct Case {
    const char* stimulus;
    const char* message;
  };
  const Case cases[] = {
      {"769", "od.edf: stimulus \"769\": the recording has 768 rows"},
      {"Flash", "od.edf: stimulus \"Flash\": no annotation \"Flash\""},
      {"flash#2", "od.edf: stimulus \"flash#2\": annotation \"flash\" occurs 1 time"},
      {"late", "od.edf: stimulus \"late\": annotation \"late\" at 3 s lies at or after the last "
               "sample (2.9960937 s)"},
      {"last", "od.edf: stimulus \"last\": annotation \"last\" at 2.99609375 s lies at or after "
               "the last sample (2.9960937 s)"},
      {"far", "od.edf: stimulus \"far\": annotation \"far\" at 99999999999999999999 s lies at or "
              "after the last sample (2.9960937 s)"},
      {"early", "od.edf: stimulus \"early\": annotation \"early\" at -0.2 s lies before the first "
                "sample"},
      {"+2.99609376", "od.edf: stimulus \"+2.99609376\": the time lies after the last sample "
                      "(2.9960937 s)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stimulus);
    try {
      resolveStimulusRow(parseStimulus(c.stimulus), c.stimulus, annotations, k256Hz, 768,
                         "od.edf");
      ADD_FAILURE() << "accepted";
    } catch (const Error& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
}

TEST(PhysicalValue, IsTheExactScalingRoundedOnceToBinary32) {
  struct Case {
    const char* minimum;
    const char* maximum;
    std::int64_t digitalMinimum, digitalMaximum, digital;
    std::uint32_t bits;
  };
  const Case cases[] = {
      {"-3276.8", "3276.7", -32768, 32767, 0, 0x00000000},  // not -3.6e-13
      {"-3276.8", "3276.7", -32768, 32767, 1, 0x3DCCCCCD},  // 0.1
      {"-3276.8 ", "3276.7  ", -32768, 32767, -32768, 0xC54CCCCD},
      {"-3276.8", "3276.7", -32768, 32767, 32767, 0x454CCB33},
      {"0", "100", 0, 1000, 1001, 0x42C83333},      // beyond dmax: 100.1, not 100
      {"0", "100", 0, 1000, -1, 0xBDCCCCCD},        // below dmin: -0.1
      {"16777216", "16777218", 0, 2, 1, 0x4B800000},  // 16777217: a tie, to even
      {"16777216", "16777218", 0, 2, 3, 0x4B800002},  // 16777219: a tie, to even
      {"-1E3", "1e+3", -32768, 32767, 0, 0x3C7A00FA},
      {"-0.3", "1.7", -8388608, 8388607, 1234567, 0x3F58E042},
      {"+5", "5", 0, 1, 7, 0x40A00000},             // one physical value
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.minimum) + ".." + c.maximum + " at " + std::to_string(c.digital));
    PhysicalScaling scaling;
    ASSERT_TRUE(PhysicalScaling::fromHeaderTexts(c.minimum, c.maximum, c.digitalMinimum,
                                                 c.digitalMaximum, scaling));
    EXPECT_EQ(bitsOf(scaling.physical(c.digital)), c.bits);
  }
  PhysicalScaling scaling;
  for (const char* bad : {"", "x", "1E30", "1e-20", "1.2.3", "--1", "1E"}) {
    EXPECT_FALSE(PhysicalScaling::fromHeaderTexts(bad, "1", 0, 1, scaling)) << bad;
  }
  EXPECT_FALSE(PhysicalScaling::fromHeaderTexts("0", "1", 5, 5, scaling));
  ASSERT_TRUE(PhysicalScaling::fromHeaderTexts("-1E6", "1E6", -1, 0, scaling));
  EXPECT_EQ(bitsOf(scaling.physical(8388607)), bitsOf(16777215000000.0f));
}

// For random scalings and digital values (ties and the ends of the digital
// range included), the value is the nearest binary32 to the exact quotient,
// ties to even: checked on the integers, against both neighbours.
TEST(PhysicalValue, IsTheNearestBinary32ForRandomScalings) {
  __extension__ typedef __int128 Wide;
  std::mt19937_64 random(20261224);
  int checked = 0;
  for (int trial = 0; trial < 200000; ++trial) {
    const bool bdf = trial % 2 == 0;
    const std::int64_t digitalMaximum = bdf ? 8388607 : 32767;
    const std::int64_t digitalMinimum = -digitalMaximum - static_cast<std::int64_t>(random() % 2);
    const std::int64_t minimumMilli = -static_cast<std::int64_t>(random() % 9999999) - 1;
    const std::int64_t maximumMilli = static_cast<std::int64_t>(random() % 9999999) + 1;
    const auto text = [](std::int64_t milli) {
      const std::int64_t magnitude = milli < 0 ? -milli : milli;
      return std::string(milli < 0 ? "-" : "") + std::to_string(magnitude / 1000) + "." +
             std::to_string(magnitude % 1000 + 1000).substr(1);
    };
    PhysicalScaling scaling;
    ASSERT_TRUE(PhysicalScaling::fromHeaderTexts(text(minimumMilli), text(maximumMilli), digitalMinimum,
                                                 digitalMaximum, scaling));
    const std::int64_t span = digitalMaximum - digitalMinimum;
    const std::int64_t digital = trial % 7 == 0 ? digitalMaximum
                                 : trial % 7 == 1 ? digitalMinimum
                                                  : digitalMinimum + static_cast<std::int64_t>(random() % (span + 1));
    // The exact value numerator / denominator, in thousandths.
    const Wide numerator = Wide{digital - digitalMinimum} * (maximumMilli - minimumMilli) + Wide{minimumMilli} * span;
    const Wide denominator = Wide{span} * 1000;
    const float value = scaling.physical(digital);
    // Values far below 1 need more bits than the check has; the table above
    // holds the zero.
    if (std::fabs(value) < 1e-3f) continue;
    // |numerator / denominator - c| for c = m * 2^e, as the integer
    // |numerator * 2^40 - m * 2^(e + 40) * denominator|.
    const auto distance = [&](float candidate) {
      int exponent = 0;
      const float fraction = std::frexp(candidate, &exponent);
      const Wide mantissa = static_cast<Wide>(std::ldexp(fraction, 24));
      const int shift = exponent - 24 + 40;  // bits of 2^(e + k)
      const Wide scaled = shift >= 0 ? mantissa * denominator << shift : mantissa * denominator >> -shift;
      const Wide difference = (numerator << 40) - scaled;
      return difference < 0 ? -difference : difference;
    };
    const Wide here = distance(value);
    const Wide below = distance(std::nextafterf(value, -INFINITY));
    const Wide above = distance(std::nextafterf(value, INFINITY));
    ASSERT_LE(here, below) << text(minimumMilli) << ".." << text(maximumMilli) << " at " << digital;
    ASSERT_LE(here, above) << text(minimumMilli) << ".." << text(maximumMilli) << " at " << digital;
    if (here == below || here == above) {
      EXPECT_EQ(bitsOf(value) % 2, 0u) << "a tie goes to even";
    }
    ++checked;
  }
  EXPECT_GT(checked, 190000);
}

TEST(SampleRateValue, IsTheNearestBinary32ToTheExactRate) {
  struct Case {
    SampleRate rate;
    std::uint32_t bits;
    const char* text;
  };
  const Case cases[] = {
      {k256Hz, 0x43800000, "256 Hz"},
      {{2000, kTimeUnitsPerSecond}, 0x44FA0000, "2000 Hz"},
      {{50, 1000000}, 0x43FA0000, "500 Hz"},
      {{1, 30000000}, 0x3EAAAAAB, "0.33333334 Hz"},    // 1/3 rounds up
      {{320, 30000000}, 0x42D55555, "106.666664 Hz"},  // 106.66.. rounds down
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(bitsOf(c.rate.binary32()), c.bits);
    EXPECT_EQ(c.rate.text(), c.text);
  }
}

// Records of any length up to 2^53 units of 100 ns and up to 10^5 samples
// per record: the rate is the nearest binary32 to the exact quotient every
// time (a quotient cut instead of rounded fails here).  Each halfway
// point to a neighbour is exact in a double, M * 2^E, and the exact rate
// N / D is compared with it in 128-bit integers.
TEST(SampleRateValue, LongRecordsStillGiveTheNearestBinary32) {
  __extension__ typedef __int128 Wide;
  // Sign of N / D - M * 2^E.
  const auto compare = [](Wide n, Wide d, double midpoint) {
    int exponent = 0;
    const double fraction = std::frexp(midpoint, &exponent);
    const Wide m = static_cast<Wide>(std::ldexp(fraction, 53));
    const int e = exponent - 53;  // midpoint = m * 2^e
    const Wide left = e < 0 ? n << -e : n;
    const Wide right = e < 0 ? m * d : (m * d) << e;
    return left < right ? -1 : (left > right ? 1 : 0);
  };
  std::mt19937_64 random(20261224);
  int checked = 0;
  for (int i = 0; i < 20000; ++i) {
    const SampleRate rate{static_cast<std::int64_t>(random() % 100000) + 1,
                          static_cast<std::int64_t>(random() % (std::int64_t{1} << (10 + i % 44))) + 1};
    const float value = rate.binary32();
    if (!std::isfinite(value) || value < FLT_MIN) continue;
    const Wide n = static_cast<Wide>(rate.samplesPerRecord) * kTimeUnitsPerSecond;
    const Wide d = rate.recordDuration;
    const double below = (static_cast<double>(value) + std::nextafter(value, 0.0f)) / 2;
    const double above = (static_cast<double>(value) + std::nextafter(value, INFINITY)) / 2;
    ASSERT_GE(compare(n, d, below), 0) << rate.samplesPerRecord << " / " << rate.recordDuration;
    ASSERT_LE(compare(n, d, above), 0) << rate.samplesPerRecord << " / " << rate.recordDuration;
    ++checked;
  }
  EXPECT_GT(checked, 19000);
}

TEST(ShortestDataText, ValuesAndTheirTexts) {
  struct Case {
    std::uint32_t bits;
    const char* text;
  };
  const Case cases[] = {
      {0x00000000, "0"},
      {0x80000000, "0"},  // the reader stores every zero as +0
      {0x3DCCCCCD, "0.1"},
      {0xC1DAC083, "-27.344"},
      {0x3727C5AC, "1e-05"},
      {0x61021AB1, "1.5e+20"},
      {0x00000001, "1e-45"},       // the least denormal
      {0x4B800000, "16777216"},
      {0x4F01827B, "2172812032"},  // a whole number keeps its own digits
      {0x4B800002, "16777220"},
      {0x47C35000, "1e+05"},       // shorter than "100000"
      {0x3E99999A, "0.3"},
      // Their usual shortest texts, "7.038531e-26" and "3.4028235e+38", come
      // back through the reader as 0x15AE43FE and as too large.
      {0x15AE43FD, "7.0385307e-26"},
      {0x7F7FFFFF, "3.4028234e+38"},
      {0xFF7FFFFF, "-3.4028234e+38"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(shortestDataText(fromBits(c.bits)), c.text);
  }
}

TEST(ShortestDataText, ReadsBackAndIsTheUsualShortestTextWhereThatReadsBack) {
  // Against std::to_chars, an independent shortest text: the same text
  // wherever the reader takes that one back to the value.
  std::mt19937 random(16);
  for (int n = 0; n < 200000; ++n) {
    const std::uint32_t bits = static_cast<std::uint32_t>(random());
    const float value = fromBits(bits);
    if (!std::isfinite(value) || value == 0.0f) continue;
    const std::string text = shortestDataText(value);
    const RealConversion back = convertRealValue(text);
    ASSERT_EQ(back.error, kNoError) << text;
    ASSERT_EQ(bitsOf(back.value), bits) << text;
    char usual[64];
    const auto end = std::to_chars(usual, usual + sizeof usual, value).ptr;
    const std::string usualText(usual, end);
    const RealConversion usualBack = convertRealValue(usualText);
    if (usualBack.error == kNoError && bitsOf(usualBack.value) == bits) {
      ASSERT_EQ(text, usualText);
    }
  }
}

}  // namespace
}  // namespace vexlan
