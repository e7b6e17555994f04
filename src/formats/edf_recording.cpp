// One EDF/BDF recording read through edflib: the file opened read-only with
// its annotations, the right and left channel found by label, and the
// samples of a run of rows as binary32 values.  Without edflib the same
// names exist and opening says that the support is missing.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "formats/formats.h"

#ifdef VEXLAN_HAVE_EDFLIB
#include <edflib.h>
#endif

namespace vexlan {
namespace {

std::string quoted(std::string_view text) {
  std::string result = "\"";
  result += text;
  result += '"';
  return result;
}

#ifdef VEXLAN_HAVE_EDFLIB

// Samples read from edflib per call.
constexpr int kReadChunk = 4096;

// The label with the blanks around it removed, in lower case.
std::string labelKey(std::string_view label) {
  const std::size_t first = label.find_first_not_of(" \t");
  if (first == std::string_view::npos) return {};
  std::string key(label.substr(first, label.find_last_not_of(" \t") - first + 1));
  for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return key;
}

std::string openFailure(int code) {
  switch (code) {
    case EDFLIB_MALLOC_ERROR: return "out of memory";
    case EDFLIB_NO_SUCH_FILE_OR_DIRECTORY: return "cannot be opened";
    case EDFLIB_FILE_CONTAINS_FORMAT_ERRORS: return "not a valid EDF/BDF file (format errors)";
    case EDFLIB_MAXFILES_REACHED: return "too many EDF/BDF files open";
    case EDFLIB_FILE_READ_ERROR: return "read error";
    case EDFLIB_FILE_ALREADY_OPENED: return "already open";
    case EDFLIB_FILE_IS_DISCONTINUOUS: return "discontinuous recording (EDF+D/BDF+D), not supported";
    default: return std::string("cannot be read as EDF/BDF (edflib error ") += std::to_string(code) += ")";
  }
}

// The signal whose label matches `label`; throws for none or two.
int findSignal(const edf_hdr_struct& header, const std::string& path, const std::string& label) {
  const std::string key = labelKey(label);
  int found = -1;
  std::string present;
  for (int signal = 0; signal < header.edfsignals; ++signal) {
    const std::string_view name = header.signalparam[signal].label;
    if (labelKey(name) == key) {
      if (found >= 0) throw FormatError(path + ": two channels are labelled " + quoted(label));
      found = signal;
    }
    const std::size_t first = name.find_first_not_of(' ');
    if (!present.empty()) present += ", ";
    if (first != std::string_view::npos) {
      present += name.substr(first, name.find_last_not_of(' ') - first + 1);
    }
  }
  if (found < 0) {
    throw FormatError(path + ": no channel labelled " + quoted(label) + " (the channels are " +
                      present + ")");
  }
  return found;
}

#endif

}  // namespace

bool edfSupportBuiltIn() {
#ifdef VEXLAN_HAVE_EDFLIB
  return true;
#else
  return false;
#endif
}

#ifdef VEXLAN_HAVE_EDFLIB

EdfRecording EdfRecording::open(const std::string& path, const ChannelLabels& labels) {
  EdfRecording recording;
  recording.path_ = path;
  recording.labels_ = labels;
  // edf_hdr_struct is large (over 200 kB with its signal table): not on the stack.
  auto header = std::make_unique<edf_hdr_struct>();
  if (edfopen_file_readonly(path.c_str(), header.get(), EDFLIB_READ_ALL_ANNOTATIONS) != 0) {
    throw FormatError(path + ": " + openFailure(header->filetype));
  }
  recording.handle_ = header->handle;  // closed by the destructor from here on

  recording.rightSignal_ = findSignal(*header, path, labels.right);
  recording.leftSignal_ = findSignal(*header, path, labels.left);
  const edf_param_struct& right = header->signalparam[recording.rightSignal_];
  const edf_param_struct& left = header->signalparam[recording.leftSignal_];
  const SampleRate rightRate{right.smp_in_datarecord, header->datarecord_duration};
  const SampleRate leftRate{left.smp_in_datarecord, header->datarecord_duration};
  if (!(rightRate == leftRate)) {
    throw FormatError(path + ": channels " + quoted(labels.right) + " and " +
                      quoted(labels.left) + " differ in sample rate (" + rightRate.text() +
                      " and " + leftRate.text() + ")");
  }
  recording.rate_ = rightRate;
  recording.sampleCount_ = right.smp_in_file;

  for (long long n = 0; n < header->annotations_in_file; ++n) {
    edf_annotation_struct annotation{};
    if (edf_get_annotation(recording.handle_, static_cast<int>(n), &annotation) != 0) {
      throw FormatError(path + ": annotation " + std::to_string(n + 1) + " cannot be read");
    }
    recording.annotations_.push_back({annotation.onset, annotation.annotation});
  }
  // "The first annotation flash" is the earliest one, whatever order the
  // file keeps them in.
  std::stable_sort(recording.annotations_.begin(), recording.annotations_.end(),
                   [](const Annotation& a, const Annotation& b) { return a.onset < b.onset; });
  return recording;
}

EdfRecording::EdfRecording(EdfRecording&& other) noexcept
    : path_(std::move(other.path_)),
      labels_(std::move(other.labels_)),
      handle_(std::exchange(other.handle_, -1)),
      rightSignal_(other.rightSignal_),
      leftSignal_(other.leftSignal_),
      rate_(other.rate_),
      sampleCount_(other.sampleCount_),
      annotations_(std::move(other.annotations_)) {}

EdfRecording::~EdfRecording() {
  if (handle_ >= 0) edfclose_file(handle_);
}

void EdfRecording::readRows(std::int64_t firstRow, std::int64_t count, std::vector<float>& right,
                            std::vector<float>& left) const {
  const std::int64_t lastRow = firstRow + count - 1;
  if (firstRow < 1 || lastRow > sampleCount_) {
    throw FormatError(path_ + ": rows " + std::to_string(firstRow) + " to " +
                      std::to_string(lastRow) + " needed, the recording has " +
                      std::to_string(sampleCount_) + " rows");
  }
  const auto readChannel = [&](int signal, const std::string& label, std::vector<float>& out) {
    out.clear();
    out.reserve(static_cast<std::size_t>(count));
    if (edfseek(handle_, signal, firstRow - 1, EDFSEEK_SET) != firstRow - 1) {
      throw FormatError(path_ + ": channel " + quoted(label) + " cannot be read");
    }
    std::vector<double> physical(kReadChunk);
    for (std::int64_t done = 0; done < count;) {
      const int want = static_cast<int>(std::min<std::int64_t>(kReadChunk, count - done));
      if (edfread_physical_samples(handle_, signal, want, physical.data()) != want) {
        throw FormatError(path_ + ": channel " + quoted(label) + " cannot be read");
      }
      for (int i = 0; i < want; ++i) {
        const float value = static_cast<float>(physical[static_cast<std::size_t>(i)]);
        if (!std::isfinite(value)) {
          throw FormatError(path_ + ": channel " + quoted(label) + ", row " +
                            std::to_string(firstRow + done + i) +
                            ": value beyond the single-precision range");
        }
        out.push_back(value == 0.0f ? 0.0f : value);  // zero is +0, as the reader stores it
      }
      done += want;
    }
  };
  readChannel(rightSignal_, labels_.right, right);
  readChannel(leftSignal_, labels_.left, left);
}

#else

EdfRecording EdfRecording::open(const std::string& path, const ChannelLabels&) {
  throw FormatError(path + ": EDF/BDF support is missing (this program was built without edflib)");
}

EdfRecording::EdfRecording(EdfRecording&& other) noexcept
    : path_(std::move(other.path_)), labels_(std::move(other.labels_)) {}

EdfRecording::~EdfRecording() = default;

void EdfRecording::readRows(std::int64_t, std::int64_t, std::vector<float>&,
                            std::vector<float>&) const {}

#endif

void EdfRecording::requireFrequency(float frequency) const {
  if (rate_.binary32() != frequency) {
    throw FormatError(path_ + ": channels " + quoted(labels_.right) + " and " +
                      quoted(labels_.left) + " are sampled at " + rate_.text() +
                      ", not at the requested " + shortestDataText(frequency) + " Hz");
  }
}

std::int64_t EdfRecording::resolveStimulus(std::string_view stimulus) const {
  StimulusChoice choice;
  try {
    choice = parseStimulus(stimulus);
  } catch (const FormatError& error) {
    throw FormatError(path_ + ": " + error.what());
  }
  return resolveStimulusRow(choice, stimulus, annotations_, rate_, sampleCount_, path_);
}

}  // namespace vexlan
