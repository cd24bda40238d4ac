#pragma once

#include "ui/counting_pointer.hpp"
#include "ui/runtime.hpp"

namespace tavik::ui {

// A backend with no window: a screen of a given size, the runtime's own pointer counter, and a
// count of the unloads it was asked for.
class FakeBackend final : public Backend {
 public:
  FakeBackend(int width, int height, std::int32_t pointer_count = 0)
      : width_(width), height_(height), pointer_(pointer_count) {}

  int ScreenWidthPixels() override { return width_; }
  int ScreenHeightPixels() override { return height_; }
  PointerCounter& Pointer() override { return pointer_; }
  void Unload() override { ++unloads; }

  CountingPointer& Counter() { return pointer_; }
  int unloads = 0;

 private:
  int width_;
  int height_;
  CountingPointer pointer_;
};

}  // namespace tavik::ui
