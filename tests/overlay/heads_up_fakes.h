#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/clock.h"
#include "core/overlay/heads_up_display.h"
#include "core/overlay/heads_up_timer.h"

namespace mistvale::testing {

// A timer the test fires by hand after moving its clock to the due time.
class FakeOneShotTimer final : public OneShotTimer {
public:
  explicit FakeOneShotTimer(ManualClock& clock) : clock_(clock) {}

  void start(double delaySeconds, std::function<void()> work) override {
    delay = delaySeconds;
    dueAt = clock_.now() + delaySeconds;
    work_ = std::move(work);
    ++starts;
  }
  void cancel() override {
    work_ = nullptr;
    dueAt.reset();
  }
  [[nodiscard]] bool isPending() const override { return static_cast<bool>(work_); }

  // Moves the clock to the due time and runs the pending work; false when none is pending.
  bool fire() {
    if (!work_) return false;
    clock_.set(*dueAt);
    auto work = std::move(work_);
    work_ = nullptr;
    dueAt.reset();
    work();
    return true;
  }

  double delay = 0;
  std::optional<double> dueAt;
  int starts = 0;

private:
  ManualClock& clock_;
  std::function<void()> work_;
};

// Heads-up panels that keep what they are told to show.
class FakeHeadsUpDisplay final : public HeadsUpDisplay {
public:
  void setBadge(std::optional<std::string_view> text) override { badge = copy(text); }
  [[nodiscard]] bool isBadgeShown() const override { return badge.has_value(); }
  void setPill(std::optional<std::string_view> text) override { pill = copy(text); }
  [[nodiscard]] bool isPillShown() const override { return pill.has_value(); }
  void setCard(std::optional<HeadsUpCard> shown) override { card = std::move(shown); }
  [[nodiscard]] bool isCardShown() const override { return card.has_value(); }

  // The card's opacity now, 0 while none shows.
  [[nodiscard]] double cardOpacity() const { return card ? card->opacity() : 0.0; }

  std::optional<std::string> badge;
  std::optional<std::string> pill;
  std::optional<HeadsUpCard> card;

private:
  static std::optional<std::string> copy(std::optional<std::string_view> text) {
    return text ? std::optional<std::string>(*text) : std::nullopt;
  }
};

}  // namespace mistvale::testing
