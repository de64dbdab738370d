#pragma once

#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <variant>

#include "core/base/assert.h"
#include "core/vocabulary/winter_wallpaper_preset.h"

namespace mistvale {

// Why preparing or setting a wallpaper failed. Painting and PNG encoding have their own two
// cases; a failure of the file system comes with the operation and path it hit, and one of the
// desktop (a refused setting, a desktop window hiding the picture, the wallpaper backups that
// could not be stored) with its message. `originalNotKept` says that a display was left as it
// was because what it showed could not be recorded first. `unconfirmed` says that the desktop
// did not confirm a change (a call left unanswered in time, or values read back that differ):
// whether it took effect is unknown, so whatever depends on it is kept.
// Two errors are equal when their case and payload are equal; the system's reason that comes
// with a write failure (`detail`) is for the log and takes no part.
struct WinterWallpaperError {
  enum class Kind { renderFailed, writeFailed, fileSystem, desktop, originalNotKept, unconfirmed };

  // The two fixed texts of `writeFailed`. They are never shown to the user.
  static constexpr std::string_view kUnableToCreateDestination =
      "Unable to create PNG destination.";
  static constexpr std::string_view kFailedToFinalize = "Failed to finalize PNG image.";

  [[nodiscard]] static WinterWallpaperError renderFailed(WinterWallpaperPreset preset) {
    return {Kind::renderFailed, preset, {}, {}, {}};
  }
  [[nodiscard]] static WinterWallpaperError writeFailed(std::string_view message) {
    return {Kind::writeFailed, {}, std::string(message), {}, {}};
  }
  // `detail` names the file and the system's reason (strerror), for the log.
  [[nodiscard]] static WinterWallpaperError writeFailed(std::string_view message,
                                                        std::string detail) {
    return {Kind::writeFailed, {}, std::string(message), {}, std::move(detail)};
  }
  // `what` names the operation and the path, for the log of whoever reports the failure.
  [[nodiscard]] static WinterWallpaperError fileSystem(std::error_code code, std::string what) {
    return {Kind::fileSystem, {}, std::move(what), code, {}};
  }
  // `message` says where and why, for the log of whoever reports the failure.
  [[nodiscard]] static WinterWallpaperError desktop(std::string message) {
    return {Kind::desktop, {}, std::move(message), {}, {}};
  }
  // `message` names the displays left alone and why, for the log.
  [[nodiscard]] static WinterWallpaperError originalNotKept(std::string message) {
    return {Kind::originalNotKept, {}, std::move(message), {}, {}};
  }
  // `message` names the call and why it is unconfirmed, for the log.
  [[nodiscard]] static WinterWallpaperError unconfirmed(std::string message) {
    return {Kind::unconfirmed, {}, std::move(message), {}, {}};
  }

  // One line for a log: the case and its payload.
  [[nodiscard]] std::string description() const;

  friend bool operator==(const WinterWallpaperError& a, const WinterWallpaperError& b) {
    if (a.kind != b.kind) return false;
    switch (a.kind) {
      case Kind::renderFailed: return a.preset == b.preset;
      case Kind::writeFailed:
      case Kind::desktop:
      case Kind::originalNotKept:
      case Kind::unconfirmed: return a.message == b.message;
      case Kind::fileSystem: return a.code == b.code && a.message == b.message;
    }
    return false;
  }

  Kind kind = Kind::renderFailed;
  WinterWallpaperPreset preset = WinterWallpaperPreset::midnightPine;
  std::string message;
  std::error_code code;
  std::string detail;
};

// A value or the wallpaper error that prevented it, with std::expected's member names.
template <typename T>
class [[nodiscard]] WallpaperResult {
public:
  WallpaperResult(T value) : storage_(std::in_place_index<0>, std::move(value)) {}
  WallpaperResult(WinterWallpaperError error)
      : storage_(std::in_place_index<1>, std::move(error)) {}

  bool has_value() const { return storage_.index() == 0; }
  explicit operator bool() const { return has_value(); }
  const T& value() const& {
    MV_ASSERT(has_value(), "WallpaperResult::value(): no value");
    return std::get<0>(storage_);
  }
  const WinterWallpaperError& error() const {
    MV_ASSERT(!has_value(), "WallpaperResult::error(): holds a value");
    return std::get<1>(storage_);
  }

private:
  std::variant<T, WinterWallpaperError> storage_;
};

template <>
class [[nodiscard]] WallpaperResult<void> {
public:
  WallpaperResult() = default;
  WallpaperResult(WinterWallpaperError error) : error_(std::move(error)), failed_(true) {}

  bool has_value() const { return !failed_; }
  explicit operator bool() const { return has_value(); }
  const WinterWallpaperError& error() const {
    MV_ASSERT(failed_, "WallpaperResult::error(): holds a value");
    return error_;
  }

private:
  WinterWallpaperError error_;
  bool failed_ = false;
};

}  // namespace mistvale
