#pragma once

#include <functional>

#include "core/platform.hpp"

// Stand-ins for the parts of the platform that have nothing to show: a screen of a fixed size
// and a window that only counts its unloads. The tests, the benchmarks and tavik-trace use
// these; the pointer counter they use is the real platform-free one (ui/counting_pointer.hpp).
namespace tavik::standins {

class FixedScreen final : public ScreenMetrics {
 public:
  FixedScreen() = default;
  FixedScreen(float width_twips, float height_twips) : width(width_twips), height(height_twips) {}

  float width = 15360.0f;  // 1024 x 768 pixels
  float height = 11520.0f;
  std::function<void()> on_read;  // runs before each answer, to look at the saver mid-load

  float HeightTwips() override {
    if (on_read) on_read();
    return height;
  }
  float WidthTwips() override {
    if (on_read) on_read();
    return width;
  }
};

class CountedWindow final : public WindowHost {
 public:
  int unloads = 0;
  std::function<void()> on_unload;

  void Unload() override {
    if (on_unload) on_unload();
    ++unloads;
  }
};

}  // namespace tavik::standins
