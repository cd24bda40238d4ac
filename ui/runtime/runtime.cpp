#include "ui/runtime/runtime.hpp"

#include <stdexcept>

#include "core/frm_tavik.hpp"
#include "core/saver_random.hpp"
#include "core/standard_sine.hpp"
#include "ui/runtime/design.hpp"
#include "ui/runtime/designed_window.hpp"

namespace tavik::ui {

namespace {

float PixelsToTwips(int pixels) { return static_cast<float>(pixels) * kTwipsPerPixel; }

}  // namespace

// Everything the window owns, and the platform that frmTavik sees: the window's size, the
// saver's own random source and sine, the compositor's sprites, the backend's pointer counter,
// and this runtime as the window that FormEnd unloads.
struct Runtime::Impl final : ScreenMetrics, WindowHost {
  Impl(int width, int height, PointerCounter& counter)
      : compositor(width, height, kNavy),
        pointer(counter),
        form(Platform{*this, random, sine, compositor, pointer, *this}) {
    PlaceDesignedSprites(compositor);
  }

  float HeightTwips() override { return PixelsToTwips(compositor.Height()); }
  float WidthTwips() override { return PixelsToTwips(compositor.Width()); }
  void Unload() override { unloaded = true; }

  // The form, or none when no event may reach it: before the load and after the unload.
  frmTavik* Live() { return loaded && !unloaded ? &form : nullptr; }

  void Tick() {
    if (frmTavik* live = Live()) {
      live->Timer1_Timer();
      ++ticks;
    }
  }

  Compositor compositor;
  PointerCounter& pointer;
  SaverRandom random;
  StandardSine sine;
  frmTavik form;
  bool loaded = false;
  bool shown = false;
  bool unloaded = false;
  long long ticks = 0;
  Time shown_at{};
};

Runtime::Runtime(int width_px, int height_px, PointerCounter& pointer)
    : impl_(std::make_unique<Impl>(width_px, height_px, pointer)) {}

Runtime::~Runtime() = default;

void Runtime::Load() {
  if (impl_->loaded) throw std::logic_error("the window is loaded once");
  impl_->loaded = true;
  impl_->form.Form_Load();
}

void Runtime::Shown(const PointerState& pointer, Time now) {
  if (impl_->Live() == nullptr || impl_->shown) return;
  impl_->shown = true;
  impl_->shown_at = now;
  impl_->compositor.InvalidateAll();
  PointerMoved(pointer);
}

void Runtime::Exposed(const Rect& area) { impl_->compositor.Invalidate(area); }

void Runtime::TimerFired(Canvas& canvas) {
  impl_->Tick();
  Paint(canvas);
}

void Runtime::Paint(Canvas& canvas) {
  if (impl_->shown && impl_->Live() != nullptr) impl_->compositor.Paint(canvas);
}

void Runtime::KeyDown(std::int16_t key_code, std::int16_t shift) {
  if (frmTavik* form = impl_->Live()) form->Form_KeyDown(key_code, shift);
}

void Runtime::ButtonDown(std::int16_t button, std::int16_t shift, int x_px, int y_px) {
  if (frmTavik* form = impl_->Live()) {
    form->Form_MouseDown(button, shift, PixelsToTwips(x_px), PixelsToTwips(y_px));
  }
}

void Runtime::ButtonUp(std::int16_t button, std::int16_t shift, int x_px, int y_px) {
  if (frmTavik* form = impl_->Live()) {
    form->Form_MouseUp(button, shift, PixelsToTwips(x_px), PixelsToTwips(y_px));
  }
  if (frmTavik* form = impl_->Live()) form->Form_Click();
}

void Runtime::PointerMoved(const PointerState& pointer) {
  if (frmTavik* form = impl_->Live()) {
    form->Form_MouseMove(pointer.buttons, pointer.shift, PixelsToTwips(pointer.x),
                         PixelsToTwips(pointer.y));
  }
}

bool Runtime::Unloaded() const { return impl_->unloaded; }

void Runtime::RestorePointer() noexcept {
  try {
    // Like Mouse_On, one step at a time until the count says visible; bounded, since a counter
    // that never gets there must not keep the program from ending.
    for (int step = 0; step < (1 << 17); ++step) {
      if (static_cast<std::int16_t>(impl_->pointer.ShowCursor(-1)) >= 0) break;
    }
  } catch (...) {
    // Nothing more can be done for the pointer; the program is ending anyway.
  }
}

const Compositor& Runtime::Scene() const { return impl_->compositor; }

long long Runtime::Ticks() const { return impl_->ticks; }

Runtime::Time Runtime::ShownAt() const { return impl_->shown_at; }

}  // namespace tavik::ui
