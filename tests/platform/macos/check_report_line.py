#!/usr/bin/env python3
"""Checks what activeprobe wrote: exactly one compact JSON line with a string "path" (every "/"
escaped) and a boolean "shown", and nothing else. With a second argument, the line must be exactly
that text. For the macOS workflow."""
import json
import re
import sys


def main() -> int:
    raw = open(sys.argv[1], "rb").read()
    print("line:", raw)
    if len(sys.argv) > 2:
        expected = sys.argv[2].encode() + b"\n"
        if raw != expected:
            print(f"FAIL: expected exactly {expected!r}")
            return 1
    if not raw.endswith(b"\n") or raw.count(b"\n") != 1:
        print("FAIL: not exactly one line")
        return 1
    report = json.loads(raw)
    if set(report) != {"path", "shown"}:
        print("FAIL: keys", sorted(report))
        return 1
    if not isinstance(report["path"], str) or not isinstance(report["shown"], bool):
        print("FAIL: kinds", report)
        return 1
    if b"/" in raw.replace(b"\\/", b""):
        print("FAIL: every / must be escaped")
        return 1
    outside_strings = re.sub(rb'"(?:[^"\\]|\\.)*"', b'""', raw[:-1])
    if re.search(rb"\s", outside_strings):
        print("FAIL: not compact")
        return 1
    print("report:", report)
    return 0


if __name__ == "__main__":
    sys.exit(main())
