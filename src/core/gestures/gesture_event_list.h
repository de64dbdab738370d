#pragma once

#include <array>
#include <cstddef>

#include "core/base/assert.h"
#include "core/vocabulary/gesture_event.h"

namespace mistvale {

// The few events that one analysed frame or one flush completes, in order, held in place so
// that recognising a frame allocates nothing. A frame completes at most two.
class GestureEventList {
public:
  using value_type = GestureEvent;
  using const_iterator = const GestureEvent*;
  using iterator = const GestureEvent*;
  static constexpr std::size_t kCapacity = 4;

  void push_back(const GestureEvent& event) {
    MV_ASSERT(count_ < kCapacity, "GestureEventList::push_back(): more events than a frame makes");
    events_[count_++] = event;
  }

  [[nodiscard]] std::size_t size() const { return count_; }
  [[nodiscard]] bool empty() const { return count_ == 0; }
  [[nodiscard]] const GestureEvent& operator[](std::size_t index) const {
    MV_ASSERT(index < count_, "GestureEventList::operator[](): index out of range");
    return events_[index];
  }
  [[nodiscard]] const_iterator begin() const { return events_.data(); }
  [[nodiscard]] const_iterator end() const { return events_.data() + count_; }

  friend bool operator==(const GestureEventList& a, const GestureEventList& b) {
    if (a.count_ != b.count_) return false;
    for (std::size_t i = 0; i < a.count_; ++i) {
      if (!(a.events_[i] == b.events_[i])) return false;
    }
    return true;
  }

private:
  std::array<GestureEvent, kCapacity> events_{};
  std::size_t count_ = 0;
};

}  // namespace mistvale
