#pragma once

#include <array>
#include <cstdint>

namespace tavik::ui {

inline constexpr std::uint32_t kNavy = 0x000080;  // 0x00RRGGBB: red 0, green 0, blue 128
inline constexpr int kLargeBubble = 0;            // image ids, as in SpriteImages()
inline constexpr int kSmallBubble = 1;

struct DesignedSprite {
  int left_twips;
  int top_twips;
  int image_id;
};

// Where the window's design puts each sprite before the first tick, by index.
inline constexpr std::array<DesignedSprite, 20> kDesignedSprites{{
    {1920, 1320, kLargeBubble}, {3240, 600, kLargeBubble},  {3480, 2640, kLargeBubble},
    {6120, 3960, kLargeBubble}, {4440, 480, kLargeBubble},  {5520, 2040, kLargeBubble},
    {1320, 480, kLargeBubble},  {1920, 3360, kLargeBubble}, {5880, 0, kLargeBubble},
    {0, 3720, kLargeBubble},    {4800, 1560, kLargeBubble}, {2160, 120, kLargeBubble},
    {2880, 2280, kLargeBubble}, {1560, 2160, kLargeBubble}, {4560, 3000, kLargeBubble},
    {6720, 1200, kSmallBubble}, {3840, -120, kSmallBubble}, {3360, 3720, kSmallBubble},
    {480, 2160, kSmallBubble},  {0, 0, kSmallBubble},
}};

}  // namespace tavik::ui
