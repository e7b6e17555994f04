// The fault-injection cases: each names the surroundings it builds and the
// one stop message, status and files it expects.
//
//   named("full_device", ...)       standard output on /dev/full -> F6422
//   named("fifo_writer_closes", ...) a named pipe that ends short -> F6501
#include <sys/stat.h>

#include <fstream>
#include <string>

#include "fault_case.h"

namespace faults {

// Sets the two texts only. The rest keeps the defaults of Case (output to a file, status 0, no
// error text, an empty prepare), so each block in cases() states just what differs from a normal
// run.
Case named(std::string name, std::string purpose) {
  Case c;
  c.name = std::move(name);
  c.purpose = std::move(purpose);
  return c;
}

// The closing parenthesis is added here, so `head` must leave its own open: "F6500: READ(CON"
// becomes "run-time error F6500: READ(CON)". Lines end in CR LF and the text starts with an empty
// line; a case compares it exactly.
std::string stopMessage(std::string_view head, std::string_view message) {
  return "\r\nrun-time error " + std::string(head) + ")\r\n- " + std::string(message) + "\r\n";
}

void writeFile(const fs::path& path, const std::string& bytes, mode_t mode) {
  // The temporary stream is closed at the end of this statement, so the bytes are written before
  // the mode changes. Setting a mode such as 0444 or 0000 first could make the file impossible to
  // open here.
  std::ofstream(path, std::ios::binary) << bytes;
  // chmod is not subject to the umask, so the file gets exactly the mode the case asks for.
  chmod(path.c_str(), mode);
}

namespace {

// 400 rows of varied values: enough for the 300-row window at 1000 Hz.
std::string recording() {
  std::string text;
  for (int k = 1; k <= 400; ++k) {
    // Row 1 is "1.1 3" and row 7 is "0.7 1".
    text += std::to_string(k % 7) + "." + std::to_string(k % 10) + " " + std::to_string((k * 3) % 5) + "\n";
  }
  return text;
}

// Menu, 1000 Hz, both eyes from `name` at row 1, then exit.
std::string calculation(std::string_view name) {
  // After the first file's row, the answer 1 keeps the same file for the other eye, so a row
  // number follows directly. twoFiles() answers 2 there and must then give a second name.
  return "1\n1000\n" + std::string(name) + "\n1\n1\n1\n3\n";
}
// Menu, 1000 Hz, and `name` as the OD file: the open is what matters.
std::string openOnly(std::string_view name) { return "1\n1000\n" + std::string(name) + "\n1\n"; }
// Menu, 1000 Hz, OD from `od` and OS from `os`, both at row 1, then exit.
std::string twoFiles(std::string_view od, std::string_view os) {
  return "1\n1000\n" + std::string(od) + "\n1\n2\n" + std::string(os) + "\n1\n3\n";
}

}  // namespace

// The prepare functions run after this function has returned, so each must hold copies of what it
// uses, never references to locals.
std::vector<Case> cases() {
  const auto withRecording = [](mode_t mode) {
    // `mode` is captured by value because the returned function outlives the call that made it.
    return [mode](const fs::path& dir) { writeFile(dir / "a.dat", recording(), mode); };
  };
  std::vector<Case> all;
  {
    Case c = named("full_device", "standard output on a full device");
    c.output = Output::FullDevice;
    c.input = calculation("a.dat");
    c.prepare = withRecording(0644);
    c.status = 1;
    c.errors = stopMessage("F6422: WRITE(CON", "no space left on device");
    all.push_back(c);
  }
  {
    Case c = named("file_size_limit", "standard output a file that may not grow past 100 bytes");
    c.fileSizeLimit = 100;
    // Exit is the only answer, so the output written for the menu has to reach the 100-byte limit
    // by itself.
    c.input = "3\n";
    c.status = 1;
    c.errors = stopMessage("F6422: WRITE(CON", "no space left on device");
    all.push_back(c);
  }
  {
    Case c = named("reader_gone", "standard output a pipe whose reader has gone: the run goes on to its end");
    c.output = Output::PipeWithoutReader;
    c.input = calculation("a.dat");
    c.prepare = withRecording(0644);
    c.status = 0;
    all.push_back(c);
  }
  {
    Case c = named("reader_gone_then_end_of_input", "the same, and the program still reads on to the end of input");
    c.output = Output::PipeWithoutReader;
    // The input ends right after the menu choice. The F6501 on READ(CON) therefore proves that the
    // program went on to ask for more after its output was lost.
    c.input = "1\n";
    c.status = 1;
    c.errors = stopMessage("F6501: READ(CON", "end of file encountered");
    all.push_back(c);
  }
  {
    Case c = named("output_read_only", "standard output open for reading only");
    c.output = Output::ReadOnly;
    c.input = "3\n";
    c.status = 1;
    c.errors = stopMessage("F6421: WRITE(CON", "file read-only or locked against writing");
    all.push_back(c);
  }
  {
    Case c = named("output_closed", "standard output closed altogether");
    c.output = Output::Closed;
    c.input = calculation("a.dat");
    c.prepare = withRecording(0644);
    c.status = 1;
    c.errors = stopMessage("F6421: WRITE(CON", "file read-only or locked against writing");
    all.push_back(c);
  }
  {
    Case c = named("input_closed", "standard input closed: the keyboard cannot be read");
    c.closeInput = true;
    c.status = 1;
    c.errors = stopMessage("F6500: READ(CON", "file not open for reading or file locked");
    all.push_back(c);
  }
  {
    Case c = named("errors_closed", "standard error closed: the stop still ends the run with its status");
    c.closeErrors = true;
    c.input = openOnly("missing.dat");
    c.status = 1;
    // With standard error closed there is no text to compare, so `errors` stays empty and the
    // status alone shows the stop.
    all.push_back(c);
  }
  {
    Case c = named("too_many_open_files", "no file handle left when the data file is opened");
    // Descriptors 0, 1 and 2 use up the limit of 3, so the next open, which would need descriptor
    // 3, fails.
    c.openFileLimit = kStandardStreamsOnly;
    // The limit is applied while the program waits for its first answer. A pipe can hold that
    // answer back, whereas a file would supply it at once.
    c.inputFrom = Input::Pipe;
    c.input = openOnly("a.dat");
    c.prepare = withRecording(0644);
    c.status = 1;
    c.errors = stopMessage("F6417: OPEN(a.dat", "too many open files");
    all.push_back(c);
  }
  {
    Case c = named("too_many_open_files_new_name", "no file handle left, for a name without a file: nothing is created");
    c.openFileLimit = kStandardStreamsOnly;
    c.inputFrom = Input::Pipe;
    c.input = openOnly("new.dat");
    c.status = 1;
    c.errors = stopMessage("F6417: OPEN(new.dat", "too many open files");
    // No prepare function makes this file, so finding it afterwards would mean the failed open had
    // created it.
    c.absent = {"new.dat"};
    all.push_back(c);
  }
  {
    Case c = named("missing_directory", "a data file in a directory that does not exist");
    c.input = openOnly("nodir/x.dat");
    c.status = 1;
    c.errors = stopMessage("F6416: OPEN(nodir/x.dat", "file not found");
    c.absent = {"nodir"};
    all.push_back(c);
  }
  {
    Case c = named("directory_as_name", "a directory given as the data file");
    c.input = openOnly("sub");
    c.prepare = [](const fs::path& dir) { fs::create_directory(dir / "sub"); };
    c.status = 1;
    c.errors = stopMessage("F6414: OPEN(sub", "access not allowed");
    all.push_back(c);
  }
  {
    Case c = named("unreadable_file", "a data file nobody may read or write");
    // Root bypasses permission bits, so mode 0000 refuses the open only for an unprivileged user.
    c.unprivileged = true;
    c.input = openOnly("a.dat");
    c.prepare = withRecording(0000);
    c.status = 1;
    c.errors = stopMessage("F6414: OPEN(a.dat", "access not allowed");
    all.push_back(c);
  }
  {
    Case c = named("directory_not_writable", "a missing data file in a directory where nothing may be created");
    c.unprivileged = true;
    c.input = openOnly("ro/x.dat");
    c.prepare = [](const fs::path& dir) {
      fs::create_directory(dir / "ro");
      // Mode 0555 still lets the directory be listed and entered; only creating a file in it is
      // refused.
      chmod((dir / "ro").c_str(), 0555);
    };
    c.status = 1;
    c.errors = stopMessage("F6414: OPEN(ro/x.dat", "access not allowed");
    c.absent = {"ro/x.dat"};
    all.push_back(c);
  }
  {
    Case c = named("read_only_file", "a read-only data file is opened for reading only and read normally");
    c.unprivileged = true;
    c.input = calculation("a.dat");
    c.prepare = withRecording(0444);
    c.status = 0;
    all.push_back(c);
  }
  {
    Case c = named("write_only_file", "a data file that opens for writing only cannot be read");
    c.unprivileged = true;
    c.input = openOnly("a.dat");
    // Unlike mode 0000, which is refused at OPEN with F6414, mode 0222 allows an open for writing,
    // so the stop comes at the first READ with F6500.
    c.prepare = withRecording(0222);
    c.status = 1;
    c.errors = stopMessage("F6500: READ(a.dat", "file not open for reading or file locked");
    all.push_back(c);
  }
  {
    Case c = named("read_fails", "a data file whose read fails with EIO (/proc/self/mem at offset 0)");
    // The open succeeds, but address 0 is not mapped in the process, so the read itself fails.
    c.input = openOnly("/proc/self/mem");
    c.status = 1;
    c.errors = stopMessage("F6500: READ(/proc/self/mem", "file not open for reading or file locked");
    all.push_back(c);
  }
  // Standard error closed where /dev is empty, so that it stays closed: the
  // stop message must go nowhere, least of all into the data file, whether
  // the stop comes at the first block or further on (the file is checked
  // byte for byte afterwards, as every file of every case).
  const std::pair<const char*, std::string> noDevice[] = {
      {"errors_closed_no_devices_short_file", "time right left\n1 2\n"},
      {"errors_closed_no_devices_long_file", std::string(2500, '1').insert(0, "1 2\n").append(" x\n") +
                                                 recording() + recording()},
  };
  // In the long file the first text that is not a number, the x, is at offset 2505: 4 bytes of "1
  // 2\n", 2500 digits and a space come before it.
  for (const auto& [name, contents] : noDevice) {
    Case c = named(name, "standard error closed and no /dev/null to fill it: no byte reaches the data file");
    c.emptyDevices = true;
    c.closeErrors = true;
    c.input = openOnly("h.dat");
    // The init-capture copies the string into the function, since `noDevice` is gone by the time
    // it runs.
    c.prepare = [contents = contents](const fs::path& dir) { writeFile(dir / "h.dat", contents, 0644); };
    c.status = 1;
    all.push_back(c);
  }
  {
    Case c = named("fifo_writer_closes", "a named pipe whose writer sends three rows and closes: F6501, no hang");
    c.namedPipe = true;
    // Three rows fall far short of the 300-row window, so the reader meets the end of the pipe.
    c.piped = "1 2\n3 4\n5 6\n";
    c.input = openOnly(kPipeName);
    c.status = 1;
    c.errors = stopMessage("F6501: READ(p", "end of file encountered");
    all.push_back(c);
  }
  {
    Case c = named("fifo_late_writer", "a named pipe whose writer comes later: the open waits, the window is read");
    c.namedPipe = true;
    c.writerDelayMs = 300;
    c.piped = recording();
    // OS comes from a regular file because rows read from a pipe are consumed and cannot be read
    // again for the second eye.
    c.input = twoFiles(kPipeName, "a.dat");
    c.prepare = withRecording(0644);
    c.status = 0;
    all.push_back(c);
  }
  {
    Case c = named("fifo_write_only", "a named pipe that may only be written: refused at once, no wait for a reader");
    c.unprivileged = true;
    c.namedPipe = true;
    c.pipeMode = 0222;
    // With no writer at all, an open that waited for the other end would never return.
    c.writerDelayMs = -1;
    c.input = openOnly(kPipeName);
    c.status = 1;
    c.errors = stopMessage("F6414: OPEN(p", "access not allowed");
    all.push_back(c);
  }
  {
    Case c = named("dev_stdin_pipe", "/dev/stdin as the data file while standard input is a pipe: F6501, no hang");
    c.inputFrom = Input::Pipe;
    // The answers and the rows share one stream. At most two rows are left for the data file, so
    // the window cannot be filled and the end of input is reached.
    c.input = openOnly("/dev/stdin") + "1 2\n3 4\n";
    c.status = 1;
    c.errors = stopMessage("F6501: READ(/dev/stdin", "end of file encountered");
    all.push_back(c);
  }
  {
    Case c = named("dev_stdin_named_pipe", "/dev/stdin on a named pipe whose writer has gone: read without waiting");
    // On Linux, opening /dev/stdin here opens the named pipe anew, and a plain blocking open for
    // reading would wait for a writer that has already left. The anonymous pipe of the case above
    // has no such wait.
    c.inputFrom = Input::NamedPipe;
    c.input = openOnly("/dev/stdin") + "1 2\n3 4\n";
    c.status = 1;
    c.errors = stopMessage("F6501: READ(/dev/stdin", "end of file encountered");
    all.push_back(c);
  }
  return all;
}

}  // namespace faults
