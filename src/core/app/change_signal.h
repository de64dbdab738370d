#pragma once

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

namespace mistvale {

// A list of observers told that an object is about to change. Main thread only; observers
// must not connect or disconnect while being notified.
class ChangeSignal {
public:
  using Observer = std::function<void()>;
  using Token = std::size_t;

  // Returns a token for disconnect().
  Token connect(Observer observer) {
    observers_.emplace_back(nextToken_, std::move(observer));
    return nextToken_++;
  }
  void disconnect(Token token) {
    std::erase_if(observers_, [token](const auto& entry) { return entry.first == token; });
  }
  void notify() const {
    for (const auto& entry : observers_)
      entry.second();
  }

private:
  std::vector<std::pair<Token, Observer>> observers_;
  Token nextToken_ = 1;
};

}  // namespace mistvale
