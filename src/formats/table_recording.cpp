// Text recordings with a header line: the CSV, TSV or semicolon tables that
// EEG headsets and spreadsheets write, one row a sample, the channels chosen
// by label, read as a stream.
//
//   % OpenBCI Raw EXG Data                                a comment, skipped
//   timestamps,TP9,AF7,AF8,TP10,Right AUX,Marker0         the header
//   17515.950,27.344,26.855,27.832,20.020,6.836,0          row 1
//   "17515.954","27.100","26.611","27.588","19.531",...    row 2 (quoted fields)
//
// The separator is the one a first line "sep=X" names, else the header's: a
// tab if it holds one, else a semicolon, else a comma.  A field is its text
// with the blanks around it dropped, and the quotes around it too; it holds
// no separator, no quote and no line end inside.  A value is converted by
// the rules the data-file reader applies to a field ("20.020", "2.5e1"; a
// decimal comma is no number), and only when its row is read.  Only the
// columns asked for are converted; the others may hold anything.  Blank
// lines may end the table; one with rows after it is an error.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "formats/table.h"
#include "support/exact_arithmetic.h"
#include "textio/textio.h"

namespace vexlan {
namespace {

// What one read asks for: a few hundred rows of a typical table.
constexpr std::size_t kBlockBytes = std::size_t{1} << 16;
// The longest line a table may have (tens of thousands of columns), so that
// memory stays bounded whatever the file holds.
constexpr std::size_t kMaxLineBytes = std::size_t{1} << 20;
// How far into a file its header line may start, past the comment lines.
constexpr std::int64_t kMaxPreambleBytes = std::int64_t{1} << 20;
// The row index: an offset every kFirstStride rows at first; when it holds
// kMaxIndexEntries (512 KB) every other one goes and the stride doubles.
constexpr std::int64_t kFirstStride = 16;
constexpr std::size_t kMaxIndexEntries = std::size_t{1} << 16;

constexpr char kComma = ',', kSemicolon = ';', kTab = '\t';

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string readFailure(const std::string& path, int error) {
  return path + ": cannot be read (" + std::strerror(error) + ")";
}

class FileDescriptor {
 public:
  explicit FileDescriptor(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

enum class LineRead { Line, End, TooLong };

// The lines of a file from a byte offset on, read with pread so that the
// readers of one table never share a file position.  A line is handed out
// without its LF or CR LF, as a view valid until the next call.
class LineReader {
 public:
  LineReader(int fd, const std::string& path, std::int64_t offset)
      : fd_(fd), path_(path), offset_(offset), buffer_(kBlockBytes) {}

  LineRead next(std::string_view& line) {
    for (;;) {
      const char* start = buffer_.data() + begin_;
      const std::size_t available = end_ - begin_;
      const auto* lineFeed = static_cast<const char*>(std::memchr(start, '\n', available));
      if (lineFeed != nullptr || (atEnd_ && available > 0)) {
        const std::size_t length = lineFeed != nullptr ? static_cast<std::size_t>(lineFeed - start) : available;
        if (length > kMaxLineBytes) return LineRead::TooLong;
        begin_ += lineFeed != nullptr ? length + 1 : length;
        line = std::string_view(start, length);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        return LineRead::Line;
      }
      if (atEnd_) return LineRead::End;
      if (available > kMaxLineBytes) return LineRead::TooLong;
      refill();
    }
  }
  // Where the next line starts in the file.
  std::int64_t offset() const { return offset_ + static_cast<std::int64_t>(begin_); }

 private:
  void refill() {
    offset_ += static_cast<std::int64_t>(begin_);
    std::memmove(buffer_.data(), buffer_.data() + begin_, end_ - begin_);
    end_ -= begin_;
    begin_ = 0;
    if (buffer_.size() - end_ < kBlockBytes / 2) buffer_.resize(buffer_.size() * 2);
    for (;;) {
      const ssize_t count = ::pread(fd_, buffer_.data() + end_, buffer_.size() - end_,
                                    static_cast<off_t>(offset_ + static_cast<std::int64_t>(end_)));
      if (count < 0 && errno == EINTR) continue;
      if (count < 0) unreadable(readFailure(path_, errno));
      atEnd_ = count == 0;
      end_ += static_cast<std::size_t>(count);
      return;
    }
  }

  int fd_;
  const std::string& path_;
  std::int64_t offset_;  // of buffer_[0] in the file
  std::vector<char> buffer_;
  std::size_t begin_ = 0, end_ = 0;
  bool atEnd_ = false;
};

// The fields 0 to `last` of `line` (fewer where it has fewer), each without
// the blanks around it and without the quotes of a quoted field.
void splitCells(std::string_view line, char separator, std::size_t last, std::vector<std::string_view>& cells) {
  cells.clear();
  for (std::size_t start = 0;;) {
    std::size_t end = line.find(separator, start);
    std::string_view cell = trimmed(line.substr(start, end == std::string_view::npos ? end : end - start));
    if (cell.size() >= 2 && cell.front() == '"' && cell.back() == '"') cell = trimmed(cell.substr(1, cell.size() - 2));
    cells.push_back(cell);
    if (end == std::string_view::npos || cells.size() > last) return;
    start = end + 1;
  }
}

// The header line and the separator, past a first line "sep=X" and the
// comment lines; false when the file has none within kMaxPreambleBytes.
bool findHeader(LineReader& reader, std::string& header, char& separator) {
  std::string_view line;
  char named = 0;
  for (bool first = true;; first = false) {
    if (reader.offset() > kMaxPreambleBytes || reader.next(line) != LineRead::Line) return false;
    if (first && line.size() == 5 && line.substr(0, 4) == "sep=" &&
        (line[4] == kComma || line[4] == kSemicolon || line[4] == kTab)) {
      named = line[4];
      continue;
    }
    if (!line.empty() && (line.front() == '%' || line.front() == '#')) continue;
    header.assign(line);
    if (named != 0) {
      separator = named;
    } else {
      separator = header.find(kTab) != std::string::npos         ? kTab
                  : header.find(kSemicolon) != std::string::npos ? kSemicolon
                                                                 : kComma;
    }
    return true;
  }
}

// A field that may stand in a row of numbers: a number, or nothing (a
// value left out, as the data-file reader takes ",2.5").
bool mayBeValue(std::string_view cell) { return cell.empty() || convertRealValue(cell).error == kNoError; }

// The first two values of `line` as the data-file reader splits a row:
// blanks, or a comma with blanks around it or not, between them; a comma
// with no value before it leaves that value out ("").
//   "1.5 2.5, notes" -> "1.5", "2.5"       ",7" -> "", "7"
std::array<std::string_view, 2> rowValues(std::string_view line) {
  std::array<std::string_view, 2> values;
  std::size_t p = 0;
  const auto skipBlanks = [&] {
    while (p < line.size() && isBlank(line[p])) ++p;
  };
  for (std::string_view& value : values) {
    skipBlanks();
    if (p < line.size() && line[p] == kComma) {
      ++p;  // a value left out, and the comma after it
      continue;
    }
    const std::size_t start = p;
    while (p < line.size() && !isBlank(line[p]) && line[p] != kComma) ++p;
    value = line.substr(start, p - start);
    skipBlanks();
    if (p < line.size() && line[p] == kComma) ++p;
  }
  return values;
}

std::vector<std::string> labelsOf(std::string_view header, char separator) {
  std::vector<std::string_view> cells;
  splitCells(header, separator, std::string_view::npos, cells);
  return {cells.begin(), cells.end()};
}

// One side and the names its cells go by in messages: the label asked for
// of a whole column, the header's labels of a difference's two.
struct SideColumns {
  Side side;
  std::string plusName, minusName;
};

SideColumns sideColumns(const std::vector<std::string>& labels, const std::string& wanted, const std::string& path) {
  const Side side = findSide(labels, wanted, path, "column");
  if (!side.derived) return {side, wanted, {}};
  return {side, labels[side.plus], labels[side.minus]};
}

class TableRecording final : public SampledRecording {
 public:
  TableRecording(const std::string& path, const RecordingChannels& channels) : file_(path) {
    if (file_.get() < 0) unreadable(readFailure(path, errno));
    path_ = path;
    labels_ = channels.labels;
    const Fraction rate = exactFraction(channels.textRate);
    rate_ = {static_cast<std::int64_t>(rate.numerator), static_cast<std::int64_t>(rate.denominator * kTimeUnitsPerSecond)};
    LineReader reader(file_.get(), path_, 0);
    std::string header;
    if (!findHeader(reader, header, separator_)) unreadable(path + ": no header line");
    const std::vector<std::string> labels = labelsOf(header, separator_);
    right_ = sideColumns(labels, channels.labels.right, path);
    left_ = sideColumns(labels, channels.labels.left, path);
    lastColumn_ = std::max({right_.side.plus, right_.side.minus, left_.side.plus, left_.side.minus});
    hasMarkers_ = !channels.markers.empty();
    std::size_t markerColumn = 0;
    if (hasMarkers_) {
      const Side side = findSide(labels, channels.markers, path, "column");
      if (side.derived) unreadable(path + ": the markers are one column, not " + quoted(channels.markers));
      markerColumn = side.plus;
    }
    scanRows(reader, markerColumn, channels.markers);
  }

  void readRows(std::int64_t firstRow, std::int64_t count, std::vector<float>& right,
                std::vector<float>& left) const override {
    if (firstRow < 1 || count < 0 || firstRow - 1 > sampleCount_ - count) unreadable(path_ + ": rows beyond the table");
    right.resize(static_cast<std::size_t>(count));
    left.resize(static_cast<std::size_t>(count));
    if (count == 0) return;
    const std::int64_t entry = (firstRow - 1) / stride_;
    LineReader reader(file_.get(), path_, index_[static_cast<std::size_t>(entry)]);
    std::string_view line;
    for (std::int64_t row = entry * stride_ + 1; row < firstRow; ++row) reader.next(line);
    std::vector<std::string_view> cells;
    for (std::int64_t k = 0; k < count; ++k) {
      // The file was read to its end when opened: only a file cut since ends early.
      if (reader.next(line) != LineRead::Line) unreadable(path_ + ": rows beyond the table");
      splitCells(line, separator_, lastColumn_, cells);
      const std::int64_t row = firstRow + k;
      right[static_cast<std::size_t>(k)] = sideValue(right_, cells, row);
      left[static_cast<std::size_t>(k)] = sideValue(left_, cells, row);
    }
  }

 private:
  // One pass over the rows: their number, the index, the markers.  Marker
  // codes are kept once each while the pass runs, and each marker as its
  // row and code number, so that markers_ is built once at its size.
  void scanRows(LineReader& reader, std::size_t markerColumn, const std::string& markerLabel) {
    std::vector<std::int64_t> markedRows;
    std::vector<std::uint32_t> markedCodes;
    std::map<std::string, std::uint32_t, std::less<>> codeNumbers;
    std::vector<std::string_view> cells;
    std::string_view line;
    std::int64_t row = 0, nextIndexed = 1, blankRow = 0;
    for (;;) {
      const std::int64_t offset = reader.offset();
      const LineRead read = reader.next(line);
      if (read == LineRead::End) break;
      ++row;
      if (read == LineRead::TooLong)
        unreadable(path_ + ": row " + std::to_string(row) + " is longer than " + std::to_string(kMaxLineBytes) + " bytes");
      if (line.empty() || (isBlank(line.front()) && trimmed(line).empty())) {
        if (blankRow == 0) blankRow = row;
        continue;
      }
      if (blankRow != 0) unreadable(path_ + ": row " + std::to_string(blankRow) + " is empty");
      if (row == nextIndexed) {
        if (index_.size() == kMaxIndexEntries) {
          for (std::size_t i = 0; i < kMaxIndexEntries / 2; ++i) index_[i] = index_[2 * i];
          index_.resize(kMaxIndexEntries / 2);
          stride_ *= 2;
        }
        index_.push_back(offset);
        nextIndexed += stride_;
      }
      if (!hasMarkers_) continue;
      splitCells(line, separator_, std::max(markerColumn, lastColumn_), cells);
      if (cells.size() <= markerColumn) {
        // Named in the order a read of the row would name them.
        for (const SideColumns* side : {&right_, &left_}) {
          cell(cells, side->side.plus, row, side->plusName);
          if (side->side.derived) cell(cells, side->side.minus, row, side->minusName);
        }
        missingField(row, markerLabel);
      }
      const std::string_view code = cells[markerColumn];
      if (code.empty() || code == "0") continue;
      const ExactRealConversion number = exactRealValue(code);
      if (number.error == kNoError && number.value.numerator == 0) continue;
      const auto known = codeNumbers.find(code);
      markedCodes.push_back(known != codeNumbers.end()
                                ? known->second
                                : codeNumbers.emplace(code, static_cast<std::uint32_t>(codeNumbers.size())).first->second);
      markedRows.push_back(row);
    }
    sampleCount_ = blankRow != 0 ? blankRow - 1 : row;
    if (sampleCount_ == 0) unreadable(path_ + ": no rows after the header");
    std::vector<const std::string*> codes(codeNumbers.size());
    for (const auto& [code, number] : codeNumbers) codes[number] = &code;
    markers_.reserve(markedRows.size());
    for (std::size_t i = 0; i < markedRows.size(); ++i) markers_.push_back({markedRows[i], *codes[markedCodes[i]]});
  }

  [[noreturn]] void missingField(std::int64_t row, const std::string& name) const {
    unreadable(path_ + ": row " + std::to_string(row) + ", column " + quoted(name) + ": no such field in the row");
  }

  std::string_view cell(const std::vector<std::string_view>& cells, std::size_t column, std::int64_t row,
                        const std::string& name) const {
    if (column >= cells.size()) missingField(row, name);
    return cells[column];
  }

  [[noreturn]] void notANumber(std::string_view text, ErrorNumber error, std::int64_t row,
                               const std::string& name) const {
    unreadable(path_ + ": row " + std::to_string(row) + ", column " + quoted(name) + ": " + quoted(text) +
               " is not a number" + (text.empty() ? std::string() : " (" + std::string(errorMessage(error)) + ")"));
  }

  float sideValue(const SideColumns& columns, const std::vector<std::string_view>& cells, std::int64_t row) const {
    const std::string_view plus = cell(cells, columns.side.plus, row, columns.plusName);
    if (!columns.side.derived) {
      const RealConversion value = convertRealValue(plus);
      if (plus.empty() || value.error != kNoError) notANumber(plus, value.error, row, columns.plusName);
      return value.value;
    }
    const ExactRealConversion a = exactRealValue(plus);
    if (plus.empty() || a.error != kNoError) notANumber(plus, a.error, row, columns.plusName);
    const std::string_view minus = cell(cells, columns.side.minus, row, columns.minusName);
    const ExactRealConversion b = exactRealValue(minus);
    if (minus.empty() || b.error != kNoError) notANumber(minus, b.error, row, columns.minusName);
    // Zero is +0, as the data-file reader stores it.
    const float difference = nearestBinary32OfDifference(a.value, b.value);
    return difference == 0.0f ? 0.0f : difference;
  }

  FileDescriptor file_;
  char separator_ = kComma;
  SideColumns right_, left_;
  std::size_t lastColumn_ = 0;
  std::int64_t stride_ = kFirstStride;
  std::vector<std::int64_t> index_;  // entry i: the offset of row i * stride_ + 1
};

}  // namespace

bool isTableRecording(const std::string& path, const ChannelLabels& labels) {
  // Only a regular file: a look into a pipe or a device would take the
  // bytes its reader needs (and a FIFO without a writer would never answer).
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
  const FileDescriptor file(path);
  if (file.get() < 0) return false;
  std::string header;
  char separator = kComma;
  try {
    LineReader reader(file.get(), path, 0);
    if (!findHeader(reader, header, separator)) return false;
  } catch (const Error&) {
    return false;  // unreadable: the data-file reader says why
  }
  if (header.find(separator) == std::string::npos) return false;
  // A data file's first row, as either reader splits it, is not a header.
  const std::vector<std::string> cells = labelsOf(header, separator);
  const std::array<std::string_view, 2> values = rowValues(header);
  if (!(mayBeValue(cells[0]) && mayBeValue(cells[1])) && !(mayBeValue(values[0]) && mayBeValue(values[1])))
    return true;
  // Labels that are numbers.
  const auto holds = [&](const std::string& label) {
    return std::any_of(cells.begin(), cells.end(), [&](const std::string& cell) { return labelKey(cell) == labelKey(label); });
  };
  return holds(labels.right) && holds(labels.left);
}

std::unique_ptr<SampledRecording> openTable(const std::string& path, const RecordingChannels& channels) {
  return std::make_unique<TableRecording>(path, channels);
}

}  // namespace vexlan
