#pragma once

#include <array>
#include <cstdint>

#include "core/platform.hpp"
#include "core/tagged_number.hpp"

namespace tavik {

// The saver's one window class. It holds all of the saver's state, and its methods are the
// handlers that the runtime calls on the window's event thread, one at a time.
// NOLINTNEXTLINE(readability-identifier-naming): the class and its handlers keep their designer names.
class frmTavik {
 public:
  explicit frmTavik(Platform platform);

  // Lifecycle and timer (core/).
  void Form_Load();
  void Timer1_Timer();

  // Input (input/). Buttons, keys and modifier states are passed as the platform reports them;
  // positions are window coordinates in twips.
  void Form_Click();
  void Form_KeyDown(std::int16_t key_code, std::int16_t shift);
  void Form_MouseDown(std::int16_t button, std::int16_t shift, float x, float y);
  void Form_MouseMove(std::int16_t button, std::int16_t shift, float x, float y);
  void Form_MouseUp(std::int16_t button, std::int16_t shift, float x, float y);

  // Pointer visibility (input/).
  void Mouse_Off();
  void Mouse_On();
  void FormEnd();

  // The saver state, in its declared order.
  TaggedNumber MouseX;
  float MouseY = 0.0f;
  std::int16_t MouseKnown = 0;
  TaggedNumber ScreenWidth;
  std::int32_t ScreenHeight = 0;  // 32-bit so that tall screens do not overflow
  std::array<TaggedNumber, 20> BubbleX{};
  std::array<std::int32_t, 20> BubbleTop{};
  TaggedNumber TickCount;
  TaggedNumber BubbleIndex;

 private:
  Platform platform_;
};

}  // namespace tavik
