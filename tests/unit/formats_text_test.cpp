// The parts of the EDF/BDF module that need no file: the stimulus syntax,
// the sample an onset or a time stands for, the rate as binary32, and the
// shortest data-file text of a value.
#include <bit>
#include <cfloat>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "formats/formats.h"
#include "textio/textio_internal.h"

namespace vexlan {
namespace {

using Kind = StimulusChoice::Kind;
// 256 samples in 10000000 units of 100 ns, which is one second. A rate is held as this pair of
// integers, so that sample positions can be worked out without rounding.
constexpr SampleRate k256Hz{256, kTimeUnitsPerSecond};

float fromBits(std::uint32_t bits) { return std::bit_cast<float>(bits); }
// Comparing bits tells +0 from -0, which compare equal as floats.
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
  // Columns that do not belong to a case's kind are fillers, such as row 0 for an annotation; the
  // loop below does not compare them.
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
    // Times are whole nanoseconds: "+.25" gives 250000000. The longest form, nine digits on each
    // side of the point, gives 10^18 - 1, which fits in 64 signed bits.
    if (c.kind == Kind::Time) {
      EXPECT_EQ(choice.nanoseconds, c.nanoseconds);
    }
  }
}

// These errors come from the syntax alone, before a recording is known, so the messages carry no
// file name, unlike those of resolveStimulusRow.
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
      // ADD_FAILURE records the failure without throwing, so the loop goes on to the remaining
      // stimuli.
      ADD_FAILURE() << "accepted";
    } catch (const FormatError& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
}

TEST(StimulusSample, AnOnsetBetweenSamplesTakesTheNextSample) {
  // At 256 Hz sample i lies at i * 39062.5 units of 100 ns.
  struct Case {
    // In units of 100 ns. The sample is onset * samples / units, rounded up and held at 0 or
    // above: 39063 * 256 / 10000000 = 1.0000128 gives sample 2.
    std::int64_t onset;
    SampleRate rate;
    std::int64_t sample;
  };
  const Case cases[] = {
      {0, k256Hz, 0},
      {-5000000, k256Hz, 0},         // before the start: the first sample
      {39062, k256Hz, 1},            // just before sample 1
      {39063, k256Hz, 2},            // just after it
      {78125, k256Hz, 2},            // exactly sample 2
      {10000000, k256Hz, 256},       // 1 s
      {10000001, k256Hz, 257},
      // 500 Hz in records of 0.1 s: 50 samples per 1000000 units.
      {1000000, {50, 1000000}, 50},
      {20001, {50, 1000000}, 2},
      // 1 sample per 3 s: sample 1 at 30000000.
      {29999999, {1, 30000000}, 1},
      {30000001, {1, 30000000}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.onset);
    EXPECT_EQ(firstSampleAtOrAfter(c.onset, c.rate), c.sample);
  }
}

TEST(StimulusSample, RowsAnnotationsAndTimesResolveToRows) {
  // In time order, with "checker" at the same onset as the first "flash": occurrences are counted
  // per text, so "flash#2" is the third entry.
  const std::vector<Annotation> annotations = {
      {5000000, "flash"}, {5000000, "checker"}, {10040000, "flash"}, {20000000, "flash"}};
  struct Case {
    const char* stimulus;
    std::int64_t row;
  };
  // Rows count from 1 and samples from 0: "flash" at 0.5 s is sample 128, row 129. The second
  // "flash" lies at 257.024 samples, so it takes sample 258, row 259. The times 1.00390625 and
  // 1.00390626 s lie at sample 257 and just past it; rounding them to units of 100 ns first would
  // get one of the two wrong, whichever way it rounded.
  const Case cases[] = {
      {"1", 1},        {"768", 768},       {"flash", 129},        {"checker", 129},
      {"flash#2", 259}, {"flash#3", 513},  {"+0.5", 129},         {"+1.0039", 258},
      {"+1.00390625", 258}, {"+1.00390626", 259}, {"+0", 1},      {"+2.99609375", 768},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stimulus);
    EXPECT_EQ(resolveStimulusRow(parseStimulus(c.stimulus), c.stimulus, annotations, k256Hz, 768,
                                 "od.edf"),
              c.row);
  }
}

TEST(StimulusSample, StimuliOutsideTheRecordingAreRefused) {
  const std::vector<Annotation> annotations = {{5000000, "flash"}, {30000000, "late"}};
  struct Case {
    const char* stimulus;
    const char* message;
  };
  // The last of 768 samples lies at 767 / 256 = 2.99609375 s, shown with eight digits. An onset at
  // 3 s would be sample 768, row 769, one beyond the end; "+2.99609376" is 10 ns too late.
  // Annotation texts are matched with their case, so "Flash" is not "flash".
  const Case cases[] = {
      {"769", "od.edf: stimulus \"769\": the recording has 768 rows"},
      {"Flash", "od.edf: stimulus \"Flash\": no annotation \"Flash\""},
      {"flash#2", "od.edf: stimulus \"flash#2\": annotation \"flash\" occurs 1 time"},
      {"late", "od.edf: stimulus \"late\": its onset at 3 s lies after the last sample "
               "(2.9960937 s)"},
      {"+2.99609376", "od.edf: stimulus \"+2.99609376\": the time lies after the last sample "
                      "(2.9960937 s)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stimulus);
    try {
      // parseStimulus accepts each of these stimuli; the refusal comes from the resolving step,
      // which knows the rows and annotations and puts the file name first.
      resolveStimulusRow(parseStimulus(c.stimulus), c.stimulus, annotations, k256Hz, 768,
                         "od.edf");
      ADD_FAILURE() << "accepted";
    } catch (const FormatError& error) {
      EXPECT_STREQ(error.what(), c.message);
    }
  }
}

TEST(SampleRateValue, IsTheNearestBinary32ToTheExactRate) {
  struct Case {
    SampleRate rate;
    std::uint32_t bits;
    const char* text;
  };
  // The pair is samples and the units they take: {320, 30000000} is 320 samples in 3 s, or
  // 106.66.. Hz. The two thirds cases round in opposite directions, so a conversion that simply
  // cuts off would fail on 1/3.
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

TEST(ChannelLabelList, TwoLabelsWithoutTheBlanksAroundThem) {
  // The right eye's label comes first, then the left's.
  const ChannelLabels labels = parseChannelLabels(" TP10 , TP9");
  EXPECT_EQ(labels.right, "TP10");
  EXPECT_EQ(labels.left, "TP9");
  // A label left empty once its blanks are removed is refused like a missing one, as in " , "; a
  // third label is refused too.
  for (const char* bad : {"O4", "O4,", ",O3", "O4,O3,O2", " , "}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(parseChannelLabels(bad), FormatError);
  }
}

TEST(ShortestDataText, ValuesAndTheirTexts) {
  struct Case {
    // Given as bits, so that a case does not depend on how a decimal literal is converted, and -0
    // and the least denormal can be named exactly.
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
  // Random bit patterns spread the values over the signs and exponents, denormals included, where
  // random decimals would crowd into a few. The fixed seed repeats the same values on each run.
  for (int n = 0; n < 200000; ++n) {
    const std::uint32_t bits = static_cast<std::uint32_t>(random());
    const float value = fromBits(bits);
    // Infinities and NaNs are not numbers a data file can hold here, and -0 is written as "0",
    // which would not give its bits back.
    if (!std::isfinite(value) || value == 0.0f) continue;
    const std::string text = shortestDataText(value);
    const RealConversion back = convertRealValue(text);
    ASSERT_EQ(back.error, kNoError) << text;
    // The round trip is required of each value tested, before its text is compared with the usual
    // one.
    ASSERT_EQ(bitsOf(back.value), bits) << text;
    char usual[64];
    const auto end = std::to_chars(usual, usual + sizeof usual, value).ptr;
    // to_chars writes no terminating zero, so the string is built from the end pointer.
    const std::string usualText(usual, end);
    const RealConversion usualBack = convertRealValue(usualText);
    // Where the reader turns the usual text into another value, as with 0x15AE43FD above, the
    // texts may differ and the round trip already checked is what counts.
    if (usualBack.error == kNoError && bitsOf(usualBack.value) == bits) {
      ASSERT_EQ(text, usualText);
    }
  }
}

}  // namespace
}  // namespace vexlan
