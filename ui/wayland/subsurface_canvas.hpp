#pragma once

#include <wayland-client.h>

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "assets/bitmap_reader.hpp"
#include "ui/paint/canvas.hpp"
#include "ui/paint/geometry.hpp"
#include "ui/wayland/shm_pixels.hpp"
#include "ui/wayland/surface_painter.hpp"
#include "ui/wayland/wl_handles.hpp"
#include "viewporter-client-protocol.h"

namespace tavik::ui::wayland {

// The globals a SubsurfaceCanvas is made from.
struct SubsurfaceGlobals {
  wl_compositor* compositor = nullptr;
  wl_subcompositor* subcompositor = nullptr;
  wp_viewporter* viewporter = nullptr;
  wl_shm* shm = nullptr;
};

// The saver's canvas where a surface pixel is a device pixel (scale 1): the compositor composes
// the bubbles. The saver's surface shows the ground, one buffer drawn once; each sprite is a
// subsurface of it in the sprites' order (the later in front), showing its image from one
// buffer per image, which all the sprites of that image share. A paint moves the subsurfaces
// whose sprites moved; they are synchronized, so all of it shows with the parent's one commit.
//
// A sprite that crosses the screen's edge shows only its part inside, cut by its viewport's
// source and destination (the same size: nothing is scaled), so that none of it reaches a
// neighbouring output; one wholly outside shows no buffer at all. The subsurfaces take no input:
// the pointer over a bubble is over the saver's surface.
class SubsurfaceCanvas final : public Canvas, public SurfacePainter {
 public:
  // `images` are copied into shared memory. The subsurfaces hang from `parent`, which must
  // outlive the canvas.
  SubsurfaceCanvas(const SubsurfaceGlobals& globals, wl_surface* parent, int width, int height,
                   std::span<const assets::Image> images);
  ~SubsurfaceCanvas() override;
  SubsurfaceCanvas(const SubsurfaceCanvas&) = delete;
  SubsurfaceCanvas& operator=(const SubsurfaceCanvas&) = delete;

  // Canvas: only Place; a paint call is a fault of the caller.
  void Fill(const Rect& area, std::uint32_t rgb) override;
  void Draw(int image_id, int x, int y, const Rect& clip) override;
  void Present(std::span<const Rect> areas, Calls calls) override;
  bool PlacesSprites() const override { return true; }
  void Place(std::span<const SpritePlace> back_to_front) override;

  // SurfacePainter.
  Canvas& Target() override { return *this; }
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  void Ground(std::uint32_t rgb) override;
  bool CanPaint() const override { return true; }
  bool HasChanges() const override { return changed_; }
  void Attach(wl_surface* surface) override;
  void LetGo() override {}  // the ground is in the compositor's memory alone, the images small

 private:
  struct Sprite {
    Owned<wl_surface> surface;
    Owned<wl_subsurface> subsurface;
    Owned<wp_viewport> viewport;
    // What the compositor was last told: no buffer while `shown` is empty.
    SpritePlace place;
    bool cut = false;  // its viewport is set
    bool placed = false;  // told anything at all
  };
  void MakeSprite();
  void PlaceOne(Sprite& sprite, const SpritePlace& place);

  SubsurfaceGlobals globals_;
  wl_surface* parent_;
  int width_;
  int height_;
  std::vector<std::unique_ptr<ShmPixels>> images_;
  std::vector<Rect> image_bounds_;
  std::unique_ptr<ShmPixels> ground_;
  bool ground_attached_ = true;  // until Ground makes one
  std::vector<Sprite> sprites_;
  bool changed_ = false;
};

}  // namespace tavik::ui::wayland
