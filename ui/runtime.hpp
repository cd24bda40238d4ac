#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "assets/bitmap_reader.hpp"
#include "core/platform.hpp"
#include "ui/compositor.hpp"

namespace tavik::ui {

// What a platform backend gives the runtime. The backend owns the real window, its event loop
// and its timer; it turns each platform event into one call of the Runtime below.
class Backend {
 public:
  virtual ~Backend() = default;
  virtual int ScreenWidthPixels() = 0;
  virtual int ScreenHeightPixels() = 0;
  // The pointer display counter: the real one on Windows, the runtime's own elsewhere.
  virtual PointerCounter& Pointer() = 0;
  // Destroys the window with its timer; the backend's event loop ends after the current event.
  virtual void Unload() = 0;
};

// The platform-free half of the window runtime: it creates frmTavik with its designed sprites,
// runs its load handler, and hands each event to the right handler. Once the window is unloaded
// every further event is dropped, so nothing follows the event that ended the saver.
class Runtime {
 public:
  explicit Runtime(Backend& backend);
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // The images the sprites show: 0 the large bubble, 1 the small one. Decoded from the bitmaps
  // built into the program, before anything else happens, so a backend can upload them.
  static const std::array<assets::Image, 2>& Images();

  // Creates the sprites Picture1(19) down to Picture1(0) at their designed places and runs
  // Form_Load. Errors the saver does not trap propagate as exceptions.
  void Start();

  Compositor& Sprites();

  // One call per platform event. Positions are window pixels; the runtime turns them into twips.
  void Tick();
  void KeyDown(std::int16_t key_code, std::int16_t shift);
  void ButtonDown(std::int16_t button, std::int16_t shift, int x_px, int y_px);
  // A release runs Form_MouseUp and then, unless that ended the saver, Form_Click.
  void ButtonUp(std::int16_t button, std::int16_t shift, int x_px, int y_px);
  void PointerMoved(std::int16_t button, std::int16_t shift, int x_px, int y_px);

  bool Unloaded() const;

  // After an error that the saver did not trap: shows the pointer step by step until the
  // counter says it is visible. Never throws.
  void RestorePointer() noexcept;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace tavik::ui
