#include "ui/runtime.hpp"

#include <optional>
#include <stdexcept>

#include "assets/embedded.hpp"
#include "core/frm_tavik.hpp"
#include "core/saver_random.hpp"
#include "core/standard_sine.hpp"
#include "ui/design.hpp"

namespace tavik::ui {

namespace {

float PixelsToTwips(int pixels) { return static_cast<float>(pixels) * kTwipsPerPixel; }

}  // namespace

// Everything the window owns, and the platform that frmTavik sees: the screen's size from the
// backend, the saver's own random source and sine, the compositor's sprites, the backend's
// pointer counter, and this runtime as the window that FormEnd unloads.
struct Runtime::Impl final : ScreenMetrics, WindowHost {
  explicit Impl(Backend& b) : backend(b) {}

  float HeightTwips() override { return PixelsToTwips(backend.ScreenHeightPixels()); }
  float WidthTwips() override { return PixelsToTwips(backend.ScreenWidthPixels()); }

  void Unload() override {
    if (unloaded) return;
    unloaded = true;
    backend.Unload();
  }

  // The form, or none when no event may reach it: before Start and after the unload.
  frmTavik* Live() { return unloaded ? nullptr : form.get(); }

  Backend& backend;
  SaverRandom random;
  StandardSine sine;
  std::optional<Compositor> compositor;
  std::unique_ptr<frmTavik> form;
  bool unloaded = false;
};

Runtime::Runtime(Backend& backend) : impl_(std::make_unique<Impl>(backend)) {}

Runtime::~Runtime() = default;

const std::array<assets::Image, 2>& Runtime::Images() {
  static const std::array<assets::Image, 2> images{
      assets::ReadBitmap(assets::Bubble100Bitmap()),
      assets::ReadBitmap(assets::Bubble70Bitmap()),
  };
  return images;
}

void Runtime::Start() {
  if (impl_->form) throw std::logic_error("the runtime is started once");
  const auto& images = Images();
  Compositor& sprites = impl_->compositor.emplace(impl_->backend.ScreenWidthPixels(),
                                                  impl_->backend.ScreenHeightPixels(), kNavy);
  for (int index = static_cast<int>(kDesignedSprites.size()) - 1; index >= 0; --index) {
    const DesignedSprite& design = kDesignedSprites[static_cast<std::size_t>(index)];
    const assets::Image& image = images[static_cast<std::size_t>(design.image_id)];
    sprites.CreateSprite(index, design.image_id, image.width, image.height,
                         static_cast<float>(design.left_twips),
                         static_cast<float>(design.top_twips));
  }
  impl_->form = std::make_unique<frmTavik>(Platform{*impl_, impl_->random, impl_->sine, sprites,
                                                    impl_->backend.Pointer(), *impl_});
  impl_->form->Form_Load();
}

Compositor& Runtime::Sprites() {
  if (!impl_->compositor) throw std::logic_error("the runtime has not been started");
  return *impl_->compositor;
}

void Runtime::Tick() {
  if (frmTavik* form = impl_->Live()) form->Timer1_Timer();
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

void Runtime::PointerMoved(std::int16_t button, std::int16_t shift, int x_px, int y_px) {
  if (frmTavik* form = impl_->Live()) {
    form->Form_MouseMove(button, shift, PixelsToTwips(x_px), PixelsToTwips(y_px));
  }
}

bool Runtime::Unloaded() const { return impl_->unloaded; }

void Runtime::RestorePointer() noexcept {
  try {
    PointerCounter& pointer = impl_->backend.Pointer();
    // Like Mouse_On, one step at a time until the count says visible; bounded, since a counter
    // that never gets there must not keep the program from ending.
    for (int step = 0; step < (1 << 17); ++step) {
      if (static_cast<std::int16_t>(pointer.ShowCursor(-1)) >= 0) break;
    }
  } catch (...) {
    // Nothing more can be done for the pointer; the program is ending anyway.
  }
}

}  // namespace tavik::ui
