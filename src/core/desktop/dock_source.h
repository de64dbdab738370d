#pragma once

#include <cstdint>
#include <optional>

namespace mistvale {

// What the platform knows of the Dock (or the desktop panel that stands in for it). Used on
// the main thread only.
class DockSource {
public:
  virtual ~DockSource() = default;

  // The process identifier of the running Dock; absent when there is none.
  [[nodiscard]] virtual std::optional<std::int32_t> dockProcessID() const = 0;
};

// The Dock source of a desktop without a Dock: no process.
class NullDockSource final : public DockSource {
public:
  [[nodiscard]] std::optional<std::int32_t> dockProcessID() const override { return std::nullopt; }
};

}  // namespace mistvale
