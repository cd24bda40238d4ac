// The report of an error that the saver did not trap: a message box titled "Tavik" with the
// error's text. A second thread finds the box, reads it and closes it, as a user would.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "ui/win32/error_report.hpp"

namespace tavik::ui::win32 {
namespace {

struct SeenBox {
  bool found = false;
  std::vector<std::wstring> texts;  // of its child windows
};

BOOL CALLBACK CollectText(HWND child, LPARAM out) {
  wchar_t text[256] = {};
  GetWindowTextW(child, text, 256);
  reinterpret_cast<std::vector<std::wstring>*>(out)->push_back(text);
  return TRUE;
}

// Waits up to ten seconds for the box, records it, and presses its OK button.
void WatchAndClose(SeenBox& seen) {
  for (int attempt = 0; attempt < 1000; ++attempt) {
    HWND box = FindWindowW(L"#32770", L"Tavik");
    if (box != nullptr && IsWindowVisible(box)) {
      seen.found = true;
      EnumChildWindows(box, CollectText, reinterpret_cast<LPARAM>(&seen.texts));
      PostMessageW(box, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
      return;
    }
    Sleep(10);
  }
}

bool Contains(const std::vector<std::wstring>& texts, const std::wstring& wanted) {
  for (const std::wstring& t : texts) {
    if (t == wanted) return true;
  }
  return false;
}

TEST(ErrorReportTest, ShowsABoxTitledTavikWithTheErrorText) {
  const struct {
    const char* message;
    const wchar_t* shown;
  } cases[] = {
      {"overflow", L"Run-time error: overflow"},
      {"", L"Run-time error: unknown error"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    SeenBox seen;
    std::thread watcher(WatchAndClose, std::ref(seen));
    ReportError(c.message);  // returns only once the box is closed
    watcher.join();
    ASSERT_TRUE(seen.found) << "no box titled Tavik";
    EXPECT_TRUE(Contains(seen.texts, c.shown));
  }
}

TEST(ErrorReportTest, KeepsTextThatIsNotAscii) {
  EXPECT_EQ(ErrorText("\xC3\xA9t\xC3\xA9"), L"Run-time error: \u00E9t\u00E9");
}

}  // namespace
}  // namespace tavik::ui::win32
