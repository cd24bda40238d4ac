// Looks at the running saver from another program in the same Wine session, through the same
// calls any Windows program would make:
//   window_probe style    prints the saver window's title and whether it has a border, a title
//                         bar or a frame, and whether it is topmost
//   window_probe cursor   prints "hidden" or "visible": whether the pointer is shown now
//   window_probe monitors prints each display monitor the system reports, as
//                         "LEFT,TOP,RIGHT,BOTTOM" and " primary" for the primary one
//   window_probe resolution WIDTH HEIGHT
//                         changes the display's resolution, as a display settings dialog does
//   window_probe syscommand screensave | close
//                         sends WM_SYSCOMMAND with SC_SCREENSAVE or SC_CLOSE to every saver
//                         window, as the system and a task manager do, and prints how many
//                         answered and what
//   window_probe close    posts WM_CLOSE to one saver window, as taskkill without /f does to a
//                         program's windows: where there are several, one that is not in the
//                         foreground
// Exits 1 when there is no saver window or the call fails.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

int Style() {
  HWND window = FindWindowW(L"TavikSaver", nullptr);
  if (window == nullptr) {
    std::puts("no saver window");
    return 1;
  }
  wchar_t title[64] = {};
  GetWindowTextW(window, title, 64);
  const LONG style = GetWindowLongW(window, GWL_STYLE);
  const LONG ex_style = GetWindowLongW(window, GWL_EXSTYLE);
  std::printf("title=%ls popup=%d border=%d caption=%d frame=%d sysmenu=%d topmost=%d\n", title,
              (style & WS_POPUP) != 0, (style & WS_BORDER) != 0,
              (style & WS_CAPTION) == WS_CAPTION, (style & WS_THICKFRAME) != 0,
              (style & WS_SYSMENU) != 0, (ex_style & WS_EX_TOPMOST) != 0);
  return 0;
}

int Cursor() {
  CURSORINFO info{};
  info.cbSize = sizeof(info);
  if (!GetCursorInfo(&info)) {
    std::puts("cannot read the pointer");
    return 1;
  }
  std::puts((info.flags & CURSOR_SHOWING) != 0 ? "visible" : "hidden");
  return 0;
}

BOOL CALLBACK PrintMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM) {
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  if (GetMonitorInfoW(monitor, &info)) {
    const RECT& r = info.rcMonitor;
    std::printf("%ld,%ld,%ld,%ld%s\n", r.left, r.top, r.right, r.bottom,
                (info.dwFlags & MONITORINFOF_PRIMARY) != 0 ? " primary" : "");
  }
  return TRUE;
}

int Monitors() { return EnumDisplayMonitors(nullptr, nullptr, &PrintMonitor, 0) ? 0 : 1; }

int Resolution(const char* width, const char* height) {
  DEVMODEW mode{};
  mode.dmSize = sizeof(mode);
  mode.dmPelsWidth = static_cast<DWORD>(std::atoi(width));
  mode.dmPelsHeight = static_cast<DWORD>(std::atoi(height));
  mode.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
  const LONG result = ChangeDisplaySettingsExW(nullptr, &mode, nullptr, 0, nullptr);
  if (result != DISP_CHANGE_SUCCESSFUL) {
    std::printf("cannot change the resolution: %ld\n", result);
    return 1;
  }
  return 0;
}

// Every saver window, in the system's order.
std::vector<HWND> SaverWindows() {
  std::vector<HWND> savers;
  for (HWND window = FindWindowExW(nullptr, nullptr, L"TavikSaver", nullptr); window != nullptr;
       window = FindWindowExW(nullptr, window, L"TavikSaver", nullptr)) {
    savers.push_back(window);
  }
  return savers;
}

// Each saver window gets the command in turn, with a limit: a saver that no longer pumps its
// messages fails the probe instead of holding it.
int SysCommand(const char* name) {
  WPARAM command = 0;
  if (std::strcmp(name, "screensave") == 0) {
    command = SC_SCREENSAVE;
  } else if (std::strcmp(name, "close") == 0) {
    command = SC_CLOSE;
  } else {
    std::printf("no such command: %s\n", name);
    return 2;
  }
  int windows = 0;
  for (HWND window : SaverWindows()) {
    DWORD_PTR answer = 0;
    if (SendMessageTimeoutW(window, WM_SYSCOMMAND, command, 0, SMTO_ABORTIFHUNG, 10000,
                            &answer) == 0) {
      std::printf("window %d gave no answer (error %lu)\n", windows, GetLastError());
      return 1;
    }
    std::printf("window %d answered %lu\n", windows, static_cast<unsigned long>(answer));
    ++windows;
  }
  if (windows == 0) {
    std::puts("no saver window");
    return 1;
  }
  return 0;
}

int Close() {
  // The choice and the report go by one look at the foreground, taken once a saver window has
  // it: on a busy machine the saver may still be taking it as the probe starts.
  HWND foreground = nullptr;
  std::vector<HWND> savers;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    foreground = GetForegroundWindow();
    savers = SaverWindows();
    if (std::find(savers.begin(), savers.end(), foreground) != savers.end()) break;
    Sleep(10);
  }
  if (savers.empty()) {
    std::puts("no saver window");
    return 1;
  }
  const int windows = static_cast<int>(savers.size());
  HWND chosen = savers.front() != foreground || windows == 1 ? savers.front() : savers[1];
  if (!PostMessageW(chosen, WM_CLOSE, 0, 0)) {
    std::printf("cannot post WM_CLOSE (error %lu)\n", GetLastError());
    return 1;
  }
  std::printf("closed 1 of %d saver windows, %s\n", windows,
              chosen == foreground ? "the foreground one" : "not the foreground one");
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "style") == 0) return Style();
  if (argc == 2 && std::strcmp(argv[1], "cursor") == 0) return Cursor();
  if (argc == 2 && std::strcmp(argv[1], "monitors") == 0) return Monitors();
  if (argc == 4 && std::strcmp(argv[1], "resolution") == 0) return Resolution(argv[2], argv[3]);
  if (argc == 3 && std::strcmp(argv[1], "syscommand") == 0) return SysCommand(argv[2]);
  if (argc == 2 && std::strcmp(argv[1], "close") == 0) return Close();
  std::fputs(
      "usage: window_probe style | cursor | monitors | resolution WIDTH HEIGHT |"
      " syscommand screensave|close | close\n",
      stderr);
  return 2;
}
