// How the fuzz targets and their checks report a broken invariant: a line
// on the real standard error and an abort, so that libFuzzer and the corpus
// replays both see it as a crash.
//
//   check(stop == expected, "the two sources end in different stops");
//     -> "invariant broken: the two sources end in different stops", abort
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace vexlan::testing {

// Ends the process with `what` on the real standard error.
[[noreturn]] inline void fail(std::string_view what) {
  std::fprintf(stderr, "invariant broken: %.*s\n", static_cast<int>(what.size()), what.data());
  std::abort();
}

inline void check(bool holds, std::string_view what) {
  if (!holds) fail(what);
}

}  // namespace vexlan::testing
