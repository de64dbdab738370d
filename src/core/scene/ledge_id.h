#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace mistvale {

// The key of a ledge: the top edge of the window with a given window number, or the Dock of
// the display with a given display number. Identifiers order by kind (windows first) and then
// by number; the heightmap manager keeps its ledges in that order.
class LedgeID {
public:
  enum class Kind : std::uint8_t { window = 0, dock = 1 };

  [[nodiscard]] static constexpr LedgeID window(std::int64_t windowNumber) {
    return LedgeID(Kind::window, windowNumber);
  }
  [[nodiscard]] static constexpr LedgeID dock(std::uint32_t displayID) {
    return LedgeID(Kind::dock, static_cast<std::int64_t>(displayID));
  }

  [[nodiscard]] constexpr Kind kind() const { return kind_; }
  [[nodiscard]] constexpr bool isDock() const { return kind_ == Kind::dock; }
  // The window number of a window ledge; none for the Dock.
  [[nodiscard]] constexpr std::optional<std::int64_t> windowNumber() const {
    if (kind_ != Kind::window) return std::nullopt;
    return payload_;
  }
  // The display number of a Dock ledge; none for a window.
  [[nodiscard]] constexpr std::optional<std::uint32_t> dockDisplayID() const {
    if (kind_ != Kind::dock) return std::nullopt;
    return static_cast<std::uint32_t>(payload_);
  }

  // Hashing feeds the case index and then the payload, 64-bit for a window and 32-bit for a
  // Dock.
  [[nodiscard]] std::size_t hash() const;

  friend constexpr bool operator==(const LedgeID&, const LedgeID&) = default;
  friend constexpr std::strong_ordering operator<=>(const LedgeID&, const LedgeID&) = default;

private:
  constexpr LedgeID(Kind kind, std::int64_t payload) : kind_(kind), payload_(payload) {}

  Kind kind_;
  std::int64_t payload_;
};

}  // namespace mistvale

template <>
struct std::hash<mistvale::LedgeID> {
  std::size_t operator()(const mistvale::LedgeID& id) const noexcept { return id.hash(); }
};
