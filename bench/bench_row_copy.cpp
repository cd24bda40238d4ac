// What a pixman compositor pays to repaint a band of rows from a client's buffer, by how much of
// each row it leaves out. wlroots repaints the bound of a damage of more than 20 rectangles, so
// the bound of a saver's bubbles decides what sway copies each frame, not their area; and the
// stream of a copy whose rows leave a gap of a few hundred pixels between them may run at two
// thirds of the speed, a pixel, of one whose rows leave none (it does on the machine this was
// measured on). tools/measure-row-copy.sh runs this and
// gives each gap's cost a pixel against the whole rows'.
//
// Each case copies the rows of x in [gap, 1920) of a 1920 x 1080 XRGB buffer with pixman_blt,
// as sway's pixman renderer does, from two client buffers in turn (a client's two buffers) into
// one output buffer.
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr std::uint32_t kNavy = 0xFF000080u;

void BM_RowCopy(benchmark::State& state) {
  const int gap = static_cast<int>(state.range(0));
  const std::size_t pixels = std::size_t{kWidth} * kHeight;
  std::vector<std::uint32_t> clients[2] = {std::vector<std::uint32_t>(pixels, kNavy),
                                           std::vector<std::uint32_t>(pixels, kNavy)};
  std::vector<std::uint32_t> output(pixels, 0);
  const int width = kWidth - gap;
  int turn = 0;
  for (auto _ : state) {
    // pixman counts strides in 32-bit words.
    pixman_blt(clients[turn].data(), output.data(), kWidth, kWidth, 32, 32, gap, 0, gap, 0,
               width, kHeight);
    benchmark::DoNotOptimize(output.data());
    benchmark::ClobberMemory();
    turn = 1 - turn;
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(width) * kHeight);
}
// 0: whole rows. 74: the gap the bound of wayland-baseline's old columns of rectangles left at
// 1920 x 1080. 296: the gap the bound of tavik's bubbles left then.
BENCHMARK(BM_RowCopy)->Arg(0)->Arg(74)->Arg(128)->Arg(192)->Arg(296)->Arg(512)->Arg(768);

}  // namespace

BENCHMARK_MAIN();
