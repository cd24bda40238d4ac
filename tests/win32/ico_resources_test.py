#!/usr/bin/env python3
"""tools/ico-resources.py refuses an icon file that it cannot split faithfully (the pieces of a
good one are checked in the built program, by check_program_file.py icon).

    ico_resources_test.py TOOL ICON.ico
"""

import struct
import subprocess
import sys
import tempfile
from pathlib import Path

IDS = ["30001", "30002", "30003"]


def run(tool, data, ids, workdir):
    source = Path(workdir) / "in.ico"
    source.write_bytes(data)
    out = Path(workdir) / "out"
    result = subprocess.run([sys.executable, tool, str(source), str(out), *ids],
                            capture_output=True, text=True)
    return result, out


def main(tool, icon):
    good = Path(icon).read_bytes()
    count = struct.unpack_from("<H", good, 4)[0]
    last = 6 + 16 * (count - 1)
    size, offset = struct.unpack_from("<II", good, last + 8)
    past_end = bytearray(good)
    struct.pack_into("<I", past_end, last + 8, size + 1)  # the last image one byte too long
    cases = [
        ("a truncated directory", good[:20], IDS),
        ("an image running past the end", bytes(past_end), IDS),
        ("a cursor file", good[:2] + b"\x02\x00" + good[4:], IDS),
        ("fewer ids than images", good, IDS[:2]),
        ("an id given twice", good, ["30001", "30001", "30003"]),
    ]
    failures = 0
    with tempfile.TemporaryDirectory() as work:
        for what, data, ids in cases:
            result, out = run(tool, data, ids, work)
            if result.returncode == 0 or not result.stderr.startswith("ico-resources: "):
                print(f"FAIL: {what} was accepted or not explained: {result.stderr!r}")
                failures += 1
            elif out.exists() and any(out.iterdir()):
                print(f"FAIL: {what} left pieces behind")
                failures += 1
        result, out = run(tool, good, IDS, work)
        if result.returncode != 0:
            print(f"FAIL: the good icon was refused: {result.stderr}")
            failures += 1
    print("ico-resources checks:", "failed" if failures else "passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2]))
