#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

#include "core/frm_tavik.hpp"
#include "core/platform.hpp"
#include "core/saver_error.hpp"
#include "tools/standins/platform_standins.hpp"

// Fakes for the platform: they record what the saver asked of them and answer from a script.
namespace tavik::testing {

using FakeScreen = standins::FixedScreen;
using FakeWindow = standins::CountedWindow;

// Hands out the scripted values in order; running out is a platform failure.
class ScriptedRandom final : public RandomSource {
 public:
  std::vector<float> values;
  std::size_t draws = 0;
  float repeat_last_forever = -1.0f;  // when 0 <= this < 1, used once the script has run out

  float Next() override {
    if (draws < values.size()) return values[draws++];
    if (repeat_last_forever >= 0.0f) {
      ++draws;
      return repeat_last_forever;
    }
    throw SaverError("random values exhausted");
  }
};

// A sine that answers a fixed value and keeps every angle it was asked for.
class RecordingSine final : public Sine {
 public:
  std::function<double(double)> of = [](double) { return 0.0; };
  std::vector<double> angles;

  double Of(double radians) override {
    angles.push_back(radians);
    return of(radians);
  }
};

struct SpriteCall {
  enum class Edge { Top, Left } edge;
  int index;
  float twips;
  friend bool operator==(const SpriteCall&, const SpriteCall&) = default;
};

class RecordingSprites final : public SpriteSurface {
 public:
  std::vector<SpriteCall> calls;
  std::function<void(const SpriteCall&)> refuse;  // may throw, as a platform refusing a position

  void SetTop(int index, float twips) override { Record({SpriteCall::Edge::Top, index, twips}); }
  void SetLeft(int index, float twips) override { Record({SpriteCall::Edge::Left, index, twips}); }

 private:
  void Record(const SpriteCall& call) {
    if (refuse) refuse(call);
    calls.push_back(call);
  }
};

// A pointer display counter that starts where the test says and keeps every argument.
class FakePointer final : public PointerCounter {
 public:
  explicit FakePointer(std::int32_t start = 0) : count(start) {}
  std::int32_t count;
  std::vector<std::int32_t> calls;

  std::int32_t ShowCursor(std::int32_t show) override {
    calls.push_back(show);
    count += show == 0 ? -1 : 1;
    return count;
  }
};

// The saver with a fake for every platform part.
struct Rig {
  FakeScreen screen;
  ScriptedRandom random;
  RecordingSine sine;
  RecordingSprites sprites;
  FakePointer pointer;
  FakeWindow window;
  frmTavik form{Platform{screen, random, sine, sprites, pointer, window}};
};

}  // namespace tavik::testing
