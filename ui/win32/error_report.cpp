#include "ui/win32/error_report.hpp"

#include <windows.h>

namespace tavik::ui::win32 {

namespace {

// The messages are the saver's own, in UTF-8; anything that is not valid UTF-8 is shown as
// Windows' replacement characters rather than dropped.
std::wstring Widen(std::string_view text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int wide = MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  if (wide <= 0) return L"?";
  std::wstring out(static_cast<std::size_t>(wide), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), size, out.data(), wide);
  return out;
}

}  // namespace

std::wstring ErrorText(std::string_view message) {
  return L"Run-time error: " + Widen(message.empty() ? std::string_view("unknown error") : message);
}

void ReportError(std::string_view message) noexcept {
  try {
    const std::wstring text = ErrorText(message);
    // No owner: the saver's window is gone by now. Topmost and foreground so that the box is not
    // hidden behind whatever the screen shows next.
    MessageBoxW(nullptr, text.c_str(), L"Tavik",
                MB_OK | MB_ICONERROR | MB_TASKMODAL | MB_TOPMOST | MB_SETFOREGROUND);
  } catch (...) {
    MessageBoxW(nullptr, L"Run-time error", L"Tavik", MB_OK | MB_ICONERROR | MB_TOPMOST);
  }
}

}  // namespace tavik::ui::win32
