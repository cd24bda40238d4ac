#pragma once

#include <wayland-client.h>

#include <cstdint>

#include "ui/paint/canvas.hpp"

namespace tavik::ui::wayland {

// How an output saver's frames reach its surface: painted into whole-output buffers
// (ShmCanvas), or placed as subsurfaces over a ground shown once, which the compositor composes
// (SubsurfaceCanvas). The output saver chooses one by scale whenever it builds a screen, and
// drives either the same way: the runtime paints on Target(), and each commit of the surface
// carries what Attach put on it.
class SurfacePainter {
 public:
  virtual ~SurfacePainter() = default;

  // What the runtime paints on.
  virtual Canvas& Target() = 0;
  // Whether it places the sprites (or paints them).
  bool Places() { return Target().PlacesSprites(); }
  // The size of the screen in buffer pixels.
  virtual int Width() const = 0;
  virtual int Height() const = 0;
  // The whole screen in one colour, 0x00RRGGBB: the first picture, before the saver is shown.
  virtual void Ground(std::uint32_t rgb) = 0;
  // Whether a paint now has somewhere to go; while not, the saver holds back its tick.
  virtual bool CanPaint() const = 0;
  // Whether something waits to go to the surface with its next commit.
  virtual bool HasChanges() const = 0;
  // Puts what changed onto `surface` (and what hangs from it) for its next commit, which the
  // caller makes.
  virtual void Attach(wl_surface* surface) = 0;
  // The saver pauses, nothing of it seen: what can be made again is let go. Before the next
  // paint the caller has the whole screen painted again.
  virtual void LetGo() = 0;
};

}  // namespace tavik::ui::wayland
