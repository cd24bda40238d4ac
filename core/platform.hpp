#pragma once

#include <cstdint>

// What the saver takes from the platform, and nothing more. The runtime in ui/ implements these
// for the real window; the tests implement them with fakes. Nothing here includes a platform header.
namespace tavik {

// The whole screen's size, in twips, as the display reports it.
class ScreenMetrics {
 public:
  virtual ~ScreenMetrics() = default;
  virtual float HeightTwips() = 0;
  virtual float WidthTwips() = 0;
};

// A uniform pseudo-random source: every value r satisfies 0 <= r < 1.
class RandomSource {
 public:
  virtual ~RandomSource() = default;
  virtual float Next() = 0;
};

// A double-precision sine of an angle in radians.
class Sine {
 public:
  virtual ~Sine() = default;
  virtual double Of(double radians) = 0;
};

// The twenty sprites Picture1(0) to Picture1(19): the tick moves them by their top and left edges.
class SpriteSurface {
 public:
  virtual ~SpriteSurface() = default;
  virtual void SetTop(int index, float twips) = 0;
  virtual void SetLeft(int index, float twips) = 0;
};

// The pointer display counter. Each call moves the counter one step (down for 0, up for any
// other value) and returns its new value; the pointer is visible while the counter is 0 or more.
class PointerCounter {
 public:
  virtual ~PointerCounter() = default;
  virtual std::int32_t ShowCursor(std::int32_t show) = 0;
};

// The window that owns the saver: unloading it destroys the window, its sprites and its timer.
class WindowHost {
 public:
  virtual ~WindowHost() = default;
  virtual void Unload() = 0;
};

struct Platform {
  ScreenMetrics& screen;
  RandomSource& random;
  Sine& sine;
  SpriteSurface& sprites;
  PointerCounter& pointer;
  WindowHost& window;
};

}  // namespace tavik
