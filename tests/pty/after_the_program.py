#!/usr/bin/python3
# The terminal after vexlan has ended: what a shell on the same terminal
# would read next, and the last bytes the program left on the screen.
#
#   after_the_program.py build/vexlan tests/pty/after_the_program/overflow_at_the_menu
#     -> exit 0 when the terminal shows exactly the case's `screen`
#
# A case folder holds `typed`, the bytes typed (each line, and each Ctrl-D,
# sent once the program has gone quiet), and `screen`, everything the
# terminal shows: the program's output and messages, then the line a shell
# reads after it.  The program runs in "sh -c 'vexlan; read line; ...'" on
# a pseudo-terminal without echo and without output processing; after the
# program the runner types "after\n", so that a screen ending in
# "next: after" shows that nothing the user typed for the program was left
# for the shell.
import os
import pty
import select
import sys
import termios
import time

QUIET_SECONDS = 0.3   # no output for this long: the program waits
STEP_SECONDS = 20     # the longest a step may take


def pieces(typed):
    """Each line with its LF, and each Ctrl-D on its own."""
    out, start = [], 0
    for i, byte in enumerate(typed):
        if byte in (0x0A, 0x04):
            out.append(typed[start:i + 1])
            start = i + 1
    if start < len(typed):
        out.append(typed[start:])
    return out


def main():
    if len(sys.argv) != 3:
        print("usage: after_the_program.py <vexlan> <case dir>", file=sys.stderr)
        return 2
    program, case = os.path.realpath(sys.argv[1]), sys.argv[2]
    with open(os.path.join(case, "typed"), "rb") as f:
        typed = f.read()
    with open(os.path.join(case, "screen"), "rb") as f:
        expected = f.read()

    pid, fd = pty.fork()
    if pid == 0:
        attributes = termios.tcgetattr(0)
        attributes[1] &= ~termios.OPOST
        attributes[3] &= ~termios.ECHO
        termios.tcsetattr(0, termios.TCSANOW, attributes)
        os.execv("/bin/sh", ["sh", "-c", '"$0"; IFS= read -r line; printf "next: %s" "$line"', program])

    shown = bytearray()

    def wait_until_quiet():
        deadline = time.monotonic() + STEP_SECONDS
        last = time.monotonic()
        while time.monotonic() < deadline and time.monotonic() - last < QUIET_SECONDS:
            ready, _, _ = select.select([fd], [], [], 0.05)
            if not ready:
                continue
            try:
                data = os.read(fd, 4096)
            except OSError:
                return False  # the terminal has closed: everything ended
            if not data:
                return False
            shown.extend(data)
            last = time.monotonic()
        return True

    wait_until_quiet()
    for piece in pieces(typed) + [b"after\n"]:
        os.write(fd, piece)
        if not wait_until_quiet():
            break
    while wait_until_quiet():
        pass
    os.waitpid(pid, 0)

    if bytes(shown) != expected:
        print("--- the terminal showed (expected, then actual):")
        print(repr(expected))
        print(repr(bytes(shown)))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
