// The report's texts: the table, CSV and JSON forms of the results, the
// line of a failure, and the number texts they are made of.
//
//   shortestFloatText(0.36477387f)   -> "0.36477387"  (reads back as 0x3EBAC3A4)
//   bitsText(0.36477387f)            -> "0x3EBAC3A4"
//   formatSummaryField(-0.675)       -> " -.68"        (halves away from zero)
//   failureText(end of file in os2.dat at row 734)
//     -> "error F6501: end of file encountered (os2.dat, row 734)"
#pragma once

#include <string>
#include <string_view>

#include "report/report.h"

namespace vexlan::report {

// A text as the table and standard error show it, in printable ASCII
// whatever its bytes, so that a name can neither break a line nor steer the
// terminal: printable ASCII as it stands (a backslash too, so that a text
// already shown is shown the same again), line feed, tab and carriage
// return as \n, \t and \r, and every other byte (the other control
// characters, DEL, each byte of a character beyond ASCII) as \xHH.
//   shownText("a\nb.dat") -> "a\\nb.dat"     shownText("\x1b[2J") -> "\\x1b[2J"
//   shownText("M\xC3\xBCller") -> "M\\xc3\\xbcller"   shownText("M\xFCller") -> "M\\xfcller"
std::string shownText(std::string_view text);

// A text as it stands, for failureText's callers that show it their own way.
std::string asItStands(std::string_view text);

// Why a pair or a recording has no result, the same on standard error, in
// the table and on the pages, each text from outside (the message, the
// file) in the form `shown` gives it (the table: shownText; the pages:
// utf8Text; standard error shows the whole line at once):
//   "error F6501: end of file encountered (os2.dat, row 734)"
//   "error M6101: floating-point error: invalid"
std::string failureText(const Failure& failure, std::string (*shown)(std::string_view) = asItStands);

std::string writeTable(const ReportResults& results);
std::string writeCsv(const ReportResults& results);
std::string writeJson(const ReportResults& results);  // needs jsonAvailable()

// The console's result field of a coefficient: 5 characters, 2 decimals.
std::string consoleField(float coefficient);
// The shortest decimal that reads back (round to nearest) as exactly this
// binary32 value: "0.36477387", "-1", "1e-05".
std::string shortestFloatText(float value);
// The shortest decimal that reads back as exactly this double.
std::string shortestDoubleText(double value);
// "0x3EBAC3A4": the stored bits, uppercase, eight digits.
std::string bitsText(float value);
// The console's field for a double: 5 characters, 2 decimals, halves away
// from zero on the exact decimal value, no leading zero.
std::string formatSummaryField(double value);

}  // namespace vexlan::report
