// The failure value and the one exception: numbers, texts and lines.
//
//   Failure(ErrorNumber::EverySweepRejected, "").code()  -> "F6601"
//   Error(ErrorNumber::PlotFailed, "cannot write the plot p.pdf: ...").what()
//     -> "cannot write the plot p.pdf: ..."
#include <string>
#include <string_view>
#include <utility>

#include "support/support.h"

namespace vexlan {

Failure::Failure(ErrorNumber stop, std::string why, std::string where, std::int64_t atRow)
    : kind(Fault::Kind::InputOutput), number(stop), detail(std::move(why)), file(std::move(where)), row(atRow) {}

// Leaves detail empty, so message() and line() fall back to the standard text for the number or
// math error.
Failure::Failure(const Fault& fault)
    : kind(fault.kind), number(fault.number), mathError(fault.mathError), row(fault.row) {
  // Copied into a string of its own; for a math fault file stays empty.
  if (fault.kind == Fault::Kind::InputOutput) file = std::string(fault.unitName());
}

FaultCode Failure::code() const {
  switch (kind) {
    case Fault::Kind::None: break;
    case Fault::Kind::InputOutput: return errorCode(number);
    case Fault::Kind::Math: return mathCode(mathError);
  }
  return {};
}

std::string_view Failure::text() const {
  switch (kind) {
    case Fault::Kind::None: break;
    case Fault::Kind::InputOutput: return errorMessage(number);
    case Fault::Kind::Math: return mathMessage(mathError);
  }
  return {};
}

// With a detail set, the view points into it, so it must not outlive this Failure or a change to
// detail.
std::string_view Failure::message() const { return detail.empty() ? text() : std::string_view(detail); }

std::string Failure::line() const {
  if (!detail.empty()) return detail;
  return std::string(code().view()) + ": " + std::string(text());
}

// The base is initialised before failure_, so line() reads the failure before it is moved from.
Error::Error(Failure failure) : std::runtime_error(failure.line()), failure_(std::move(failure)) {}

Error::Error(ErrorNumber stop, std::string why) : Error(Failure(stop, std::move(why))) {}

// Builds a new Error and leaves this one as it was; kind, number, file and row carry over, so
// code() is unchanged. The prefixed what() becomes the detail, so nested calls put the outermost
// prefix first.
Error Error::within(std::string_view prefix) const {
  Failure failure = failure_;
  failure.detail = std::string(prefix) + std::string(what());
  return Error(std::move(failure));
}

}  // namespace vexlan
