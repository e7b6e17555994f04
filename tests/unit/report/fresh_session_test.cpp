// Every pair of a report against the same pair computed as a fresh console
// session (computePairAsFreshSession), bit for bit and fault for fault: one
// pair per case folder under fresh_session/, then every OD file of those
// folders with every OS file in one report, where one OS file meets OD files
// that leave different values to carry in.  And the same report on one
// thread and on several.
#include <bit>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "analysis/analysis.h"
#include "pages/pages.h"
#include "report/command_line.h"
#include "report/report.h"
#include "report/writers.h"

namespace vexlan::report {
namespace {

namespace fs = std::filesystem;

struct FreshCase {
  std::string name;
  float frequency = 0.0f;
  RecordingArgument od, os;
};

RecordingArgument recording(const fs::path& file, std::int32_t row) {
  RecordingArgument argument;
  argument.file = file.string();
  argument.row = row;
  argument.locator = std::to_string(row);
  argument.text = argument.file + "@" + argument.locator;
  return argument;
}

// Each folder's "pair" file: frequency, OD file, OD row, OS file, OS row.
std::vector<FreshCase> freshCases() {
  std::vector<FreshCase> cases;
  for (const fs::directory_entry& entry : fs::directory_iterator(VEXLAN_FRESH_SESSION_CASES)) {
    std::ifstream pair(entry.path() / "pair");
    FreshCase c;
    c.name = entry.path().filename().string();
    std::string odFile, osFile;
    std::int32_t odRow = 0, osRow = 0;
    pair >> c.frequency >> odFile >> odRow >> osFile >> osRow;
    c.od = recording(entry.path() / odFile, odRow);
    c.os = recording(entry.path() / osFile, osRow);
    cases.push_back(c);
  }
  // The example recordings.
  cases.push_back({"examples", 1000.0f, recording(fs::path(VEXLAN_EXAMPLES) / "od.dat", 301),
                   recording(fs::path(VEXLAN_EXAMPLES) / "os.dat", 301)});
  return cases;
}

void expectAsFreshSession(const ReportOptions& options, const PairResult& pair, const std::string& label) {
  static auto work = std::make_unique<PairWork>();
  const RecordingArgument& od = options.od[pair.od];
  const RecordingArgument& os = options.os[pair.os];
  const PairOutcome fresh =
      computePairAsFreshSession(*work, options.sampleFrequency, od.file, od.row, os.file, os.row);
  ASSERT_EQ(pair.ok, !fresh.fault) << label << ": " << pair.failure.line();
  if (pair.ok) {
    EXPECT_EQ(bitsText(pair.coefficient), bitsText(fresh.coefficient)) << label;
    return;
  }
  EXPECT_EQ(pair.failure.code().view(), faultCode(fresh.fault).view()) << label;
  EXPECT_EQ(pair.failure.message(), faultMessage(fresh.fault).view()) << label;
  if (fresh.fault.kind == Fault::Kind::InputOutput) {
    EXPECT_EQ(pair.failure.file, fresh.fault.unitName()) << label;
    EXPECT_EQ(pair.failure.row, fresh.fault.row) << label;
  } else {
    EXPECT_TRUE(pair.failure.file.empty()) << label;
  }
}

TEST(ReportFreshSession, EachCaseGivesTheSessionsBitsOrFault) {
  const std::vector<FreshCase> cases = freshCases();
  ASSERT_GE(cases.size(), 8u);
  for (const FreshCase& c : cases) {
    ReportOptions options;
    options.sampleFrequency = c.frequency;
    options.od = {c.od};
    options.os = {c.os};
    const ReportResults results = computeReport(options, true);
    ASSERT_EQ(results.pairs.size(), 1u);
    expectAsFreshSession(options, results.pairs[0], c.name);
  }
}

// The cases' outcomes as they stand, so that a change of the core's reading
// or arithmetic shows here too, not only as a disagreement.
TEST(ReportFreshSession, TheHardCasesEndAsExpected) {
  const struct {
    const char* name;
    const char* outcome;  // the coefficient's bits, or the fault's number and row
  } expected[] = {
      {"short_os_file", "F6501 row 30"},
      {"heading_line", "F6103 row 1"},
      {"zero_over_zero", "M6101"},
      {"overflow", "M6104"},
      {"examples", "0xBF2E15B8"},
  };
  const std::vector<FreshCase> cases = freshCases();
  for (const auto& e : expected) {
    const auto c = std::find_if(cases.begin(), cases.end(), [&](const FreshCase& f) { return f.name == e.name; });
    ASSERT_NE(c, cases.end()) << e.name;
    ReportOptions options;
    options.sampleFrequency = c->frequency;
    options.od = {c->od};
    options.os = {c->os};
    const PairResult pair = computeReport(options, false).pairs.at(0);
    std::string outcome = pair.ok ? bitsText(pair.coefficient) : std::string(pair.failure.code().view());
    if (!pair.ok && pair.failure.row > 0) outcome += " row " + std::to_string(pair.failure.row);
    EXPECT_EQ(outcome, e.outcome) << e.name;
  }
}

// All 100 Hz OD recordings with all 100 Hz OS recordings in one report.
ReportOptions everyPairAt100Hz(int jobs) {
  ReportOptions options;
  options.sampleFrequency = 100.0f;
  options.jobs = jobs;
  for (const FreshCase& c : freshCases()) {
    if (c.frequency != 100.0f) continue;
    options.od.push_back(c.od);
    options.os.push_back(c.os);
  }
  return options;
}

TEST(ReportFreshSession, EveryPairOfManyAsItsOwnSession) {
  const ReportOptions options = everyPairAt100Hz(3);
  ASSERT_GE(options.od.size(), 8u);
  const ReportResults results = computeReport(options, false);
  ASSERT_EQ(results.pairs.size(), options.od.size() * options.os.size());
  for (const PairResult& pair : results.pairs)
    expectAsFreshSession(options, pair, options.od[pair.od].text + " x " + options.os[pair.os].text);
}

TEST(ReportFreshSession, ThreadsChangeNothing) {
  const ReportResults one = computeReport(everyPairAt100Hz(1), true);
  for (int jobs : {2, 7, 64}) {
    const ReportResults many = computeReport(everyPairAt100Hz(jobs), true);
    EXPECT_EQ(writeTable(many), writeTable(one)) << jobs;
    EXPECT_EQ(writeCsv(many), writeCsv(one)) << jobs;
    EXPECT_EQ(writeSvgPlot(many), writeSvgPlot(one)) << jobs;
  }
}

}  // namespace
}  // namespace vexlan::report
