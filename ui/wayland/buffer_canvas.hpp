#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "assets/bitmap_reader.hpp"
#include "ui/paint/canvas.hpp"
#include "ui/paint/geometry.hpp"
#include "ui/paint/memory_frame.hpp"

namespace tavik::ui::wayland {

// The buffer logic of a canvas whose window is a few whole-window buffers in memory that a
// display server takes turns reading: which buffer a paint goes into, and what a buffer that
// comes back must catch up before it is painted again. It knows nothing of how a buffer reaches
// the server; ShmCanvas adds that, and the tests put plain memory behind it.
//
// The compositor paints the dirty areas straight into a buffer the server is not reading, and
// HandOver gives that buffer away with exactly those areas as its damage. Paints that come
// before the hand-over go on into the same buffer, their damage merged. Pixels are XRGB8888
// with the unused byte set.
class BufferCanvas : public Canvas {
 public:
  // One whole-window buffer, and whether the server still reads it.
  class Buffer {
   public:
    virtual ~Buffer() = default;
    std::uint32_t* pixels = nullptr;
    // Handed over and not yet given back: the server may read it at any time, so nothing
    // paints it.
    bool busy = false;
    // What changed on the window since this buffer last took part: it is brought up to date
    // from the newest buffer before it is painted again.
    std::vector<Rect> stale;
    // Lets go of this side's pixels, the server keeping what it was given.
    virtual void Forget() {}
  };

  // `images` are copied, as the buffers hold pixels.
  BufferCanvas(int width, int height, std::span<const assets::Image> images);

  void Fill(const Rect& area, std::uint32_t rgb) override;
  void Draw(int image_id, int x, int y, const Rect& clip) override;
  void Present(std::span<const Rect> areas, Calls calls) override;

  // Whether a paint now has a buffer to go into without making one more than the two that a
  // server holding the shown buffer until the next hand-over needs: the saver holds back its
  // paint (and its tick) until the server gives one back rather than take a third.
  bool CanPaint() const;
  // Whether something painted waits to be handed over.
  bool HasDamage() const { return !damage_.empty(); }

  int Width() const { return width_; }
  int Height() const { return height_; }
  std::size_t BufferCount() const { return buffers_.size(); }
  // Lets go of every buffer while the window is not seen, and of what was painted and not handed
  // over: the next paint makes a new one, and must paint the whole window. The buffer the
  // server shows stays known to it, its pixels forgotten here, until the one handed over after
  // it has been handed over in turn.
  void LetGo();

 protected:
  // A new buffer of the window's size, not busy; what it holds does not matter.
  virtual std::unique_ptr<Buffer> MakeBuffer() = 0;
  // The painted buffer, now busy and the newest, with what changed in it since the last
  // hand-over in `damage`; none (and `damage` empty) when nothing was painted.
  Buffer* HandOver(std::vector<Rect>& damage);

 private:
  Rect Bounds() const { return {0, 0, width_, height_}; }
  // The buffer being painted, chosen on first use, as a frame of the whole window.
  Frame Draft();
  // Brings the areas of the draft that changed elsewhere up to date, but those just painted.
  void CatchUp(std::span<const Rect> painted);

  int width_;
  int height_;
  std::vector<assets::Image> images_;
  std::vector<std::unique_ptr<Buffer>> buffers_;
  int draft_ = -1;   // index of the buffer being painted, not handed over
  int newest_ = -1;  // index of the buffer handed over last, which holds the whole window
  std::vector<Rect> damage_;  // painted into the draft since it was chosen
  std::vector<Rect> uncovered_, spare_;  // working space of CatchUp
  // Let go of while the server still showed them, and whether a buffer has been handed over in
  // their place since.
  std::vector<std::unique_ptr<Buffer>> retired_;
  bool replaced_ = false;
};

}  // namespace tavik::ui::wayland
