// Looks at the running saver from another program in the same Wine session, through the same
// calls any Windows program would make:
//   window_probe style    prints the saver window's title and whether it has a border, a title
//                         bar or a frame, and whether it is topmost
//   window_probe cursor   prints "hidden" or "visible": whether the pointer is shown now
// Exits 1 when there is no saver window or the call fails.
#include <windows.h>

#include <cstdio>
#include <cstring>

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

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "style") == 0) return Style();
  if (argc == 2 && std::strcmp(argv[1], "cursor") == 0) return Cursor();
  std::fputs("usage: window_probe style | cursor\n", stderr);
  return 2;
}
