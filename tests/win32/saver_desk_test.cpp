// Every monitor's saver run as one, on monitors of the test's own making (Wine reports one):
// a window per monitor at its rectangle, one input anywhere ending them all with the pointer
// shown again, another program's activation or a close asked of one window ending them too, and a
// display change making the windows of the monitors that changed again at the new layout, the
// others kept. The desk runs on the test's thread, as in the program; a second thread waits for
// its windows and sends them what the system would.
#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "ui/win32/saver_desk.hpp"

namespace tavik::ui {
void PrintTo(const Rect& r, std::ostream* out) {
  *out << "(" << r.left << "," << r.top << ")-(" << r.right << "," << r.bottom << ")";
}
}  // namespace tavik::ui

namespace tavik::ui::win32 {
namespace {

// What the fake system reports now; the second thread changes it before a display change.
std::vector<Monitor> g_monitors;
std::vector<Monitor> FakeMonitors() { return g_monitors; }

BOOL CALLBACK AddSaverWindow(HWND window, LPARAM out) {
  wchar_t name[64] = {};
  GetClassNameW(window, name, 64);
  if (std::wstring(name) == SaverWindow::kClassName && IsWindowVisible(window)) {
    reinterpret_cast<std::vector<HWND>*>(out)->push_back(window);
  }
  return TRUE;
}

std::vector<HWND> SaverWindows() {
  std::vector<HWND> windows;
  EnumWindows(&AddSaverWindow, reinterpret_cast<LPARAM>(&windows));
  return windows;
}

Rect RectOf(HWND window) {
  RECT r{};
  GetWindowRect(window, &r);
  return {r.left, r.top, r.right, r.bottom};
}

std::vector<Rect> Sorted(std::vector<Rect> rects) {
  std::sort(rects.begin(), rects.end(), [](const Rect& a, const Rect& b) {
    return a.left != b.left ? a.left < b.left : a.top < b.top;
  });
  return rects;
}

std::vector<Rect> AreasOf(const std::vector<Monitor>& monitors) {
  std::vector<Rect> areas;
  for (const Monitor& m : monitors) areas.push_back(m.area);
  return Sorted(areas);
}

// Waits up to a minute for the saver windows to stand at exactly `areas` (none at all, for no
// areas), `gone` no longer among them; returns them, or none when they never do.
std::vector<HWND> WaitForWindowsAt(const std::vector<Rect>& areas, HWND gone = nullptr) {
  for (int attempt = 0; attempt < 6000; ++attempt) {
    const std::vector<HWND> windows = SaverWindows();
    std::vector<Rect> seen;
    for (HWND w : windows) seen.push_back(RectOf(w));
    if (Sorted(seen) == areas && std::find(windows.begin(), windows.end(), gone) == windows.end()) {
      return windows;
    }
    Sleep(10);
  }
  return {};
}

HWND WindowAt(const std::vector<HWND>& windows, const Rect& area) {
  for (HWND w : windows) {
    if (RectOf(w) == area) return w;
  }
  return nullptr;
}

int PointerCount() {
  ShowCursor(TRUE);
  return ShowCursor(FALSE);
}

struct DeskCase {
  std::string what;
  std::vector<Monitor> monitors;
  // Given the windows shown (all at their monitors), sends what ends the desk; false if it
  // found something wrong on the way.
  std::function<bool(const std::vector<HWND>&)> act;
};

const Monitor kLeftHalf{"", {0, 0, 512, 768}, true};
const Monitor kRightHalf{"", {512, 0, 1024, 768}, false};
const Monitor kWhole{"", {0, 0, 1024, 768}, true};
const Monitor kTopRight{"", {512, 0, 1024, 384}, false};
const Monitor kBottomRight{"", {512, 384, 1024, 768}, false};

// Posted, as the system posts input.
bool Key(HWND window) { return PostMessageW(window, WM_KEYDOWN, 'A', 0) != 0; }

std::vector<DeskCase> Cases() {
  return {
      {"a key on the second monitor's saver ends both", {kLeftHalf, kRightHalf},
       [](const std::vector<HWND>& w) { return Key(WindowAt(w, kRightHalf.area)); }},
      // Inside Wine's one screen: Wine keeps a maximised window on a monitor it knows, so the
      // layouts with negative coordinates are left to the layout's own test.
      {"a button on the primary's ends all three", {kLeftHalf, kTopRight, kBottomRight},
       [](const std::vector<HWND>& w) {
         return PostMessageW(WindowAt(w, kLeftHalf.area), WM_LBUTTONDOWN, MK_LBUTTON,
                             MAKELPARAM(5, 5)) != 0;
       }},
      {"another program taking the activation ends both", {kLeftHalf, kRightHalf},
       [](const std::vector<HWND>& w) {
         SendMessageW(WindowAt(w, kRightHalf.area), WM_ACTIVATEAPP, FALSE, 0);
         return true;
       }},
      // As taskkill without /f asks a program's windows to close.
      {"a close asked of the second monitor's window ends both", {kLeftHalf, kRightHalf},
       [](const std::vector<HWND>& w) {
         return PostMessageW(WindowAt(w, kRightHalf.area), WM_CLOSE, 0, 0) != 0;
       }},
      {"the activation passing to its other window ends nothing", {kLeftHalf, kRightHalf},
       [](const std::vector<HWND>& w) {
         HWND left = WindowAt(w, kLeftHalf.area);
         HWND right = WindowAt(w, kRightHalf.area);
         SendMessageW(right, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(left));
         const bool still_there = SaverWindows().size() == 2;
         return Key(left) && still_there;
       }},
      {"a display change makes them again at the new layout", {kLeftHalf, kRightHalf},
       [](const std::vector<HWND>& w) {
         g_monitors = {kWhole};
         SendMessageW(w.front(), WM_DISPLAYCHANGE, 32, MAKELPARAM(1024, 768));
         const std::vector<HWND> again = WaitForWindowsAt({kWhole.area});
         return !again.empty() && Key(again.front());
       }},
      {"a display change makes only the changed monitors' windows again",
       {kLeftHalf, kRightHalf},
       [](const std::vector<HWND>& w) {
         HWND left = WindowAt(w, kLeftHalf.area);
         g_monitors = {kLeftHalf, kTopRight, kBottomRight};
         SendMessageW(left, WM_DISPLAYCHANGE, 32, MAKELPARAM(1024, 768));
         const std::vector<HWND> again =
             WaitForWindowsAt(AreasOf({kLeftHalf, kTopRight, kBottomRight}));
         return !again.empty() && WindowAt(again, kLeftHalf.area) == left &&
                Key(WindowAt(again, kBottomRight.area));
       }},
      // The system sizes a window that covers a monitor to its new resolution before the
      // program is told of it; under Wine such a window shows nothing beyond the old screen.
      {"a display change makes a window again that the system had already sized to it",
       {kLeftHalf},
       [](const std::vector<HWND>& w) {
         HWND sized = w.front();
         SetWindowPos(sized, nullptr, 0, 0, kWhole.area.Width(), kWhole.area.Height(),
                      SWP_NOZORDER | SWP_NOACTIVATE);
         g_monitors = {kWhole};
         SendMessageW(sized, WM_DISPLAYCHANGE, 32, MAKELPARAM(1024, 768));
         const std::vector<HWND> again = WaitForWindowsAt({kWhole.area}, sized);
         return !again.empty() && Key(again.front());
       }},
      {"a display change that keeps the layout keeps the windows", {kLeftHalf, kRightHalf},
       [](const std::vector<HWND>& w) {
         SendMessageW(w.front(), WM_DISPLAYCHANGE, 32, MAKELPARAM(1024, 768));
         // Queued behind a start again, if one were coming, which would take this window away
         // with the key unread.
         return Key(w.front());
       }},
  };
}

TEST(SaverDeskTest, EveryMonitorsSaverRunsAndEndsAsOne) {
  for (const DeskCase& c : Cases()) {
    SCOPED_TRACE(c.what);
    g_monitors = c.monitors;
    ASSERT_EQ(PointerCount(), 0);
    const DWORD desk_thread = GetCurrentThreadId();
    bool shown = false;
    bool acted = false;
    bool gone = false;
    std::thread user([&] {
      const std::vector<HWND> windows = WaitForWindowsAt(AreasOf(c.monitors));
      shown = !windows.empty();
      acted = shown && c.act(windows);
      for (int attempt = 0; attempt < 6000 && !gone; ++attempt) {
        gone = SaverWindows().empty();
        if (!gone) Sleep(10);
      }
      // Whatever went wrong, the desk's loop must not wait for ever.
      if (!acted || !gone) PostThreadMessageW(desk_thread, WM_QUIT, 0, 0);
    });
    SaverDesk desk(GetModuleHandleW(nullptr), &FakeMonitors);
    const int status = desk.Run();
    user.join();
    EXPECT_TRUE(shown) << "no saver window at each monitor";
    EXPECT_TRUE(acted);
    EXPECT_TRUE(gone) << "the saver windows were not all removed";
    EXPECT_EQ(status, 0);
    EXPECT_EQ(PointerCount(), 0) << "the pointer is not back where it was";
  }
}

}  // namespace
}  // namespace tavik::ui::win32
