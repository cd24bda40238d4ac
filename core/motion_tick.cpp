#include "core/frm_tavik.hpp"

#include <cstdint>

#include "core/rounding.hpp"
#include "core/saver_error.hpp"

namespace tavik {

namespace {

// A bubble whose top or left edge passes this is wholly off the screen: it is the larger
// sprite's edge length.
constexpr std::int32_t kOffScreenTop = -1500;
constexpr double kOffScreenLeft = -1500.0;

}  // namespace

void frmTavik::Timer1_Timer() {
  TickCount = TickCount + TaggedNumber::FromInt16(1);
  const double turns = TickCount.ToDouble() / 90.0;
  const float width = static_cast<float>(ScreenWidth.ToDouble());
  const double wide_width = width;

  for (std::int16_t i = 0; i < static_cast<std::int16_t>(BubbleTop.size()); ++i) {
    BubbleIndex = TaggedNumber::FromInt16(i);
    const auto slot = static_cast<std::size_t>(i);

    // Rise: a whole number of twips, 60 + 10 i plus a jitter below 10.
    const float rise_draw = platform_.random.Next();
    const float jitter = rise_draw * 10.0f;
    // Both subtractions lower the value, so only the end result can leave the 32-bit range.
    const std::int64_t base = std::int64_t{BubbleTop[slot]} - i * 10 - 60;
    if (base < INT32_MIN) {
      throw SaverError("overflow");
    }
    const float lifted = SubtractToSingle(static_cast<std::int32_t>(base), jitter);
    BubbleTop[slot] = RoundToInt32(lifted);

    // Sway: every step in double precision, in this order (the count's share is the same for all).
    const double angle = turns * static_cast<double>(i * 5 + 1) + 2.5;
    const double sine = platform_.sine.Of(angle);
    const double step = sine * wide_width / 100.0;
    BubbleX[slot] = BubbleX[slot] + TaggedNumber::FromDouble(step);

    const double left = BubbleX[slot].ToDouble();
    platform_.sprites.SetTop(i, static_cast<float>(BubbleTop[slot]));
    platform_.sprites.SetLeft(i, static_cast<float>(left));

    // On the full double value, not the single the sprite was given.
    if (BubbleTop[slot] < kOffScreenTop || left < kOffScreenLeft || left > wide_width) {
      BubbleTop[slot] = ScreenHeight;
      const float entry_draw = platform_.random.Next();
      BubbleX[slot] = TaggedNumber::FromSingle(entry_draw * width);
    }
  }
}

}  // namespace tavik
