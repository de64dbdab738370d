#pragma once

#include <filesystem>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/result.h"
#include "core/settings/user_defaults.h"

namespace mistvale {

// The user defaults as one JSON object in a file, read once when the store is opened and
// replaced whole on every write: the new text goes to a temporary file beside it, is
// flushed to disk and then renamed over the old file, so a reader or a crash sees either
// the old or the new contents, never a mixture. One lock guards the values and the file,
// since the main thread writes while other threads may read.
//
// A file that exists but cannot be read as a JSON object is not silently replaced: it is
// renamed aside with the suffix ".unreadable-<UTC time>", one warning says where it went,
// and the store starts empty. If it cannot be moved aside, the store refuses every write
// so that the next change does not overwrite what the user may still want to recover.
class UserDefaultsStore final : public UserDefaults {
public:
  // Opens the store at `path`; the file and its folder are created by the first write.
  explicit UserDefaultsStore(std::filesystem::path path);

  UserDefaultsStore(const UserDefaultsStore&) = delete;
  UserDefaultsStore& operator=(const UserDefaultsStore&) = delete;

  [[nodiscard]] std::optional<nlohmann::json> value(std::string_view key) const override;
  [[nodiscard]] Result<void> setValue(std::string_view key, nlohmann::json value) override;
  [[nodiscard]] Result<void> removeValue(std::string_view key) override;

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  // Where an unreadable file was moved when the store was opened.
  [[nodiscard]] const std::optional<std::filesystem::path>& keptAsidePath() const {
    return keptAsidePath_;
  }
  // False when an unreadable file could not be moved aside.
  [[nodiscard]] bool isWritable() const { return writable_; }

  // The suffix before the time stamp of a file kept aside.
  static constexpr std::string_view kUnreadableSuffix = ".unreadable-";

private:
  void load();
  void keepUnreadableFileAside(std::string_view reason);
  void removeStaleTemporaryFiles() const;
  [[nodiscard]] Result<void> writeFile(const std::string& text) const;
  // Writes `updated` and takes it as the values; the lock is held by the caller.
  [[nodiscard]] Result<void> replaceValues(nlohmann::json updated);

  std::filesystem::path path_;
  mutable std::mutex mutex_;
  nlohmann::json values_ = nlohmann::json::object();
  std::optional<std::filesystem::path> keptAsidePath_;
  bool writable_ = true;
};

}  // namespace mistvale
