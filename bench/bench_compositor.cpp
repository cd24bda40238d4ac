// One steady-state tick of the saver composed in memory: the motion tick moves the twenty
// sprites, and the compositor repaints what changed and presents it.
//
// ComposeSteadyTick runs the saver itself at each size. Its sideways steps are a hundredth of
// the screen's width, so on a wider screen the bubbles really do move further per tick and more
// pixels change. ComposeSameMoves replays the moves of a 1024 x 768 run on each size of window:
// the compositor's own cost, which must not grow with the window.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <span>
#include <vector>

#include "ui/runtime/counting_pointer.hpp"
#include "ui/runtime/design.hpp"
#include "ui/runtime/designed_window.hpp"
#include "ui/paint/pixel_canvas.hpp"
#include "ui/runtime/runtime.hpp"
#include "ui/paint/sprite_images.hpp"

namespace {

using tavik::ui::CountingPointer;
using tavik::ui::Compositor;
using tavik::ui::PixelCanvas;
using tavik::ui::Runtime;
using tavik::ui::SpriteImages;

// The saver loaded and shown on a window of the given size, composing into memory.
struct Saver {
  Saver(int width, int height) : runtime(width, height, pointer), canvas(width, height, SpriteImages()) {
    runtime.Load();
    runtime.Shown({}, {});
    runtime.Paint(canvas);
  }
  void TickAndPaint() { runtime.TimerFired(canvas); }
  // Past the start, where every bubble has left the top-left corner and re-entered at least
  // once, so the ticks that follow are the ones that go on for as long as the saver runs.
  void RunToSteadyState() {
    for (int i = 0; i < 3000; ++i) TickAndPaint();
  }

  CountingPointer pointer;
  Runtime runtime;
  PixelCanvas canvas;
};

void ComposeSteadyTick(benchmark::State& state) {
  Saver saver(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  saver.RunToSteadyState();
  long long pixels = 0;
  for (auto _ : state) {
    saver.TickAndPaint();
    for (const auto& r : saver.canvas.LastPresented()) {
      pixels += static_cast<long long>(r.Width()) * r.Height();
    }
  }
  state.counters["presented_px_per_tick"] =
      benchmark::Counter(static_cast<double>(pixels), benchmark::Counter::kAvgIterations);
}

struct Move {
  int index;
  float top;
  float left;
};

// The sprite positions of `ticks` steady-state ticks of the saver on a 1024 x 768 screen.
std::vector<std::vector<Move>> RecordMoves(int ticks) {
  Saver saver(1024, 768);
  saver.RunToSteadyState();
  std::vector<std::vector<Move>> moves;
  for (int t = 0; t < ticks; ++t) {
    saver.TickAndPaint();
    std::vector<Move>& tick = moves.emplace_back();
    for (int i = 0; i < 20; ++i) {
      const auto r = saver.runtime.Scene().SpriteRect(i);
      tick.push_back({i, static_cast<float>(r.top * 15), static_cast<float>(r.left * 15)});
    }
  }
  return moves;
}

// A canvas that only counts its calls: what is left is the compositor's planning.
class CountingCanvas final : public tavik::ui::Canvas {
 public:
  void Fill(const tavik::ui::Rect&, std::uint32_t) override { ++calls; }
  void Draw(int, int, int, const tavik::ui::Rect&) override { ++calls; }
  void Present(std::span<const tavik::ui::Rect>, Calls) override { ++calls; }
  long long calls = 0;
};

template <typename CanvasType>
void SameMoves(benchmark::State& state, CanvasType& canvas) {
  static const std::vector<std::vector<Move>> moves = RecordMoves(4096);
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  Compositor sprites(width, height, tavik::ui::kNavy);
  tavik::ui::PlaceDesignedSprites(sprites);
  sprites.InvalidateAll();
  sprites.Paint(canvas);
  std::size_t t = 0;
  for (auto _ : state) {
    for (const Move& m : moves[t]) {
      sprites.SetTop(m.index, m.top);
      sprites.SetLeft(m.index, m.left);
    }
    sprites.Paint(canvas);
    t = (t + 1) % moves.size();
  }
}

void ComposeSameMoves(benchmark::State& state) {
  PixelCanvas canvas(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)),
                     SpriteImages());
  SameMoves(state, canvas);
}

// The compositor's plan alone, as a canvas that sends its calls elsewhere (the X server) sees it.
void PlanSameMoves(benchmark::State& state) {
  CountingCanvas canvas;
  SameMoves(state, canvas);
  state.counters["calls_per_tick"] =
      benchmark::Counter(static_cast<double>(canvas.calls), benchmark::Counter::kAvgIterations);
}

BENCHMARK(ComposeSteadyTick)->Args({1024, 768})->Args({3840, 2160})->MinTime(2.0);
BENCHMARK(ComposeSameMoves)->Args({1024, 768})->Args({3840, 2160})->MinTime(2.0);
BENCHMARK(PlanSameMoves)->Args({1024, 768})->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
