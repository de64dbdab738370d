#pragma once

#include <cstddef>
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
// the old or the new contents, never a mixture. A file that is a symbolic link (settings kept
// with the user's dotfiles) stays one: the write replaces the file it leads to, in that file's
// folder (see AtomicFileWriter). One lock guards the values and the file, since the main
// thread writes while other threads may read.
//
// The file is outside input. Only a regular file is read (a device, a FIFO or a folder at
// its place is never opened for long or read), at most kMaxFileSize bytes of it, and only
// JSON nested at most kMaxNestingDepth levels deep, since the JSON library copies and
// writes values recursively. Keys the store does not know are kept as they are.
//
// A file whose content cannot be read as such a JSON object is not silently replaced: it
// is renamed aside with the suffix ".unreadable-<UTC time>", one warning says where it
// went, and the store starts empty. A file that could not be opened or read at all (too many
// open files, no memory, an I/O error, no access) may be whole: it stays where it is, one
// error says why, and the store starts empty. In that case, and when an unreadable file
// cannot be moved aside, the store refuses every write so that the next change does not
// overwrite what the user may still want; each later write first tries to read the file
// again and goes ahead once that succeeds.
class UserDefaultsStore final : public UserDefaults {
public:
  // Room for every value of ours many times over; a larger file is not ours to read.
  static constexpr std::size_t kMaxFileSize = 4 * 1024 * 1024;
  // Our values are at most four levels deep; the rest is a margin for other versions.
  static constexpr int kMaxNestingDepth = 64;
  // The suffix before the time stamp of a file kept aside.
  static constexpr std::string_view kUnreadableSuffix = ".unreadable-";

  // Opens the store at `path`; the file and its folder are created by the first write.
  explicit UserDefaultsStore(std::filesystem::path path);

  UserDefaultsStore(const UserDefaultsStore&) = delete;
  UserDefaultsStore& operator=(const UserDefaultsStore&) = delete;

  [[nodiscard]] std::optional<nlohmann::json> value(std::string_view key) const override;
  [[nodiscard]] Result<void> setValue(std::string_view key, nlohmann::json value) override;
  // Copies the file as it stands to a new ".unreadable-<UTC time>" name beside it.
  [[nodiscard]] Result<void> keepCopyAside(std::string_view reason) override;
  [[nodiscard]] Result<void> removeValue(std::string_view key) override;

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  // Where an unreadable file was moved when the store was opened.
  [[nodiscard]] const std::optional<std::filesystem::path>& keptAsidePath() const {
    return keptAsidePath_;
  }
  // False while the file could not be read, or an unreadable one could not be moved aside.
  [[nodiscard]] bool isWritable() const;

  // Reads the text of a store file: a JSON object within the depth limit, or the reason it
  // is not one ("empty", "not JSON", "not an object", "nested deeper than … levels").
  [[nodiscard]] static Result<nlohmann::json> parseText(std::string_view text);

private:
  enum class Logging { always, onlyOnSuccess };
  void load(Logging logging);
  void keepUnreadableFileAside(std::string_view reason, Logging logging);
  void leaveUnopenedFile(std::string_view reason, Logging logging);
  void removeStaleTemporaryFiles() const;
  [[nodiscard]] Result<void> writeFile(const std::string& text) const;
  // Writes `updated` and takes it as the values; the lock is held by the caller, whose name
  // starts the message of a refusal.
  [[nodiscard]] Result<void> replaceValues(nlohmann::json updated, std::string_view caller);
  [[nodiscard]] std::filesystem::path unusedAsideName() const;

  std::filesystem::path path_;
  mutable std::mutex mutex_;
  nlohmann::json values_ = nlohmann::json::object();
  std::optional<std::filesystem::path> keptAsidePath_;
  bool writable_ = true;
};

}  // namespace mistvale
