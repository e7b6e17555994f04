#!/usr/bin/env python3
"""A line typed at a terminal: 131 characters are one answer, 132 stop.

    terminal_line_limit.py build/vexlan tests/pty/line_limit/stops_at_132

A case folder holds `typed` (the lines typed one after another, each only
once the program waits for it), and the expected `stdout`, `stderr` and
`status`.  The program runs with standard input and output on a
pseudo-terminal (echo and output processing off, so that only its own
bytes arrive) and standard error on a pipe.  Exit status 0 when everything
matches, 1 otherwise.
"""
import os
import pty
import select
import sys
import termios
import time

TIME_LIMIT_SECONDS = 20


def read_available(fd, wait):
    """Whatever the descriptor has within `wait` seconds; None at its end."""
    ready, _, _ = select.select([fd], [], [], wait)
    if not ready:
        return b""
    try:
        data = os.read(fd, 65536)
    except OSError:  # the terminal's other side has gone
        return None
    return data if data else None


def run(program, typed_lines):
    error_read, error_write = os.pipe()
    child, master = pty.fork()
    if child == 0:
        mode = termios.tcgetattr(0)
        mode[3] &= ~(termios.ECHO | termios.ECHOE | termios.ECHOK | termios.ECHONL)
        mode[1] &= ~termios.OPOST
        termios.tcsetattr(0, termios.TCSANOW, mode)
        os.dup2(error_write, 2)
        os.close(error_read)
        os.close(error_write)
        os.execv(program, ["vexlan"])
    os.close(error_write)
    output = b""
    errors = b""
    deadline = time.monotonic() + TIME_LIMIT_SECONDS
    pending = list(typed_lines)
    while time.monotonic() < deadline:
        data = read_available(master, 0.2)
        if data is None:  # the program has closed the terminal: it ended
            break
        output += data
        # Nothing more arrives: the program waits in its keyboard read.
        if not data and pending:
            os.write(master, pending.pop(0))
    else:
        os.kill(child, 9)  # a hang
    _, status = os.waitpid(child, 0)
    while (data := read_available(error_read, 0.1)):
        errors += data
    os.close(master)
    return output, errors, os.waitstatus_to_exitcode(status)


def main():
    if len(sys.argv) != 3:
        print("usage: terminal_line_limit.py <vexlan> <case folder>", file=sys.stderr)
        return 2
    program, folder = sys.argv[1], sys.argv[2]

    def expected(name):
        with open(os.path.join(folder, name), "rb") as f:
            return f.read()

    typed = expected("typed").splitlines(keepends=True)
    output, errors, status = run(program, typed)
    failures = []
    if status != int(expected("status")):
        failures.append(f"exit status {status}, expected {int(expected('status'))}")
    if errors != expected("stderr"):
        failures.append(f"standard error {errors!r}, expected {expected('stderr')!r}")
    if output != expected("stdout"):
        failures.append(f"standard output differs: {len(output)} bytes, expected {len(expected('stdout'))}")
    for failure in failures:
        print(f"FAIL [{os.path.basename(folder)}]: {failure}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
