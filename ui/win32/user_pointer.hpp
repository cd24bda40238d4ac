#pragma once

#include <windows.h>

#include <cstdint>

#include "ui/runtime/runtime.hpp"

namespace tavik::ui::win32 {

// The pointer display counter that Windows USER keeps: every call goes straight to ShowCursor,
// the argument in its 32-bit slot as given (0 hides, anything else shows) and the count back as
// the platform returns it. The saver itself reads it by its low 16 bits.
class UserPointer final : public PointerCounter {
 public:
  std::int32_t ShowCursor(std::int32_t show) override { return ::ShowCursor(show); }
};

}  // namespace tavik::ui::win32
