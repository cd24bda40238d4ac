// One Timer1_Timer with the saver's own random source, sprites that cost nothing, and either the
// library's sine or a stand-in that costs nothing, so that the tick's own arithmetic shows apart
// from the sine's. Regression guards.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "core/frm_tavik.hpp"
#include "core/platform.hpp"
#include "core/saver_random.hpp"
#include "core/standard_sine.hpp"
#include "tools/standins/platform_standins.hpp"
#include "ui/runtime/counting_pointer.hpp"

namespace {

class Sprites final : public tavik::SpriteSurface {
 public:
  void SetTop(int, float twips) override { benchmark::DoNotOptimize(twips); }
  void SetLeft(int, float twips) override { benchmark::DoNotOptimize(twips); }
};

class NoSine final : public tavik::Sine {
 public:
  double Of(double radians) override { return radians * 1e-9; }
};

template <typename SineKind>
void BM_Timer1_Timer(benchmark::State& state) {
  tavik::standins::FixedScreen screen;
  tavik::SaverRandom random;
  SineKind sine;
  Sprites sprites;
  tavik::ui::CountingPointer pointer;
  tavik::standins::CountedWindow window;
  tavik::frmTavik form(tavik::Platform{screen, random, sine, sprites, pointer, window});
  form.Form_Load();
  for (auto _ : state) {
    form.Timer1_Timer();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Timer1_Timer<tavik::StandardSine>)->Name("BM_Timer1_Timer/std_sin");
BENCHMARK(BM_Timer1_Timer<NoSine>)->Name("BM_Timer1_Timer/no_sine");

}  // namespace

BENCHMARK_MAIN();
