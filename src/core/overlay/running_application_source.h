#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace mistvale {

// Which processes run this application and its sibling builds. Main thread only.
class RunningApplicationSource {
public:
  virtual ~RunningApplicationSource() = default;

  // This process's identifier.
  [[nodiscard]] virtual std::int32_t ownProcessID() const = 0;
  // The application identifier this process was installed under; absent when it has none.
  [[nodiscard]] virtual std::optional<std::string> ownApplicationID() const = 0;
  // The identifiers of every running process of the application with `applicationID`.
  [[nodiscard]] virtual std::vector<std::int32_t> processIDs(
      std::string_view applicationID) const = 0;
};

// The source of a process that knows no other build of itself: only its own identifier.
class OwnProcessOnlySource final : public RunningApplicationSource {
public:
  explicit OwnProcessOnlySource(std::int32_t ownProcessID) : ownProcessID_(ownProcessID) {}

  [[nodiscard]] std::int32_t ownProcessID() const override { return ownProcessID_; }
  [[nodiscard]] std::optional<std::string> ownApplicationID() const override {
    return std::nullopt;
  }
  [[nodiscard]] std::vector<std::int32_t> processIDs(std::string_view) const override { return {}; }

private:
  std::int32_t ownProcessID_;
};

}  // namespace mistvale
