#!/usr/bin/env python3
"""Runs a Windows console program under Wine with a pseudo-terminal as its
standard input, as when a user starts it from a terminal, and types one key
once the program has printed its prompt.

Usage: pty_keypress.py <program.exe> <output file> <prompt bytes> <key>

The program's standard output goes to <output file> unchanged. The key is
typed once the output holds <prompt bytes> bytes and the program has gone on
waiting for a moment. Exit code: the program's own, or
  90 when the prompt never came,
  91 when the program ended before the key was typed,
  92 when it did not end after the key.
"""
import os
import pty
import subprocess
import sys
import time

PROMPT_TIMEOUT_S = 60
STILL_WAITING_S = 0.5
EXIT_TIMEOUT_S = 60


def wine_loader():
    for folder in ("/usr/lib/wine", "/usr/bin"):
        path = os.path.join(folder, "wine64")
        if os.access(path, os.X_OK):
            return path
    return "wine64"


def main():
    program, output_path, prompt_bytes, key = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
    master, slave = pty.openpty()
    with open(output_path, "wb") as output:
        # Without address space randomisation, as the test runner starts Wine.
        child = subprocess.Popen(
            ["setarch", os.uname().machine, "-R", wine_loader(), program],
            stdin=slave, stdout=output, stderr=subprocess.DEVNULL, start_new_session=True,
            cwd=os.path.dirname(program) or None)
    os.close(slave)
    try:
        deadline = time.monotonic() + PROMPT_TIMEOUT_S
        while os.path.getsize(output_path) < prompt_bytes:
            if child.poll() is not None:
                return 91
            if time.monotonic() > deadline:
                return 90
            time.sleep(0.02)
        # A program that did not wait for the key would end now.
        time.sleep(STILL_WAITING_S)
        if child.poll() is not None:
            return 91
        os.write(master, key.encode())
        try:
            return child.wait(EXIT_TIMEOUT_S)
        except subprocess.TimeoutExpired:
            return 92
    finally:
        if child.poll() is None:
            child.kill()
            child.wait()
        os.close(master)


if __name__ == "__main__":
    sys.exit(main())
