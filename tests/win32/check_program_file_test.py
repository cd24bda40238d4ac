#!/usr/bin/env python3
"""The import check of check_program_file.py tells a header that claims too old a Windows for
what the file imports (the check itself runs on the built Tavik.scr, which passes it).

    check_program_file_test.py CHECK_PROGRAM_FILE.py
"""

import importlib.util
import sys
from types import SimpleNamespace


def load(path):
    found = importlib.util.spec_from_file_location("check_program_file", path)
    module = importlib.util.module_from_spec(found)
    found.loader.exec_module(module)
    return module


def program(system, subsystem, imports):
    """A stand-in for pefile's PE: header versions and {dll: [function name or ordinal]}."""
    def function(f):
        if isinstance(f, int):
            return SimpleNamespace(name=None, ordinal=f)
        return SimpleNamespace(name=f.encode(), ordinal=None)
    entries = [SimpleNamespace(dll=dll.encode(), imports=[function(f) for f in functions])
               for dll, functions in imports.items()]
    header = SimpleNamespace(MajorOperatingSystemVersion=system[0],
                             MinorOperatingSystemVersion=system[1],
                             MajorSubsystemVersion=subsystem[0],
                             MinorSubsystemVersion=subsystem[1])
    return SimpleNamespace(OPTIONAL_HEADER=header, DIRECTORY_ENTRY_IMPORT=entries)


USER32 = {"USER32.dll": ["ShowCursor", "CreateWindowExW"]}

# what, header OS version, subsystem version, imports, words of the failure in lower case
# (None: it passes)
CASES = [
    ("NT 4.0 functions under a 4.0 header", (4, 0), (4, 0),
     {**USER32, "KERNEL32.dll": ["GetTickCount", "Sleep"]}, None),
    ("the thread library's GetTickCount64 under a 4.0 header", (4, 0), (4, 0),
     {**USER32, "KERNEL32.dll": ["GetTickCount64"]}, "kernel32.dll!gettickcount64 (6.0)"),
    ("GetTickCount64 under a 6.0 header", (6, 0), (6, 0),
     {**USER32, "KERNEL32.dll": ["GetTickCount64"]}, None),
    ("a monitor function under a 5.0 header", (5, 0), (5, 0),
     {"user32.dll": ["ShowCursor", "GetMonitorInfoW"]}, None),
    ("an XP function under a 5.0 header", (5, 0), (5, 0),
     {**USER32, "kernel32.dll": ["AddVectoredExceptionHandler"]},
     "kernel32.dll!addvectoredexceptionhandler (5.1)"),
    ("an API set's function newer than its set", (6, 1), (6, 1),
     {**USER32, "api-ms-win-core-synch-l1-2-0.dll": ["WaitOnAddress"]}, "(6.2)"),
    ("an API set under a Vista header", (6, 0), (6, 0),
     {**USER32, "api-ms-win-core-synch-l1-1-0.dll": ["Sleep"]}, "(6.1)"),
    ("OS and subsystem versions that disagree", (6, 0), (4, 0),
     {**USER32, "KERNEL32.dll": ["GetTickCount64"]}, "subsystem version 4.0"),
    ("a function imported by number", (6, 0), (6, 0),
     {**USER32, "KERNEL32.dll": [42]}, "by ordinal 42"),
    ("no ShowCursor from User32", (6, 0), (6, 0),
     {"USER32.dll": ["CreateWindowExW"]}, "showcursor not imported"),
    ("a DLL that Windows does not have", (6, 0), (6, 0),
     {**USER32, "libwinpthread-1.dll": ["pthread_create"]}, "libwinpthread-1.dll"),
]


def main(path):
    checks = load(path)
    failures = 0
    for what, system, subsystem, imports, failure in CASES:
        try:
            checks.check_imports(program(system, subsystem, imports), None)
            got = None
        except checks.Failure as f:
            got = str(f)
        if failure is None:
            ok = got is None
        else:
            ok = got is not None and failure in got.lower()
        if not ok:
            failures += 1
            print(f"FAIL: {what}: expected {failure or 'a pass'!r}, got {got or 'a pass'!r}")
    if failures:
        sys.exit(1)
    print("PASS: the import check holds each function against the header's version")


if __name__ == "__main__":
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    main(sys.argv[1])
