#include "core/settings/settings_storage.h"

#include <nlohmann/json.hpp>

#include "core/base/log.h"

namespace mistvale {

SettingsStorage::SettingsStorage(UserDefaults& defaults, SaveMode mode)
    : defaults_(defaults), mode_(mode) {
  // The work on the writer uses the storage, so its destructor waits for it.
  if (mode_ == SaveMode::background) writer_.emplace("mv-settings", QueueShutdown::JoinThread);
}

SettingsStorage::~SettingsStorage() {
  flush();
}

SnowSettings SettingsStorage::load() {
  const auto stored = defaults_.value(kKey);
  if (!stored) return SnowSettings{};
  auto decoded = SnowSettings::decode(*stored);
  if (decoded) return std::move(decoded).value();
  // Reading as defaults is the rule, but the user's record must not be lost to the next
  // save: it is copied aside first, and the log says which field was wrong.
  undecodedRecord_ = decoded.error().message;
  logWarning("SettingsStorage::load(): the stored settings do not decode (" +
             decoded.error().message +
             "); starting from the defaults, and a copy of the stored file is kept aside before "
             "the next change replaces it");
  return SnowSettings{};
}

void SettingsStorage::save(const SnowSettings& settings) {
  std::unique_lock lock(mutex_);
  waiting_ = settings;
  if (mode_ == SaveMode::background) {
    lock.unlock();
    // A write under way or an earlier wake-up may find this record first; this one then
    // finds nothing waiting.
    writer_->post([this] {
      std::unique_lock writerLock(mutex_);
      writeWaiting(writerLock);
    });
    return;
  }
  writeWaiting(lock);
}

void SettingsStorage::flush() {
  std::unique_lock lock(mutex_);
  // The write under way may hold an older record: the newest is written after it.
  changed_.wait(lock, [this] { return !writing_; });
  writeWaiting(lock);
}

void SettingsStorage::setSaveStatusHandler(SaveStatusHandler handler) {
  std::lock_guard lock(mutex_);
  saveStatusHandler_ = std::move(handler);
}

void SettingsStorage::writeWaiting(std::unique_lock<std::mutex>& lock) {
  while (waiting_ && !writing_) {
    const SnowSettings settings = *waiting_;
    waiting_.reset();
    writing_ = true;
    lock.unlock();
    write(settings);
    lock.lock();
    writing_ = false;
    changed_.notify_all();
  }
}

void SettingsStorage::write(const SnowSettings& settings) {
  auto encoded = settings.encode();
  if (!encoded) return;
  // The stored object keeps the fields in their order; the JSON text is the same either way.
  nlohmann::json value = nlohmann::json::parse(encoded->dump(), nullptr, false);

  Result<void> written;
  if (undecodedRecord_) {
    const auto kept =
        defaults_.keepCopyAside("the settings did not decode (" + *undecodedRecord_ + ")");
    if (kept) {
      undecodedRecord_.reset();
    } else {
      written = makeError("the stored settings did not decode and could not be kept aside: " +
                          kept.error().message);
    }
  }
  if (!undecodedRecord_) written = defaults_.setValue(kKey, std::move(value));
  if (written) {
    writeFailureLogged_ = false;
  } else if (!writeFailureLogged_) {
    writeFailureLogged_ = true;
    logWarning("SettingsStorage::save(): settings not saved: " + written.error().message);
  }
  const bool failed = !written.has_value();
  if (failed == lastWriteFailed_) return;
  lastWriteFailed_ = failed;
  SaveStatusHandler handler;
  {
    std::lock_guard lock(mutex_);
    handler = saveStatusHandler_;
  }
  if (handler) handler(!failed);
}

}  // namespace mistvale
