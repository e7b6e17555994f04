// Fuzz target for the row shortcut: a data file's bytes read row after row
// through the data-file source, which takes plain rows straight out of its
// block buffer, and through the console device, which always goes through
// the general scanner, must give the same values and end in the same stop.
//
//   any bytes -> the bits of every pair read and the stop number, alike both ways
//
// Code 26 becomes 'x' first: at the end of a console line it ends the input,
// while in a data file it is an ordinary character.  One input in four is
// handed to the data-file source in short reads (1 to 64 bytes, as a pipe
// may give them), so that rows are cut and carried over at every place;
// inputs longer than a block are cut at the block ends.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "in_process_console.h"

namespace vexlan::testing {
namespace {

struct Reading {
  std::vector<std::uint32_t> values;
  ErrorNumber stop;
};

Reading readEveryRow(const std::string& file, bool throughConsole, std::size_t chunk) {
  static InProcessConsole console;
  console.begin(false);
  const auto* bytes = reinterpret_cast<const unsigned char*>(file.data());
  if (throughConsole) {
    setKeyboardMemoryForTesting(bytes, file.size());
    DataFileName con;
    con.fill(' ');
    con[0] = 'C', con[1] = 'O', con[2] = 'N';
    openDataFile(con);
  } else {
    openDataFileFromMemoryForTesting(bytes, file.size(), "rows", chunk);
  }
  Reading reading;
  float first = 7.0f, second = 7.0f;
  console.runUntilStop([&] {
    for (;;) {
      readRowPair(first, second);
      reading.values.push_back(std::bit_cast<std::uint32_t>(first));
      reading.values.push_back(std::bit_cast<std::uint32_t>(second));
    }
  });
  reading.stop = lastStopNumberForTesting();
  return reading;
}

}  // namespace
}  // namespace vexlan::testing

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace vexlan::testing;
  std::string file(reinterpret_cast<const char*>(data), size);
  for (char& c : file) {
    if (c == '\x1a') c = 'x';
  }
  const std::size_t chunk = size % 4 == 1 ? 1 + data[size / 2] % 64 : 0;
  const Reading fromFile = readEveryRow(file, false, chunk);
  const Reading fromConsole = readEveryRow(file, true, 0);
  check(fromFile.stop == fromConsole.stop, "the two sources end in different stops");
  check(fromFile.values == fromConsole.values, "the two sources read different values");
  return 0;
}
