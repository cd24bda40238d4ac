// The Wayland canvas's buffers against the in-memory canvas: whichever buffer a frame goes into
// and however late the compositor gives buffers back, every frame handed over shows exactly
// what the memory canvas shows after the same ticks, and its damage holds every pixel that
// changed since the frame before.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "tests/ui/saver_rig.hpp"
#include "ui/paint/memory_frame.hpp"
#include "ui/paint/pixel_canvas.hpp"
#include "ui/paint/sprite_images.hpp"
#include "ui/wayland/buffer_canvas.hpp"

namespace tavik::ui::wayland {
namespace {

// Small enough that the bubbles cross every edge within the run.
constexpr int kWidth = 320;
constexpr int kHeight = 240;
// What a new buffer holds before anything paints it: a colour the saver never paints, so a
// pixel that was never brought up to date shows.
constexpr std::uint32_t kUnpainted = 0x00FF00FFu;

// BufferCanvas over plain memory, its hand-over open to the test.
class MemoryBufferCanvas final : public BufferCanvas {
 public:
  MemoryBufferCanvas() : BufferCanvas(kWidth, kHeight, SpriteImages()) {}
  using BufferCanvas::HandOver;

 private:
  struct MemoryBuffer final : Buffer {
    std::vector<std::uint32_t> memory;
  };
  std::unique_ptr<Buffer> MakeBuffer() override {
    auto buffer = std::make_unique<MemoryBuffer>();
    buffer->memory.assign(PixelCount({0, 0, kWidth, kHeight}), kUnpainted);
    buffer->pixels = buffer->memory.data();
    return buffer;
  }
};

// How the stand-in compositor gives buffers back.
enum class Release {
  kAtOnce,          // as soon as it has the buffer
  kLate,            // some ticks later, or when the saver waits for one
  kAtNextHandOver,  // the shown buffer when the next one comes (sway's software renderer)
};

struct Case {
  const char* what;
  Release release;
  int late_by;        // ticks, for kLate
  int hand_over_every;  // ticks: the frames between wait for the frame callback, paints merge
  int let_go_at = -1;   // the tick at which the saver pauses and lets go of its buffers
};

// "" when every pixel of `frame` is what `reference` shows and is opaque, else the first
// difference.
std::string Differences(const std::uint32_t* frame, const PixelCanvas& reference) {
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const std::uint32_t pixel = frame[Offset(x, y, kWidth)];
      if ((pixel & 0x00FFFFFFu) == reference.At(x, y) && (pixel >> 24) == 0xFFu) continue;
      char text[96];
      std::snprintf(text, sizeof text, "at %d,%d: %08x, not %06x", x, y, pixel, reference.At(x, y));
      return text;
    }
  }
  return "";
}

// "" when every pixel in which `frame` differs from `before` lies in `damage`.
std::string Undamaged(const std::vector<std::uint32_t>& before, const std::uint32_t* frame,
                      const std::vector<Rect>& damage) {
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      if (frame[Offset(x, y, kWidth)] == before[Offset(x, y, kWidth)]) continue;
      const Rect pixel{x, y, x + 1, y + 1};
      bool damaged = false;
      for (const Rect& r : damage) damaged = damaged || Intersect(r, pixel) == pixel;
      if (!damaged) return "changed but not damaged at " + std::to_string(x) + "," + std::to_string(y);
    }
  }
  return "";
}

TEST(BufferCanvas, EveryFrameHandedOverShowsWhatTheMemoryCanvasShows) {
  const Case cases[] = {
      {"released at once", Release::kAtOnce, 0, 1},
      {"released two ticks late", Release::kLate, 2, 1},
      {"released five ticks late, a frame every other tick", Release::kLate, 5, 2},
      {"held until the next hand-over", Release::kAtNextHandOver, 0, 1},
      {"held until the next hand-over, a frame every third tick", Release::kAtNextHandOver, 0, 3},
      {"let go of in a pause, held until the next hand-over", Release::kAtNextHandOver, 0, 1, 150},
      {"let go of in a pause, released late", Release::kLate, 3, 2, 151},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.what);
    SaverRig memory(kWidth, kHeight), buffered(kWidth, kHeight);
    PixelCanvas reference(kWidth, kHeight, SpriteImages());
    MemoryBufferCanvas canvas;
    for (SaverRig* saver : {&memory, &buffered}) {
      saver->runtime.Load();
      saver->runtime.Shown({}, {});
    }
    memory.runtime.Paint(reference);
    buffered.runtime.Paint(canvas);

    struct Held {
      BufferCanvas::Buffer* buffer;
      int until_tick;
    };
    std::deque<Held> held;  // at the compositor, oldest first
    std::vector<std::uint32_t> shown(PixelCount({0, 0, kWidth, kHeight}), kUnpainted);
    std::vector<Rect> damage;
    int frames = 0;
    for (int tick = 0; tick < 300; ++tick) {
      if (!canvas.CanPaint()) {
        // The saver holds its tick back until a buffer comes back; the compositor gives one.
        ASSERT_FALSE(held.empty()) << "tick " << tick << ": no buffer, none held";
        held.front().buffer->busy = false;
        held.pop_front();
      }
      if (tick == 100) {
        memory.runtime.Exposed({-20, 100, 200, 400});
        buffered.runtime.Exposed({-20, 100, 200, 400});
      }
      if (tick == test.let_go_at) {
        // What the output saver does about a pause: it lets go of the buffers, and has the
        // whole window painted again once the compositor asks for a frame.
        canvas.LetGo();
        ASSERT_EQ(canvas.BufferCount(), 0u);
        held.clear();  // what the compositor still shows is no longer the canvas's to paint
        buffered.runtime.Exposed({0, 0, kWidth, kHeight});
      }
      memory.runtime.TimerFired(reference);
      buffered.runtime.TimerFired(canvas);
      while (!held.empty() && held.front().until_tick <= tick) {
        held.front().buffer->busy = false;
        held.pop_front();
      }
      if (tick % test.hand_over_every != 0) continue;

      BufferCanvas::Buffer* frame = canvas.HandOver(damage);
      if (frame == nullptr) continue;
      ++frames;
      ASSERT_EQ(Differences(frame->pixels, reference), "") << "tick " << tick;
      ASSERT_EQ(Undamaged(shown, frame->pixels, damage), "") << "tick " << tick;
      shown.assign(frame->pixels, frame->pixels + shown.size());
      switch (test.release) {
        case Release::kAtOnce:
          frame->busy = false;
          break;
        case Release::kLate:
          held.push_back({frame, tick + test.late_by});
          break;
        case Release::kAtNextHandOver:
          for (const Held& was : held) was.buffer->busy = false;
          held.assign(1, {frame, tick + 1'000'000});
          break;
      }
      ASSERT_LE(canvas.BufferCount(), 2u) << "tick " << tick;
    }
    // Most ticks move a bubble, so most of them made a frame.
    EXPECT_GT(frames, 250 / test.hand_over_every);
  }
}

}  // namespace
}  // namespace tavik::ui::wayland
