#pragma once

#include <windows.h>

namespace tavik::ui::win32 {

// The session's one claim on the saver: a named mutex in the session's own namespace, held for
// as long as this object lives. A program that finds it already made knows that a saver runs in
// this session. Where the mutex cannot be made at all, nobody holds the claim and the saver
// runs: better a second saver than none.
class SessionClaim final {
 public:
  static constexpr wchar_t kName[] = L"Local\\TavikSaver";

  SessionClaim();
  ~SessionClaim();
  SessionClaim(const SessionClaim&) = delete;
  SessionClaim& operator=(const SessionClaim&) = delete;

  bool HeldByAnother() const { return held_by_another_; }

 private:
  HANDLE mutex_ = nullptr;
  bool held_by_another_ = false;
};

}  // namespace tavik::ui::win32
