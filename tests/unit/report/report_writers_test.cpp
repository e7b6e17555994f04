// The CSV and JSON forms of a report: file names that need quoting or
// escaping, a failed pair in place of a coefficient, the coefficient as its
// shortest binary32 text, and the summaries.
#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "pages/pages.h"
#include "report/command_line.h"
#include "report/report.h"
#include "report/writers.h"

#ifdef VEXLAN_REPORT_JSON
#include <nlohmann/json.hpp>
#endif

namespace vexlan::report {
namespace {

RecordingArgument recording(std::string file, std::int32_t row) {
  RecordingArgument argument;
  argument.file = std::move(file);
  argument.row = row;
  argument.text = argument.file + "@" + std::to_string(row);
  return argument;
}

// Two OD recordings with awkward names, one OS; the second pair failed.
ReportResults awkwardResults() {
  ReportResults results;
  results.sampleFrequency = 1000.0f;
  results.windowSamples = 300;
  results.averagingSamples = 60;
  results.od = {recording("od, \"first\".dat", 301), recording("line\nbreak \xff.dat", 12)};
  results.os = {recording(" os.dat", 7)};
  PairResult ok;
  ok.od = 0;
  ok.os = 0;
  ok.ok = true;
  ok.coefficient = std::bit_cast<float>(0x3EBAC3A4u);
  PairResult failed;
  failed.od = 1;
  failed.os = 0;
  failed.failure = Failure(Fault::inputOutput(ErrorNumber::EndOfFile, Statement::Read, "line\nbreak \xff.dat", 734));
  results.pairs = {ok, failed};
  return results;
}

TEST(ReportWriters, CsvQuotesWhatNeedsIt) {
  EXPECT_EQ(writeCsv(awkwardResults()),
            "od_file,od_row,os_file,os_row,coefficient,coefficient_bits,field,"
            "error_number,error_message,error_file,error_row\n"
            "\"od, \"\"first\"\".dat\",301,\" os.dat\",7,0.36477387,0x3EBAC3A4,\"  .36\",,,,\n"
            "\"line\nbreak \xc3\xbf.dat\",12,\" os.dat\",7,,,,F6501,end of file encountered,"
            "\"line\nbreak \xc3\xbf.dat\",734\n");
}

// A name's line break or escape sequence would break the table's row or
// steer the terminal: shown escaped, the columns lined up on what is shown.
TEST(ReportWriters, TableShowsControlCharactersEscaped) {
  EXPECT_EQ(writeTable(awkwardResults()),
            "sample frequency 1000 Hz: 300 samples from the stimulus, trailing mean over 60 samples\n\n"
            "OD file                   OD row  OS file      OS row  coefficient\n"
            "od, \"first\".dat              301   os.dat           7          .36\n"
            "line\\nbreak \\xff.dat          12   os.dat           7  error F6501: end of file encountered "
            "(line\\nbreak \\xff.dat, row 734)\n"
            "\nmean     .36  over 1 of 2 pairs\nrange    .36 to   .36\n");
  struct Case {
    const char* text;
    const char* shown;
  };
  const Case cases[] = {
      {"plain \xff.dat", "plain \\xff.dat"},
      {"M\xc3\xbcller.edf", "M\\xc3\\xbcller.edf"},  // UTF-8: each byte, as the file's name has them
      {"\xc2\x9b" "31m", "\\xc2\\x9b" "31m"},           // C1 CSI, which some terminals obey
      {"a\nb", "a\\nb"},
      {"a\tb\rc", "a\\tb\\rc"},
      {"\x1b[2J", "\\x1b[2J"},
      {"\x01\x1f\x7f", "\\x01\\x1f\\x7f"},
      {"back\\slash ~", "back\\slash ~"},
  };
  for (const Case& c : cases) EXPECT_EQ(shownText(c.text), c.shown) << c.shown;
  EXPECT_EQ(shownText(std::string("a\0b", 3)), "a\\x00b");
}

// Names beyond ASCII: the table shows their bytes escaped (and stays
// ASCII, its columns lined up on what it shows); CSV and JSON carry them as
// UTF-8, a name that is not UTF-8 read as Latin-1, the failure's message
// and file each decided alone; a format character (Cf) stays as its bytes in
// CSV and is escaped in JSON, which reads back as the same text.
TEST(ReportWriters, NamesBeyondAsciiInEveryForm) {
  struct Case {
    std::string name, table, csv, json;
  };
  const Case cases[] = {
      // "Łódź.edf" in UTF-8: as it stands.
      {"\xC5\x81\xC3\xB3" "d\xC5\xBA.edf", "\\xc5\\x81\\xc3\\xb3" "d\\xc5\\xba.edf",
       "\xC5\x81\xC3\xB3" "d\xC5\xBA.edf", "\"\xC5\x81\xC3\xB3" "d\xC5\xBA.edf\""},
      // "Müller.edf" in Latin-1: ü made UTF-8.
      {"M\xFCller.edf", "M\\xfcller.edf", "M\xC3\xBCller.edf", "\"M\xC3\xBCller.edf\""},
      // "Ærø" in UTF-8 with an escape character: JSON escapes it, CSV keeps it.
      {"\xC3\x86r\xC3\xB8\x1B.edf", "\\xc3\\x86r\\xc3\\xb8\\x1b.edf", "\xC3\x86r\xC3\xB8\x1B.edf",
       "\"\xC3\x86r\xC3\xB8\\u001b.edf\""},
      // A Latin-1 C1 byte (NEL) and a lone UTF-8 lead byte: Latin-1, U+0085 and U+00C3.
      {"\x85\xC3.edf", "\\x85\\xc3.edf", "\xC2\x85\xC3\x83.edf", "\"\xC2\x85\xC3\x83.edf\""},
      // U+202E RIGHT-TO-LEFT OVERRIDE, which would turn "fdp.exe" around in an editor.
      {"abc\xE2\x80\xAE" "fdp.exe", "abc\\xe2\\x80\\xae" "fdp.exe", "abc\xE2\x80\xAE" "fdp.exe",
       "\"abc\\u202efdp.exe\""},
      // A tag (U+E0041, two surrogates), U+FEFF and U+200B; U+2070 beside them is no Cf.
      {"\xF3\xA0\x81\x81" "a\xEF\xBB\xBF" "b\xE2\x80\x8B\xE2\x81\xB0.edf",
       "\\xf3\\xa0\\x81\\x81" "a\\xef\\xbb\\xbf" "b\\xe2\\x80\\x8b\\xe2\\x81\\xb0.edf",
       "\xF3\xA0\x81\x81" "a\xEF\xBB\xBF" "b\xE2\x80\x8B\xE2\x81\xB0.edf",
       "\"\\udb40\\udc41" "a\\ufeff" "b\\u200b\xE2\x81\xB0.edf\""},
      // A Latin-1 soft hyphen (0xAD): U+00AD, a Cf too.
      {"a\xAD" "b.edf", "a\\xad" "b.edf", "a\xC2\xAD" "b.edf", "\"a\\u00ad" "b.edf\""},
  };
  for (const Case& c : cases) {
    ReportResults results = awkwardResults();
    results.od[1] = recording(c.name, 12);
    results.pairs[1].failure = Failure(ErrorNumber::RecordingUnreadable, "stimulus \"\xE9" "clair\" not found", c.name);
    const std::string table = writeTable(results);
    EXPECT_TRUE(std::all_of(table.begin(), table.end(), [](char b) { return b == '\n' || (b >= 0x20 && b < 0x7f); }))
        << table;
    EXPECT_NE(table.find("\n" + c.table + "  "), std::string::npos) << table;
    EXPECT_NE(table.find(": stimulus \"\\xe9clair\" not found (" + c.table + ")\n"), std::string::npos) << table;
    const std::string csv = writeCsv(results);
    EXPECT_NE(csv.find("\n" + c.csv + ",12,"), std::string::npos) << csv;
    EXPECT_NE(csv.find(",\"stimulus \"\"\xC3\xA9" "clair\"\" not found\"," + c.csv + ","), std::string::npos) << csv;
#ifdef VEXLAN_REPORT_JSON
    const std::string json = writeJson(results);
    EXPECT_NE(json.find("{\"od\": {\"file\": " + c.json + ", \"row\": 12}"), std::string::npos) << json;
    EXPECT_NE(json.find("\"message\": \"stimulus \\\"\xC3\xA9" "clair\\\" not found\", \"file\": " + c.json),
              std::string::npos)
        << json;
    ASSERT_TRUE(nlohmann::json::accept(json)) << json;
    EXPECT_EQ(nlohmann::json::parse(json)["pairs"][1]["od"]["file"], c.csv) << json;
#endif
  }
}

TEST(ReportWriters, SummariesInDoubleOverTheSuccessfulPairs) {
  ReportResults results = awkwardResults();
  PairResult second = results.pairs[0];
  second.coefficient = -1.0f;
  results.pairs.push_back(second);
  const Summary summary = summarize(results.pairs);
  EXPECT_EQ(summary.succeeded, 2u);
  EXPECT_EQ(summary.mean, (static_cast<double>(std::bit_cast<float>(0x3EBAC3A4u)) - 1.0) / 2.0);
  EXPECT_EQ(summary.minimum, -1.0);
  EXPECT_EQ(summary.maximum, static_cast<double>(std::bit_cast<float>(0x3EBAC3A4u)));
  EXPECT_EQ(summarize({}).succeeded, 0u);
}

#ifdef VEXLAN_REPORT_JSON
TEST(ReportWriters, JsonCarriesEveryFieldAndParses) {
  const std::string text = writeJson(awkwardResults());
  // The coefficient token is exactly the shortest binary32 text.
  EXPECT_NE(text.find("\"coefficient\": 0.36477387,"), std::string::npos) << text;
  const nlohmann::json document = nlohmann::json::parse(text);
  EXPECT_EQ(document["frequency"], 1000);
  ASSERT_EQ(document["pairs"].size(), 2u);
  const nlohmann::json& ok = document["pairs"][0];
  EXPECT_EQ(ok["od"]["file"], "od, \"first\".dat");
  EXPECT_EQ(ok["od"]["row"], 301);
  EXPECT_EQ(ok["os"]["file"], " os.dat");
  EXPECT_EQ(ok["os"]["row"], 7);
  EXPECT_EQ(ok["coefficient_bits"], "0x3EBAC3A4");
  EXPECT_EQ(ok["field"], "  .36");
  EXPECT_EQ(static_cast<float>(ok["coefficient"].get<double>()), std::bit_cast<float>(0x3EBAC3A4u));
  EXPECT_FALSE(ok.contains("error"));
  const nlohmann::json& failed = document["pairs"][1];
  EXPECT_FALSE(failed.contains("coefficient"));
  EXPECT_FALSE(failed.contains("coefficient_bits"));
  // A name that is not UTF-8 is Latin-1 (0xFF is ÿ); the line break is escaped.
  EXPECT_EQ(failed["od"]["file"], "line\nbreak \xC3\xBF.dat");
  EXPECT_EQ(failed["error"]["number"], "F6501");
  EXPECT_EQ(failed["error"]["message"], "end of file encountered");
  EXPECT_EQ(failed["error"]["file"], "line\nbreak \xC3\xBF.dat");
  EXPECT_EQ(failed["error"]["row"], 734);
  EXPECT_EQ(document["min"], document["max"]);
  EXPECT_EQ(document["mean"].get<double>(), static_cast<double>(std::bit_cast<float>(0x3EBAC3A4u)));
}

TEST(ReportWriters, JsonOfAnArithmeticFaultAndOfNoSuccess) {
  ReportResults results = awkwardResults();
  results.pairs[0].ok = false;
  results.pairs[0].failure = Failure(Fault::math(MathError::Invalid));
  const nlohmann::json document = nlohmann::json::parse(writeJson(results));
  const nlohmann::json& error = document["pairs"][0]["error"];
  EXPECT_EQ(error["number"], "M6101");
  EXPECT_EQ(error["message"], "floating-point error: invalid");
  EXPECT_TRUE(error["file"].is_null());
  EXPECT_TRUE(error["row"].is_null());
  EXPECT_TRUE(document["mean"].is_null());
  EXPECT_TRUE(document["min"].is_null());
  EXPECT_TRUE(document["max"].is_null());
}
#endif

}  // namespace
}  // namespace vexlan::report
