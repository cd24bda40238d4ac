// Tavik.scr: the saver's program file. The command line is not read: "/s", "/p 1234", "/c" or
// anything else runs the saver full screen in the same way.
#include <windows.h>

#include <exception>

#include "ui/win32/error_report.hpp"
#include "ui/win32/saver_desk.hpp"
#include "ui/win32/session_claim.hpp"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
  try {
    // One saver per session: a second copy leaves the running one alone and ends at once.
    const tavik::ui::win32::SessionClaim claim;
    if (claim.HeldByAnother()) return 0;
    tavik::ui::win32::SaverDesk saver(instance);
    return saver.Run();
  } catch (const std::exception& e) {
    tavik::ui::win32::ReportError(e.what());
  } catch (...) {
    tavik::ui::win32::ReportError("unknown error");
  }
  return 1;
}
