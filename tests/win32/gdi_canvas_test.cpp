// The GDI canvas against the in-memory one: the same compositor operations must leave the same
// pixels in both, and Present must ask the window to repaint exactly the areas it was given.
#include <windows.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "ui/paint/compositor.hpp"
#include "ui/runtime/design.hpp"
#include "ui/paint/pixel_canvas.hpp"
#include "ui/paint/sprite_images.hpp"
#include "ui/win32/gdi_canvas.hpp"

namespace tavik::ui::win32 {
namespace {

// In pixels. Both canvases, the compositor, the copied frame and the test window share this one
// size, and Differences turns an index back into a point with kWidth.
constexpr int kWidth = 600;
constexpr int kHeight = 380;

// Copies the canvas's frame into a DIB section of known layout (a bitmap selected into a DC
// cannot be read directly) and returns its pixels, top row first, as 0x00RRGGBB.
std::vector<std::uint32_t> FramePixels(const GdiCanvas& canvas) {
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = kWidth;
  // A negative height makes the rows run from the top down, so the pixel at (x, y) is word y * 600
  // + x, the order Differences counts in.
  info.bmiHeader.biHeight = -kHeight;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  HBITMAP copy = CreateDIBSection(canvas.Frame(), &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC dc = CreateCompatibleDC(canvas.Frame());
  HGDIOBJ previous = SelectObject(dc, copy);
  EXPECT_TRUE(BitBlt(dc, 0, 0, kWidth, kHeight, canvas.Frame(), 0, 0, SRCCOPY));
  // GDI may still hold the blit in its batch, and reading the bits directly does not wait for it.
  GdiFlush();
  const auto* words = static_cast<const std::uint32_t*>(bits);
  // Rows of 32-bit pixels need no padding, so the 228000 words are one unbroken run. They are
  // copied out because deleting the bitmap frees them.
  std::vector<std::uint32_t> pixels(words, words + static_cast<std::size_t>(kWidth) * kHeight);
  // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back first.
  SelectObject(dc, previous);
  DeleteDC(dc);
  DeleteObject(copy);
  for (std::uint32_t& p : pixels) p &= 0x00FFFFFFu;  // the unused fourth byte
  return pixels;
}

// The pixels at which the two pictures differ, as "(x, y)" for the first few.
std::string Differences(std::span<const std::uint32_t> a, std::span<const std::uint32_t> b) {
  std::string out;
  int count = 0;
  // The length comes from a alone, so b must be at least as long. Index 1203 is reported as (3,
  // 2).
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] == b[i]) continue;
    // Counting goes on past the five that are printed, so the total covers the whole picture.
    if (++count <= 5) {
      char buffer[64];
      std::snprintf(buffer, sizeof buffer, "(%d, %d): %06x vs %06x; ", static_cast<int>(i % kWidth),
                    static_cast<int>(i / kWidth), a[i], b[i]);
      out += buffer;
    }
  }
  return count == 0 ? out : std::to_string(count) + " pixels differ: " + out;
}

// Hands every drawing call to both canvases, so that one compositor paints them alike.
class BothCanvases final : public ui::Canvas {
 public:
  // Keeps references only, so both canvases must outlive this object.
  BothCanvases(ui::Canvas& a, ui::Canvas& b) : a_(a), b_(b) {}
  void Fill(const ui::Rect& area, std::uint32_t rgb) override {
    a_.Fill(area, rgb);
    b_.Fill(area, rgb);
  }
  void Draw(int image_id, int x, int y, const ui::Rect& clip) override {
    a_.Draw(image_id, x, y, clip);
    b_.Draw(image_id, x, y, clip);
  }
  void Present(std::span<const ui::Rect> areas, Calls calls) override {
    a_.Present(areas, calls);
    b_.Present(areas, calls);
  }

 private:
  ui::Canvas& a_;
  ui::Canvas& b_;
};

TEST(GdiCanvasTest, ComposesTheSamePixelsAsTheMemoryCanvas) {
  const auto& images = ui::SpriteImages();
  ui::PixelCanvas reference(kWidth, kHeight, images);
  // With no window the canvas still composes its frame, which FramePixels reads through Frame().
  GdiCanvas gdi(nullptr, kWidth, kHeight, images);
  BothCanvases both(reference, gdi);
  ui::Compositor sprites(kWidth, kHeight, ui::kNavy);
  // The loop's number becomes the sprite's index, by which the moves below name it.
  for (int i = 19; i >= 0; --i) {
    const ui::DesignedSprite& d = ui::kDesignedSprites[static_cast<std::size_t>(i)];
    const assets::Image& image = images[static_cast<std::size_t>(d.image_id)];
    sprites.CreateSprite(i, d.image_id, image.width, image.height,
                         static_cast<float>(d.left_twips), static_cast<float>(d.top_twips));
  }

  struct Move {
    int index;
    float left;
    float top;
    const char* what;
  };
  // The moves add up: sprite 7 leaves the picture, returns, and then has sprite 12 set next to it.
  // Positions are in twips, 15 to a pixel at 96 DPI, so 8600 by 5300 is about pixel (573, 353),
  // near the far corner of the frame.
  const Move moves[] = {
      {0, 0.0f, 0.0f, "under sprite 19 at the top-left corner"},
      {3, -700.0f, 2000.0f, "cut off at the left edge"},
      {15, 8600.0f, 5300.0f, "cut off at the right and bottom edges"},
      {16, 3840.0f, -1000.0f, "mostly above the top edge"},
      {7, 20000.0f, 20000.0f, "wholly outside"},
      {7, 4400.0f, 2500.0f, "back inside, over others"},
      {12, 4407.5f, 2512.5f, "at a half pixel, next to sprite 7"},
  };
  auto paint_and_compare = [&](const char* what) {
    SCOPED_TRACE(what);
    sprites.Paint(both);
    const std::vector<std::uint32_t> frame = FramePixels(gdi);
    // The whole frame is compared after each move, so a trail left at a sprite's old place in just
    // one canvas also shows.
    EXPECT_EQ(Differences(reference.Window(), frame), "");
  };
  sprites.InvalidateAll();
  paint_and_compare("the designed layout");
  for (const Move& m : moves) {
    sprites.SetTop(m.index, m.top);
    sprites.SetLeft(m.index, m.left);
    paint_and_compare(m.what);
  }
}

LRESULT CALLBACK PlainWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_ERASEBKGND) return TRUE;
  return DefWindowProcW(window, message, wParam, lParam);
}

TEST(GdiCanvasTest, PresentInvalidatesOnlyTheGivenAreas) {
  WNDCLASSW window_class{};
  window_class.lpfnWndProc = PlainWindowProc;
  window_class.hInstance = GetModuleHandleW(nullptr);
  window_class.lpszClassName = L"TavikCanvasTest";
  ASSERT_NE(RegisterClassW(&window_class), 0);
  HWND window = CreateWindowExW(0, L"TavikCanvasTest", L"canvas", WS_POPUP, 0, 0, kWidth, kHeight,
                                nullptr, nullptr, window_class.hInstance, nullptr);
  ASSERT_NE(window, nullptr);
  ShowWindow(window, SW_SHOWNA);
  // Showing the window marks it for repainting; clearing that leaves Present as the source of the
  // update region read below.
  ValidateRect(window, nullptr);
  {
    // The inner block ends the canvas's life before its window is destroyed.
    GdiCanvas canvas(window, kWidth, kHeight, ui::SpriteImages());
    const ui::Rect areas[] = {{10, 20, 110, 120}, {300, 200, 370, 270}};
    canvas.Present(areas, ui::Canvas::Calls::kAny);
    HRGN update = CreateRectRgn(0, 0, 0, 0);
    ASSERT_NE(GetUpdateRgn(window, update, FALSE), ERROR);
    // Right and bottom edges are exclusive: (109, 119) is inside the first area, (110, 50) is not.
    // The point (200, 150) lies between the two areas, so invalidating their bounding box would
    // fail.
    const struct {
      int x, y;
      bool inside;
    } points[] = {{10, 20, true},   {109, 119, true},  {110, 50, false}, {50, 120, false},
                  {300, 200, true}, {369, 269, true}, {200, 150, false}, {0, 0, false}};
    for (const auto& p : points) {
      EXPECT_EQ(PtInRegion(update, p.x, p.y) != FALSE, p.inside) << "at " << p.x << ", " << p.y;
    }
    DeleteObject(update);
  }
  DestroyWindow(window);
  UnregisterClassW(L"TavikCanvasTest", window_class.hInstance);
}

TEST(GdiCanvasTest, RefusesAWindowWithoutArea) {
  // The null window is accepted in the first test, so here it is the zero width that must cause
  // the throw.
  EXPECT_THROW(GdiCanvas(nullptr, 0, 100, ui::SpriteImages()), std::runtime_error);
}

}  // namespace
}  // namespace tavik::ui::win32
