#!/usr/bin/env python3
"""Sends commands to an MPD over its Unix socket and prints the answers.

Usage: mpd_control.py SOCKET COMMAND...   (each COMMAND one protocol line)

Prints every answer's "key: value" lines. Exits 0 when every command was
answered OK, 1 on an ACK, 2 when MPD cannot be reached.
"""

import socket
import sys


def main():
    if len(sys.argv) < 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    try:
        connection = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        connection.settimeout(10)
        connection.connect(sys.argv[1])
        stream = connection.makefile("rwb")
        greeting = stream.readline().decode("utf-8", "replace")
    except OSError as error:
        print(f"cannot reach MPD at {sys.argv[1]}: {error}", file=sys.stderr)
        return 2
    if not greeting.startswith("OK MPD "):
        print(f"not an MPD greeting: {greeting!r}", file=sys.stderr)
        return 2
    for command in sys.argv[2:]:
        stream.write(command.encode("utf-8") + b"\n")
        stream.flush()
        while True:
            line = stream.readline().decode("utf-8", "replace").rstrip("\n")
            if not line:
                print(f"MPD closed the connection after {command!r}", file=sys.stderr)
                return 2
            if line == "OK":
                break
            if line.startswith("ACK"):
                print(f"{command!r}: {line}", file=sys.stderr)
                return 1
            print(line)
    stream.write(b"close\n")
    stream.flush()
    return 0


if __name__ == "__main__":
    sys.exit(main())
