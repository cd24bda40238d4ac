#include "ui/win32/session_claim.hpp"

namespace tavik::ui::win32 {

SessionClaim::SessionClaim() {
  mutex_ = CreateMutexW(nullptr, FALSE, kName);
  // The handle of a mutex that already existed opens the other program's; it claims nothing.
  held_by_another_ = mutex_ != nullptr && GetLastError() == ERROR_ALREADY_EXISTS;
}

SessionClaim::~SessionClaim() {
  if (mutex_ != nullptr) CloseHandle(mutex_);
}

}  // namespace tavik::ui::win32
