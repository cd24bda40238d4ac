#include "ui/wayland/subsurface_canvas.hpp"

#include <algorithm>
#include <stdexcept>

#include "ui/paint/memory_frame.hpp"

namespace tavik::ui::wayland {

SubsurfaceCanvas::SubsurfaceCanvas(const SubsurfaceGlobals& globals, wl_surface* parent,
                                   int width, int height, std::span<const assets::Image> images)
    : globals_(globals), parent_(parent), width_(std::max(width, 1)), height_(std::max(height, 1)) {
  for (const assets::Image& image : images) {
    auto& memory = images_.emplace_back(std::make_unique<ShmPixels>(
        globals_.shm, "tavik-image", std::max(image.width, 1), std::max(image.height, 1), 1));
    std::uint32_t* pixels = memory->Pixels(0);
    for (std::size_t i = 0; i < image.pixels.size(); ++i) pixels[i] = image.pixels[i] | kOpaque;
    image_bounds_.push_back({0, 0, image.width, image.height});
  }
}

SubsurfaceCanvas::~SubsurfaceCanvas() = default;

void SubsurfaceCanvas::Fill(const Rect&, std::uint32_t) {
  throw std::logic_error("a canvas that places sprites is not painted on");
}

void SubsurfaceCanvas::Draw(int, int, int, const Rect&) {
  throw std::logic_error("a canvas that places sprites is not painted on");
}

void SubsurfaceCanvas::Present(std::span<const Rect>, Calls) {
  throw std::logic_error("a canvas that places sprites is not painted on");
}

void SubsurfaceCanvas::Ground(std::uint32_t rgb) {
  ground_ = std::make_unique<ShmPixels>(globals_.shm, "tavik-ground", width_, height_, 1);
  ui::Fill(Frame{ground_->Pixels(0), {0, 0, width_, height_}}, {0, 0, width_, height_}, rgb | kOpaque);
  // Never drawn again: the compositor's copy is all that is needed.
  ground_->Unmap();
  ground_attached_ = false;
  changed_ = true;
}

void SubsurfaceCanvas::MakeSprite() {
  Sprite& sprite = sprites_.emplace_back();
  sprite.surface.reset(wl_compositor_create_surface(globals_.compositor));
  // Each new subsurface goes in front of those made before it, and stays synchronized: what
  // it is given waits for the parent's commit.
  sprite.subsurface.reset(
      wl_subcompositor_get_subsurface(globals_.subcompositor, sprite.surface.get(), parent_));
  sprite.viewport.reset(wp_viewporter_get_viewport(globals_.viewporter, sprite.surface.get()));
  const Owned<wl_region> nothing(wl_compositor_create_region(globals_.compositor));
  wl_surface_set_input_region(sprite.surface.get(), nothing.get());
  // The images are opaque to their corners: a compositor need not draw the ground under them.
  const Owned<wl_region> all(wl_compositor_create_region(globals_.compositor));
  wl_region_add(all.get(), 0, 0, 1 << 16, 1 << 16);
  wl_surface_set_opaque_region(sprite.surface.get(), all.get());
}

void SubsurfaceCanvas::Place(std::span<const SpritePlace> back_to_front) {
  while (sprites_.size() < back_to_front.size()) MakeSprite();
  for (std::size_t i = 0; i < back_to_front.size(); ++i) PlaceOne(sprites_[i], back_to_front[i]);
}

namespace {

// The part of an image that its sprite shows, in the image's own pixels.
Rect PartShown(const SpritePlace& place) {
  return {place.shown.left - place.bounds.left, place.shown.top - place.bounds.top,
          place.shown.right - place.bounds.left, place.shown.bottom - place.bounds.top};
}

}  // namespace

void SubsurfaceCanvas::PlaceOne(Sprite& sprite, const SpritePlace& place) {
  if (sprite.placed && sprite.place == place) return;
  const ShmPixels& image = *ImageOf(images_, place.image_id);
  const Rect& image_bounds = image_bounds_[static_cast<std::size_t>(place.image_id)];
  const bool showed = sprite.placed && !sprite.place.shown.Empty();
  const SpritePlace was = sprite.place;
  sprite.place = place;
  changed_ = true;
  wl_surface* surface = sprite.surface.get();
  if (place.shown.Empty()) {
    if (showed || !sprite.placed) {
      wl_surface_attach(surface, nullptr, 0, 0);
      wl_surface_commit(surface);
    }
    sprite.placed = true;
    return;
  }
  sprite.placed = true;
  // What the subsurface itself shows waits for a commit of its own; its position does not.
  bool state = false;
  if (!showed || was.image_id != place.image_id) {
    wl_surface_attach(surface, image.Buffer(0), 0, 0);
    wl_surface_damage_buffer(surface, 0, 0, image_bounds.Width(), image_bounds.Height());
    state = true;
  }
  const Rect part = PartShown(place);
  if (part != image_bounds) {
    if (!sprite.cut || !showed || part != PartShown(was)) {
      wp_viewport_set_source(sprite.viewport.get(), wl_fixed_from_int(part.left),
                             wl_fixed_from_int(part.top), wl_fixed_from_int(part.Width()),
                             wl_fixed_from_int(part.Height()));
      wp_viewport_set_destination(sprite.viewport.get(), part.Width(), part.Height());
      sprite.cut = true;
      state = true;
    }
  } else if (sprite.cut) {
    // The whole image needs no viewport.
    const wl_fixed_t unset = wl_fixed_from_int(-1);
    wp_viewport_set_source(sprite.viewport.get(), unset, unset, unset, unset);
    wp_viewport_set_destination(sprite.viewport.get(), -1, -1);
    sprite.cut = false;
    state = true;
  }
  if (!showed || place.shown.left != was.shown.left || place.shown.top != was.shown.top) {
    // Applied with the parent's next commit, as a synchronized subsurface's position is.
    wl_subsurface_set_position(sprite.subsurface.get(), place.shown.left, place.shown.top);
  }
  if (state) wl_surface_commit(surface);
}

void SubsurfaceCanvas::Attach(wl_surface* surface) {
  if (!ground_attached_ && ground_ != nullptr) {
    wl_surface_attach(surface, ground_->Buffer(0), 0, 0);
    wl_surface_damage_buffer(surface, 0, 0, width_, height_);
    ground_attached_ = true;
  }
  changed_ = false;
}

}  // namespace tavik::ui::wayland
