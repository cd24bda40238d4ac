#pragma once

#include <cstdint>
#include <span>

#include "ui/paint/canvas.hpp"
#include "ui/runtime/runtime.hpp"

namespace tavik::ui {

// A canvas that keeps nothing, for tests that only look at where the sprites stand.
class NoCanvas final : public Canvas {
 public:
  void Fill(const Rect&, std::uint32_t) override {}
  void Draw(int, int, int, const Rect&) override {}
  void Present(std::span<const Rect>, Calls) override {}
};

// The runtime on a window with no display: a screen of the given size and the platform-free
// pointer counter, starting where the test says.
struct SaverRig {
  explicit SaverRig(int width = 1024, int height = 768, std::int32_t pointer_count = 0)
      : pointer(pointer_count), runtime(width, height, pointer) {}

  // Timer1 fires once.
  void Tick() { runtime.TimerFired(nothing); }

  CountingPointer pointer;
  Runtime runtime;
  NoCanvas nothing;
};

}  // namespace tavik::ui
