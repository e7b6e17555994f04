// Text recordings with a header line: the CSV, TSV or semicolon tables that
// EEG headsets write, one row a sample, the channels chosen by label.
//
//   timestamps,TP9,AF7,AF8,TP10,Right AUX,Marker0      the header
//   17515.950,27.344,26.855,27.832,20.020,6.836,0      row 1
//
// The separator is the header's: a tab if it holds one, else a semicolon,
// else a comma.  Each value is the text of one field, blanks around it
// dropped, converted by the rules the data-file reader applies to a field
// ("20.020", "2.5e1"; a decimal comma is no number).  Only the columns asked
// for are converted; the others may hold anything.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "formats/table.h"
#include "support/exact_arithmetic.h"
#include "textio/textio.h"

namespace vexlan {
namespace {

// How much of a file's start is looked at for its header line.
constexpr std::size_t kMaxHeaderBytes = 1 << 16;

// A column's label as channel labels compare: the quotes of a quoted field
// dropped too.
std::string columnKey(std::string_view label) {
  std::string_view text = trimmed(label);
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
  return labelKey(text);
}

char separatorOf(std::string_view header) {
  if (header.find('\t') != std::string_view::npos) return '\t';
  if (header.find(';') != std::string_view::npos) return ';';
  return ',';
}

std::string_view withoutLineEnd(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// The fields of one line, as views into it.
void splitFields(std::string_view line, char separator, std::vector<std::string_view>& fields) {
  fields.clear();
  for (std::size_t start = 0;;) {
    const std::size_t end = line.find(separator, start);
    fields.push_back(line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (end == std::string_view::npos) return;
    start = end + 1;
  }
}

// The column labelled `label`; throws for none or two.
std::size_t findColumn(const std::vector<std::string_view>& header, const std::string& path,
                       const std::string& label) {
  const std::string key = columnKey(label);
  std::size_t found = header.size();
  std::string present;
  for (std::size_t column = 0; column < header.size(); ++column) {
    if (columnKey(header[column]) == key) {
      if (found != header.size()) unreadable(path + ": two columns are labelled " + quoted(label));
      found = column;
    }
    if (column > 0) present += ", ";
    present += trimmed(header[column]);
  }
  if (found == header.size())
    unreadable(path + ": no column labelled " + quoted(label) + " (the columns are " + present + ")");
  return found;
}

bool readWholeFile(const std::string& path, std::string& bytes, std::size_t limit) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char block[1 << 16];
  for (;;) {
    const ssize_t count = ::read(fd, block, sizeof block);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      ::close(fd);
      return false;
    }
    if (count == 0) break;
    bytes.append(block, static_cast<std::size_t>(count));
    if (bytes.size() >= limit) break;
  }
  ::close(fd);
  return true;
}

std::string_view firstLine(std::string_view bytes) { return withoutLineEnd(bytes.substr(0, bytes.find('\n'))); }

}  // namespace

bool isTableRecording(const std::string& path, const ChannelLabels& labels) {
  // Only a regular file: a look into a pipe or a device would take the
  // bytes its reader needs (and a FIFO without a writer would never answer).
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
  std::string bytes;
  if (!readWholeFile(path, bytes, kMaxHeaderBytes)) return false;
  const std::string_view header = firstLine(bytes);
  std::vector<std::string_view> fields;
  splitFields(header, separatorOf(header), fields);
  bool right = false, left = false;
  for (const std::string_view field : fields) {
    const std::string key = columnKey(field);
    right = right || key == columnKey(labels.right);
    left = left || key == columnKey(labels.left);
  }
  return right && left;
}

TableColumns readTable(const std::string& path, const ChannelLabels& labels, const std::string& markers) {
  std::string bytes;
  if (!readWholeFile(path, bytes, std::string::npos))
    unreadable(path + ": cannot be read (" + std::strerror(errno) + ")");
  const std::string_view all = bytes;
  const std::string_view header = firstLine(all);
  const char separator = separatorOf(header);
  std::vector<std::string_view> fields;
  splitFields(header, separator, fields);
  const std::vector<std::string_view> headerFields = fields;
  struct Wanted {
    std::size_t column;
    const std::string* label;
    std::vector<float>* into;
  };
  TableColumns table;
  std::vector<Wanted> wanted = {{findColumn(headerFields, path, labels.right), &labels.right, &table.right},
                                {findColumn(headerFields, path, labels.left), &labels.left, &table.left}};
  if (!markers.empty()) wanted.push_back({findColumn(headerFields, path, markers), &markers, &table.markers});

  // Room for every row at once, so that no row allocates.
  const auto lines = static_cast<std::size_t>(std::count(all.begin(), all.end(), '\n')) + 1;
  for (const Wanted& column : wanted) column.into->reserve(lines);
  std::size_t position = all.find('\n');
  std::int64_t row = 0;
  while (position != std::string_view::npos && position + 1 < all.size()) {
    const std::size_t start = position + 1;
    position = all.find('\n', start);
    const std::string_view line = withoutLineEnd(all.substr(start, position == std::string_view::npos
                                                                       ? std::string_view::npos
                                                                       : position - start));
    ++row;
    // Blank lines may end the file; one with rows after it is an error.
    if (trimmed(line).empty()) {
      if (all.find_first_not_of(" \t\r\n", start) == std::string_view::npos) break;
      unreadable(path + ": row " + std::to_string(row) + " is empty");
    }
    splitFields(line, separator, fields);
    for (const Wanted& column : wanted) {
      // The message is made only for a failure: nothing is allocated per row.
      const auto where = [&] { return path + ": row " + std::to_string(row) + ", column " + quoted(*column.label); };
      if (column.column >= fields.size()) unreadable(where() + ": no such field in the row");
      const std::string_view text = trimmed(fields[column.column]);
      const RealConversion value = convertRealValue(text);
      if (text.empty() || value.error != kNoError)
        unreadable(where() + ": " + quoted(text) + " is not a number" +
                   (text.empty() ? std::string() : " (" + std::string(errorMessage(value.error)) + ")"));
      column.into->push_back(value.value);
    }
  }
  if (row == 0) unreadable(path + ": no rows after the header");
  return table;
}

namespace {

class InMemoryTable final : public SampledRecording {
 public:
  InMemoryTable(const std::string& path, const RecordingChannels& channels) {
    path_ = path;
    labels_ = channels.labels;
    columns_ = readTable(path, channels.labels, channels.markers);
    const Fraction rate = exactFraction(channels.textRate);
    rate_ = {static_cast<std::int64_t>(rate.numerator), static_cast<std::int64_t>(rate.denominator * kTimeUnitsPerSecond)};
    sampleCount_ = static_cast<std::int64_t>(columns_.right.size());
    hasMarkers_ = !channels.markers.empty();
    for (std::size_t i = 0; i < columns_.markers.size(); ++i)
      if (columns_.markers[i] != 0.0f) markers_.push_back({static_cast<std::int64_t>(i) + 1, std::to_string(columns_.markers[i])});
  }
  void readRows(std::int64_t firstRow, std::int64_t count, std::vector<float>& right,
                std::vector<float>& left) const override {
    if (firstRow < 1 || firstRow + count - 1 > sampleCount_) unreadable(path_ + ": rows beyond the table");
    const auto first = columns_.right.begin() + (firstRow - 1);
    right.assign(first, first + count);
    const auto leftFirst = columns_.left.begin() + (firstRow - 1);
    left.assign(leftFirst, leftFirst + count);
  }

 private:
  TableColumns columns_;
};

}  // namespace

std::unique_ptr<SampledRecording> openTable(const std::string& path, const RecordingChannels& channels) {
  return std::make_unique<InMemoryTable>(path, channels);
}

}  // namespace vexlan
