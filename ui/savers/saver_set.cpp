/*
 * Runs one saver per view as a group that shares one tick schedule and ends as a whole. Follow
 * builds the group, the first saver shown starts the schedule, and Frame or TimerFired then ticks
 * and paints through each view's stage. Inputs find their runtime by its stage and are dropped
 * once a saver has unloaded or the pointer was given back. Pointer counts are either kept per
 * saver and merged into one visible-or-hidden report, or taken as shares of one common counter.
 */
#include "ui/savers/saver_set.hpp"

#include <algorithm>

namespace tavik::ui {

namespace {

// One saver's share of a counter that several savers move (Win32's one ShowCursor counter of
// the thread): what this saver moved it by, so that a saver made again gives back just that and
// the counter stays where the savers of one layout leave it.
class SharedPointer final : public PointerCounter {
 public:
  explicit SharedPointer(PointerCounter& shared) : shared_(shared) {}

  std::int32_t ShowCursor(std::int32_t show) override {
    const std::int32_t count = shared_.ShowCursor(show);
    // Counted after the shared call, so one that throws leaves the share as it was. Two hides make
    // it -2, which GiveBack undoes with two shows.
    moved_ += show != 0 ? 1 : -1;
    return count;
  }

  void GiveBack() noexcept {
    try {
      for (; moved_ < 0; ++moved_) shared_.ShowCursor(1);
      for (; moved_ > 0; --moved_) shared_.ShowCursor(0);
    } catch (...) {
      // Nothing more can be done for the pointer.
    }
  }

 private:
  PointerCounter& shared_;
  long long moved_ = 0;
};

}  // namespace

struct SaverSet::Saver {
  Saver(const SaverView& of, PointerCounter* shared, CountingPointer::VisibilityChanged changed)
      : view(of),
        own(shared == nullptr ? std::make_unique<CountingPointer>(0, std::move(changed)) : nullptr),
        share(shared != nullptr ? std::make_unique<SharedPointer>(*shared) : nullptr),
        runtime(of.area.Width(), of.area.Height(), Counter()) {}

  PointerCounter& Counter() {
    if (own != nullptr) return *own;
    return *share;
  }

  SaverView view;
  std::unique_ptr<CountingPointer> own;
  std::unique_ptr<SharedPointer> share;
  // Declared after both counters because its construction calls Counter() and it keeps the
  // reference; it is also destroyed before them.
  Runtime runtime;
  bool shown = false;
  bool paused = false;
  bool pending = false;  // a tick of the schedule that it has not had yet
};

SaverSet::SaverSet(VisibilityChanged changed) : changed_(std::move(changed)) {}

SaverSet::SaverSet(PointerCounter& shared) : shared_(&shared) {}

SaverSet::~SaverSet() = default;

void SaverSet::Follow(const std::vector<SaverView>& views, const PointerState& pointer, Time now) {
  if (Ended() || given_back_) return;
  // Kept savers are moved back out of this list and leave null slots, so two identical views
  // cannot claim the same saver.
  std::vector<std::unique_ptr<Saver>> running = std::move(savers_);
  savers_.clear();
  std::vector<Saver*> made;
  for (const SaverView& view : views) {
    const auto same = std::find_if(running.begin(), running.end(), [&](const auto& saver) {
      return saver != nullptr && saver->view.key == view.key && saver->view.area == view.area;
    });
    // The running saver goes on, but takes the new view, whose stage or name may differ.
    if (same != running.end()) {
      (*same)->view = view;
      savers_.push_back(std::move(*same));
    } else {
      // The raw pointer stays good while savers_ grows, since the vector holds owners and the
      // Saver itself does not move.
      made.push_back(savers_.emplace_back(std::make_unique<Saver>(
          view, shared_, [this](bool) { VisibilityMayHaveChanged(); })).get());
    }
  }
  // The savers of the views gone, or changed, give their share of the pointer back before the
  // new ones take theirs.
  for (auto& gone : running) {
    if (gone != nullptr && gone->share != nullptr) gone->share->GiveBack();
  }
  running.clear();
  VisibilityMayHaveChanged();
  // Loading waits until savers_ is complete, so a pointer change during Load is judged over the
  // whole new set.
  for (Saver* saver : made) {
    saver->runtime.Load();
    if (shown_) ShowSaver(*saver, pointer, now);
  }
}

void SaverSet::Show(const PointerState& pointer, Time now) {
  if (Ended() || given_back_ || shown_) return;
  shown_ = true;
  for (auto& saver : savers_) {
    if (!saver->shown) ShowSaver(*saver, pointer, now);
    if (Ended()) return;
  }
}

// Turns a plane position into the view's own: with the left edge at 1920, x 2000 becomes 80. For a
// view the pointer is not on, the result lies outside it and may be negative.
void SaverSet::ShowSaver(Saver& saver, const PointerState& pointer, Time now) {
  PointerState at = pointer;
  at.x -= saver.view.area.left;
  at.y -= saver.view.area.top;
  Shown(*saver.view.stage, at, now);
}

void SaverSet::Shown(Stage& stage, const PointerState& pointer, Time now) {
  Saver* saver = Of(stage);
  if (saver == nullptr || saver->shown || Ended() || given_back_) return;
  saver->shown = true;
  // The first one shown starts the one schedule; the others join it as they come.
  if (!schedule_.Started()) schedule_.Start(now);
  saver->runtime.Shown(pointer, now);
  // A paused saver still counts as shown; just its first paint waits.
  if (saver->paused || paused_) return;
  if (Canvas* canvas = stage.Ready()) {
    saver->runtime.Paint(*canvas);
    stage.Painted();
  }
}

void SaverSet::Tick(Saver& saver, Canvas& canvas) {
  // Cleared first, so a tick that throws is not delivered again.
  saver.pending = false;
  saver.runtime.TimerFired(canvas);
}

SaverSet::Time SaverSet::Frame(Time now) {
  if (Ended() || given_back_ || paused_ || !schedule_.Started()) return Time::max();
  // The slot is marked on the savers first, so one without a canvas keeps its tick for a later
  // call, and several missed slots merge into one flag. With a tick due at 100 ms and a call at
  // 160 ms, Delivered moves the next four periods on, to 162.5 ms.
  if (schedule_.Due(now)) {
    for (auto& saver : savers_) {
      if (saver->shown && !saver->paused) saver->pending = true;
    }
    schedule_.Delivered(now);
  }
  bool ticking = false;
  for (auto& saver : savers_) {
    if (!saver->shown || saver->paused) continue;
    Stage& stage = *saver->view.stage;
    // A stage that takes no paint now wakes the backend itself once it can (a buffer released).
    Canvas* canvas = stage.Ready();
    if (canvas == nullptr) continue;
    ticking = true;
    if (saver->pending) {
      Tick(*saver, *canvas);
    } else {
      saver->runtime.Paint(*canvas);
    }
    stage.Painted();
    if (Ended()) return Time::max();
  }
  return ticking ? schedule_.UntilDue(now) : Time::max();
}

// The caller's timer is the clock here: neither the schedule nor the pending flags decide whether
// a saver ticks.
void SaverSet::TimerFired() {
  if (Ended() || given_back_ || paused_) return;
  for (auto& saver : savers_) {
    if (!saver->shown || saver->paused) continue;
    Stage& stage = *saver->view.stage;
    if (Canvas* canvas = stage.Ready()) {
      Tick(*saver, *canvas);
      stage.Painted();
    }
    if (Ended()) return;
  }
}

void SaverSet::Pause(bool paused) {
  if (paused == paused_) return;
  paused_ = paused;
  if (paused) return;
  // Resuming owes each shown saver one tick on the next Frame, even before the schedule is due;
  // those paused on their own stay out.
  for (auto& saver : savers_) saver->pending = saver->shown && !saver->paused;
}

void SaverSet::Pause(Stage& stage, bool paused) {
  Saver* saver = Of(stage);
  if (saver == nullptr || saver->paused == paused) return;
  saver->paused = paused;
  saver->pending = !paused && saver->shown;
}

Stage* SaverSet::Under(PointerState& at) {
  if (savers_.empty()) return nullptr;
  // A position over none of the views goes to the first one in Follow's order, and `at` then lies
  // outside it.
  Saver* chosen = savers_.front().get();
  for (auto& saver : savers_) {
    if (Holds(saver->view.area, at.x, at.y)) {
      chosen = saver.get();
      break;
    }
  }
  at.x -= chosen->view.area.left;
  at.y -= chosen->view.area.top;
  return chosen->view.stage;
}

Stage* SaverSet::Find(std::uintptr_t key) const {
  for (const auto& saver : savers_) {
    if (saver->view.key == key) return saver->view.stage;
  }
  return nullptr;
}

SaverSet::Saver* SaverSet::Of(const Stage& stage) const {
  for (const auto& saver : savers_) {
    if (saver->view.stage == &stage) return saver.get();
  }
  return nullptr;
}

Runtime* SaverSet::Live(Stage& stage) {
  if (Ended() || given_back_) return nullptr;
  Saver* saver = Of(stage);
  return saver != nullptr ? &saver->runtime : nullptr;
}

void SaverSet::Exposed(Stage& stage, const Rect& area) {
  if (Runtime* runtime = Live(stage)) runtime->Exposed(area);
}

void SaverSet::KeyDown(Stage& stage, std::int16_t key_code, std::int16_t shift) {
  if (Runtime* runtime = Live(stage)) runtime->KeyDown(key_code, shift);
}

void SaverSet::ButtonDown(Stage& stage, std::int16_t button, std::int16_t shift, int x_px,
                          int y_px) {
  if (Runtime* runtime = Live(stage)) runtime->ButtonDown(button, shift, x_px, y_px);
}

void SaverSet::ButtonUp(Stage& stage, std::int16_t button, std::int16_t shift, int x_px,
                        int y_px) {
  if (Runtime* runtime = Live(stage)) runtime->ButtonUp(button, shift, x_px, y_px);
}

void SaverSet::PointerMoved(Stage& stage, const PointerState& pointer) {
  if (Runtime* runtime = Live(stage)) runtime->PointerMoved(pointer);
}

// Read afresh from the runtimes, so the answer depends on the unloaded saver staying in savers_;
// Follow therefore changes nothing after an ending. An empty set has not ended.
bool SaverSet::Ended() const {
  return std::any_of(savers_.begin(), savers_.end(),
                     [](const auto& saver) { return saver->runtime.Unloaded(); });
}

void SaverSet::GiveBack() noexcept {
  if (given_back_) return;
  given_back_ = true;
  if (shared_ != nullptr) {
    // One counter: the FormEnd that ran has shown the pointer; else it is shown once here.
    if (!Ended() && !savers_.empty()) savers_.front()->runtime.RestorePointer();
    return;
  }
  for (auto& saver : savers_) {
    if (!saver->runtime.Unloaded()) saver->runtime.RestorePointer();
  }
}

bool SaverSet::PointerVisible(const Stage& stage) const {
  const Saver* saver = Of(stage);
  if (saver == nullptr) return false;  // its saver, about to come, hides it
  // A shared counter has no count per saver to ask, so the answer is then true.
  return saver->own == nullptr || saver->own->Visible();
}

void SaverSet::VisibilityMayHaveChanged() {
  if (!changed_) return;
  // One hidden counter hides the pointer for the group, and an empty set counts as visible. `own`
  // is set here, since a set with a shared counter has no callback and returned above.
  const bool visible = std::all_of(savers_.begin(), savers_.end(),
                                   [](const auto& saver) { return saver->own->Visible(); });
  if (visible == visible_) return;
  visible_ = visible;
  changed_(visible);
}

// The runtimes are borrowed: a pointer lasts until Follow drops that saver or the set is
// destroyed.
std::vector<std::pair<std::string, const Runtime*>> SaverSet::Savers() const {
  std::vector<std::pair<std::string, const Runtime*>> savers;
  for (const auto& saver : savers_) savers.emplace_back(saver->view.name, &saver->runtime);
  return savers;
}

std::size_t SaverSet::Size() const { return savers_.size(); }

}  // namespace tavik::ui
