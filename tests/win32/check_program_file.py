#!/usr/bin/env python3
"""Reads Tavik.scr back with real tools and checks what the program file must carry.

    check_program_file.py CHECK SCR [ICO]

CHECK is one of: header, imports, version, icon, manifest, wrestool, objdump. Each prints what
it found and exits non-zero on the first thing that is not as it should be.
"""

import re
import shutil
import struct
import subprocess
import sys
import xml.etree.ElementTree as ET

import pefile

RT_ICON, RT_VERSION, RT_GROUP_ICON, RT_MANIFEST = 3, 16, 14, 24
# The manifest's supportedOS ids and the Windows version each stands for.
SUPPORTED_OS = {
    "{e2011457-1546-43c5-a5fe-008deee3d3f0}": (6, 0),
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}": (6, 1),
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}": (6, 2),
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}": (6, 3),
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}": (10, 0),
}
JAPANESE = 0x0411
NEUTRAL = 0

# The DLLs that come with every Windows; anything else (a compiler's runtime DLL, say) would
# have to be copied along with the program.
SYSTEM_DLLS = {
    "kernel32.dll", "user32.dll", "gdi32.dll", "msvcrt.dll", "advapi32.dll", "shell32.dll",
    "ole32.dll", "oleaut32.dll", "comdlg32.dll", "comctl32.dll", "winspool.drv", "ntdll.dll",
}

# The first Windows version (NT family: 5.0 is 2000, 5.1 XP, 5.2 Server 2003, 6.0 Vista, 6.1 7,
# 6.2 8, 6.3 8.1, 10.0 10) that has each function, for the functions newer than Windows NT 4.0
# that this program, its C and C++ runtimes or its thread library could import. A function that
# is not here has been in its DLL since NT 4.0 or earlier; one that is newer must be added
# before the program may import it.
FUNCTION_SINCE = {
    "kernel32.dll": {
        **dict.fromkeys(["AddVectoredExceptionHandler", "RemoveVectoredExceptionHandler",
                         "GetModuleHandleExA", "GetModuleHandleExW", "GetNativeSystemInfo",
                         "GetLogicalProcessorInformation", "GetProcessId", "IsWow64Process",
                         "HeapSetInformation", "RtlCaptureStackBackTrace", "EncodePointer",
                         "DecodePointer", "AttachConsole"], (5, 1)),
        **dict.fromkeys(["GetFileSizeEx", "SetFilePointerEx", "CreateToolhelp32Snapshot",
                         "GlobalMemoryStatusEx", "VerSetConditionMask"], (5, 0)),
        **dict.fromkeys(["FlsAlloc", "FlsFree", "FlsGetValue", "FlsSetValue",
                         "AddVectoredContinueHandler"], (5, 2)),
        **dict.fromkeys(["GetTickCount64", "InitializeConditionVariable",
                         "SleepConditionVariableCS", "SleepConditionVariableSRW",
                         "WakeConditionVariable", "WakeAllConditionVariable", "InitializeSRWLock",
                         "AcquireSRWLockExclusive", "AcquireSRWLockShared",
                         "ReleaseSRWLockExclusive", "ReleaseSRWLockShared", "InitOnceExecuteOnce",
                         "InitOnceBeginInitialize", "InitOnceComplete",
                         "InitializeCriticalSectionEx", "CreateEventExA", "CreateEventExW",
                         "CreateMutexExA", "CreateMutexExW", "CreateSemaphoreExA",
                         "CreateSemaphoreExW", "CreateWaitableTimerExW",
                         "GetCurrentProcessorNumber", "GetThreadId", "CompareStringEx",
                         "LCMapStringEx", "GetLocaleInfoEx", "GetDynamicTimeZoneInformation",
                         "CancelIoEx", "GetFinalPathNameByHandleW", "QueryFullProcessImageNameW",
                         "GetErrorMode"], (6, 0)),
        **dict.fromkeys(["TryAcquireSRWLockExclusive", "TryAcquireSRWLockShared",
                         "RaiseFailFastException"], (6, 1)),
        **dict.fromkeys(["GetSystemTimePreciseAsFileTime", "WaitOnAddress",
                         "WakeByAddressSingle", "WakeByAddressAll",
                         "SetDefaultDllDirectories"], (6, 2)),
        **dict.fromkeys(["SetThreadDescription", "GetThreadDescription"], (10, 0)),
    },
    "user32.dll": {
        **dict.fromkeys(["GetMonitorInfoA", "GetMonitorInfoW", "MonitorFromPoint",
                         "MonitorFromRect", "MonitorFromWindow", "EnumDisplayMonitors",
                         "GetCursorInfo", "GetLastInputInfo", "AllowSetForegroundWindow",
                         "LockSetForegroundWindow", "SetLayeredWindowAttributes",
                         "UpdateLayeredWindow", "GetWindowInfo", "GetAncestor", "BlockInput",
                         "GetMouseMovePointsEx"], (5, 0)),
        **dict.fromkeys(["PrintWindow", "RegisterRawInputDevices", "GetRawInputData"], (5, 1)),
        **dict.fromkeys(["SetProcessDPIAware", "IsProcessDPIAware", "ChangeWindowMessageFilter",
                         "RegisterPowerSettingNotification"], (6, 0)),
        **dict.fromkeys(["ChangeWindowMessageFilterEx"], (6, 1)),
        **dict.fromkeys(["SetProcessDpiAwarenessContext", "GetDpiForWindow", "GetDpiForSystem",
                         "AdjustWindowRectExForDpi", "GetSystemMetricsForDpi"], (10, 0)),
    },
    "gdi32.dll": {
        **dict.fromkeys(["GetDCBrushColor", "SetDCBrushColor", "GetDCPenColor",
                         "SetDCPenColor", "GetCharABCWidthsI", "GetTextExtentPointI",
                         "AddFontMemResourceEx", "AddFontResourceExW"], (5, 0)),
    },
}
# The API sets came with Windows 7; the universal C runtime's came to Vista as an update.
API_SET_SINCE = [("api-ms-win-crt-", (6, 0)), ("api-ms-win-", (6, 1))]


def version_text(version):
    return ".".join(str(part) for part in version)


def function_since(dll, function):
    """The first Windows version that has FUNCTION of DLL, as (major, minor)."""
    tables, floor = [FUNCTION_SINCE.get(dll, {})], (4, 0)
    for prefix, since in API_SET_SINCE:
        if dll.startswith(prefix):
            # An API set serves the classic DLLs' functions under a new name.
            tables, floor = FUNCTION_SINCE.values(), since
            break
    return max([floor] + [table[function] for table in tables if function in table])


def claimed_version(pe):
    """The oldest Windows the header claims to run on: its OS and subsystem versions, which must
    agree, since the loader refuses a file by the subsystem version and the OS version says the
    same to every other reader."""
    opt = pe.OPTIONAL_HEADER
    system = (opt.MajorOperatingSystemVersion, opt.MinorOperatingSystemVersion)
    subsystem = (opt.MajorSubsystemVersion, opt.MinorSubsystemVersion)
    expect(system == subsystem, f"the header claims OS version {version_text(system)} but "
                                f"subsystem version {version_text(subsystem)}")
    return system


ICON_IMAGES = [  # id, width, height, bits per pixel, colours
    (30001, 32, 32, 1, 2),
    (30002, 32, 32, 4, 16),
    (30003, 16, 16, 4, 16),
]

VERSION_STRINGS = ["CompanyName", "ProductName", "FileVersion", "ProductVersion", "InternalName",
                   "OriginalFilename"]
FIXED_VALUES = {"ProductName": "Tavik", "FileVersion": "1.01", "ProductVersion": "1.01",
                "InternalName": "Tavik", "OriginalFilename": "Tavik.scr"}


class Failure(Exception):
    pass


def expect(condition, message):
    if not condition:
        raise Failure(message)


def resources(pe):
    """(type, id, language) -> data, for every resource of the file."""
    out = {}
    expect(hasattr(pe, "DIRECTORY_ENTRY_RESOURCE"), "no resources at all")
    for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        for name in kind.directory.entries:
            for lang in name.directory.entries:
                expect(kind.id is not None and name.id is not None,
                       f"a resource named by a string: {kind.name}/{name.name}")
                entry = lang.data.struct
                out[(kind.id, name.id, lang.id)] = pe.get_data(entry.OffsetToData, entry.Size)
    return out


def of_type(res, kind):
    return {(i, lang): data for (t, i, lang), data in res.items() if t == kind}


def check_header(pe, _):
    expect(pe.FILE_HEADER.Machine == 0x14C, f"machine {pe.FILE_HEADER.Machine:#x}, not i386")
    expect(pe.OPTIONAL_HEADER.Magic == 0x10B, "not a PE32 file")
    expect(pe.OPTIONAL_HEADER.Subsystem == 2, f"subsystem {pe.OPTIONAL_HEADER.Subsystem}, not GUI")
    flags = pe.OPTIONAL_HEADER.DllCharacteristics
    expect(flags & 0x0040, "not linked with ASLR (DYNAMIC_BASE)")
    expect(flags & 0x0100, "not linked with DEP (NX_COMPAT)")
    # ASLR needs the relocations to be kept in the file.
    expect(not pe.FILE_HEADER.Characteristics & 0x0001, "relocations stripped")
    print(f"PE32 i386, GUI, DllCharacteristics {flags:#06x}")


def check_imports(pe, _):
    entries = getattr(pe, "DIRECTORY_ENTRY_IMPORT", [])
    names = sorted(e.dll.decode().lower() for e in entries)
    expect(names, "no imports")
    foreign = [n for n in names if n not in SYSTEM_DLLS and not n.startswith("api-ms-win-")]
    expect(not foreign, f"needs DLLs that Windows does not have: {foreign}")
    user32 = [e for e in entries if e.dll.decode().lower() == "user32.dll"]
    expect(user32 and any(i.name == b"ShowCursor" for i in user32[0].imports),
           "ShowCursor not imported from User32")
    claimed = claimed_version(pe)
    newest, newer = (4, 0), []
    for entry in entries:
        dll = entry.dll.decode().lower()
        for function in entry.imports:
            # By number alone the function cannot be looked up.
            expect(function.name is not None, f"{dll} imported by ordinal {function.ordinal}")
            name = function.name.decode()
            since = function_since(dll, name)
            newest = max(newest, since)
            if since > claimed:
                newer.append(f"{dll}!{name} ({version_text(since)})")
    expect(not newer, f"the header claims Windows {version_text(claimed)}, but the program "
                      f"imports what came later: {', '.join(newer)}")
    print("imports:", ", ".join(names), f"; the newest function needs Windows "
          f"{version_text(newest)}, the header claims {version_text(claimed)}")


def check_version(pe, _):
    res = resources(pe)
    versions = of_type(res, RT_VERSION)
    expect(list(versions) == [(1, JAPANESE)], f"version resources {list(versions)}, not id 1 in 0x0411")

    fixed = pe.VS_FIXEDFILEINFO[0]
    want = {"FileVersionMS": 0x00010001, "FileVersionLS": 0, "ProductVersionMS": 0x00010001,
            "ProductVersionLS": 0, "FileFlagsMask": 0, "FileFlags": 0, "FileOS": 4, "FileType": 1,
            "FileSubtype": 0, "FileDateMS": 0, "FileDateLS": 0}
    for field, value in want.items():
        expect(getattr(fixed, field) == value, f"{field} is {getattr(fixed, field):#x}, not {value:#x}")

    string_infos = [fi for group in pe.FileInfo for fi in group if fi.Key == b"StringFileInfo"]
    var_infos = [fi for group in pe.FileInfo for fi in group if fi.Key == b"VarFileInfo"]
    expect(len(string_infos) == 1, "not exactly one StringFileInfo")
    tables = string_infos[0].StringTable
    expect([t.LangID for t in tables] == [b"041104B0"], f"string tables {[t.LangID for t in tables]}")
    entries = [(k.decode(), v.decode()) for k, v in tables[0].entries.items()]
    expect([k for k, _ in entries] == VERSION_STRINGS, f"strings, in order: {[k for k, _ in entries]}")
    for key, value in entries:
        if key in FIXED_VALUES:
            expect(value == FIXED_VALUES[key], f"{key} is {value!r}, not {FIXED_VALUES[key]!r}")
        expect(value, f"{key} is empty")

    expect(len(var_infos) == 1, "not exactly one VarFileInfo")
    translations = [v for var in var_infos[0].Var for v in var.entry.values()]
    expect(translations == ["0x0411 0x04b0"], f"Translation {translations}, not 0x0411, 1200")

    # The raw block, read independently of the parser: the fixed part carries its signature.
    raw = versions[(1, JAPANESE)]
    expect(struct.unpack_from("<I", raw, 40)[0] == 0xFEEF04BD, "fixed part without its signature")
    print("version 1.1.0.0 in 0x0411:", "; ".join(f"{k}={v}" for k, v in entries))


def icon_file_images(path):
    data = open(path, "rb").read()
    _, _, count = struct.unpack_from("<HHH", data, 0)
    images = []
    for i in range(count):
        _, _, _, _, _, _, size, offset = struct.unpack_from("<BBBBHHII", data, 6 + 16 * i)
        images.append(data[offset:offset + size])
    return images


def check_icon(pe, ico):
    res = resources(pe)
    groups = of_type(res, RT_GROUP_ICON)
    expect(list(groups) == [(1, NEUTRAL)], f"icon groups {list(groups)}, not id 1, language-neutral")
    group = groups[(1, NEUTRAL)]
    reserved, kind, count = struct.unpack_from("<HHH", group, 0)
    expect((reserved, kind, count) == (0, 1, 3), f"group header {(reserved, kind, count)}")
    icons = of_type(res, RT_ICON)
    expect(sorted(icons) == [(i, NEUTRAL) for i, *_ in ICON_IMAGES],
           f"icon images {sorted(icons)}, not 30001-30003, language-neutral")
    originals = icon_file_images(ico) if ico else None
    for n, (res_id, width, height, bits, colours) in enumerate(ICON_IMAGES):
        w, h, c, _, planes, bpp, size, gid = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * n)
        expect(gid == res_id, f"group entry {n} names image {gid}, not {res_id}")
        expect((w, h, bpp, planes) == (width, height, bits, 1),
               f"image {res_id}: {w}x{h}, {bpp} bpp, {planes} planes in the group")
        expect(c in (colours, 0) if bits < 8 else c == 0, f"image {res_id}: colour count {c}")
        image = icons[(res_id, NEUTRAL)]
        expect(len(image) == size, f"image {res_id}: {len(image)} bytes, the group says {size}")
        hdr = struct.unpack_from("<IiiHH", image, 0)
        expect(hdr == (40, width, 2 * height, 1, bits), f"image {res_id}: bitmap header {hdr}")
        if originals is not None:
            expect(image == originals[n], f"image {res_id} differs from image {n + 1} of {ico}")
    print("icon group 1 (neutral): 30001 32x32 1 bpp, 30002 32x32 4 bpp, 30003 16x16 4 bpp")


def check_manifest(pe, _):
    manifests = of_type(resources(pe), RT_MANIFEST)
    expect([i for i, _ in manifests] == [1], f"manifests {list(manifests)}, not one with id 1")
    root = ET.fromstring(next(iter(manifests.values())))
    text = {el.tag.split("}")[1]: (el.text or "").strip() for el in root.iter() if "}" in el.tag}
    expect(text.get("dpiAware", "").lower().startswith("true"), "not declared DPI-aware")
    expect("PerMonitorV2" in text.get("dpiAwareness", ""), "not declared per-monitor DPI-aware")
    supported = [el.get("Id") for el in root.iter() if el.tag.endswith("}supportedOS")]
    expect("{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}" in supported, "Windows 10 not among supportedOS")
    unknown = [i for i in supported if i not in SUPPORTED_OS]
    expect(not unknown, f"supportedOS entries of no known Windows: {unknown}")
    oldest = min(SUPPORTED_OS[i] for i in supported)
    claimed = claimed_version(pe)
    expect(oldest == claimed, f"the manifest's oldest Windows is {version_text(oldest)}, the "
                              f"header claims {version_text(claimed)}")
    print(f"manifest: DPI-aware, {len(supported)} supportedOS entries, the oldest Windows "
          f"{version_text(oldest)} as the header claims")


def check_wrestool(_, __, scr):
    tool = shutil.which("wrestool")
    expect(tool, "wrestool (icoutils) is not installed")
    out = subprocess.run([tool, "-l", scr], capture_output=True, text=True, check=True).stdout
    found = set()
    for line in out.splitlines():
        m = re.match(r"--type=(\d+) --name=(\d+) --language=(\d+)", line)
        if m:
            found.add(tuple(int(g) for g in m.groups()))
    want = {(RT_ICON, 30001, 0), (RT_ICON, 30002, 0), (RT_ICON, 30003, 0), (RT_GROUP_ICON, 1, 0),
            (RT_VERSION, 1, JAPANESE), (RT_MANIFEST, 1, 0)}
    expect(found == want, f"wrestool lists {sorted(found)}")
    print(out, end="")


def check_objdump(_, __, scr):
    tool = shutil.which("i686-w64-mingw32-objdump") or shutil.which("objdump")
    expect(tool, "no objdump")
    out = subprocess.run([tool, "-p", scr], capture_output=True, text=True, check=True).stdout
    dlls = sorted(m.lower() for m in re.findall(r"DLL Name: (\S+)", out))
    foreign = [d for d in dlls if d not in SYSTEM_DLLS]
    expect(dlls and not foreign, f"objdump -p lists DLLs {dlls}")
    m = re.search(r"DllCharacteristics\s+[0-9a-fA-F]+\n((?:\s+[A-Z_]+\n)*)", out)
    expect(m, "objdump -p shows no DllCharacteristics")
    flags = m.group(1).split()
    for flag in ("DYNAMIC_BASE", "NX_COMPAT"):
        expect(flag in flags, f"objdump -p does not show {flag}, only {flags}")
    print("objdump -p: DLLs", ", ".join(dlls), "; DYNAMIC_BASE and NX_COMPAT")


CHECKS = {"header": check_header, "imports": check_imports, "version": check_version,
          "icon": check_icon, "manifest": check_manifest}
TOOL_CHECKS = {"wrestool": check_wrestool, "objdump": check_objdump}


def main(argv):
    if len(argv) < 3 or argv[1] not in {**CHECKS, **TOOL_CHECKS}:
        sys.exit(__doc__)
    check, scr = argv[1], argv[2]
    ico = argv[3] if len(argv) > 3 else None
    try:
        if check in TOOL_CHECKS:
            TOOL_CHECKS[check](None, ico, scr)
        else:
            CHECKS[check](pefile.PE(scr), ico)
    except Failure as failure:
        sys.exit(f"{scr}: {failure}")


if __name__ == "__main__":
    main(sys.argv)
