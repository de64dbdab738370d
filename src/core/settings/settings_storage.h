#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/base/serial_queue.h"
#include "core/settings/snow_settings.h"
#include "core/settings/user_defaults.h"

namespace mistvale {

// How SettingsStorage::save() reaches the disk.
enum class SaveMode {
  // Written before save() returns, on the caller's thread.
  immediate,
  // Handed to the storage's own writer thread; save() returns at once.
  background,
};

// Loads and saves the settings record under its one key in the user defaults.
//
// A slider writes one record per step, and a write replaces and flushes the whole file, so
// in background mode the main thread only leaves the newest record for a writer thread of
// the storage's own. The writer always writes the newest record it finds, so a burst of
// saves becomes a few writes and the last record is always the one that ends on disk; only
// one write runs at a time. flush() (at shutdown) and the destructor write what is still
// waiting before they return. save() and flush() are called from one thread (the main
// thread); the writer thread calls the user defaults, which are safe on any thread.
class SettingsStorage {
public:
  static constexpr std::string_view kKey = "com.mistvale.preferences.v1";

  // `defaults` must outlive the storage.
  explicit SettingsStorage(UserDefaults& defaults, SaveMode mode = SaveMode::immediate);
  // Writes what is still waiting, then ends the writer thread.
  ~SettingsStorage();

  SettingsStorage(const SettingsStorage&) = delete;
  SettingsStorage& operator=(const SettingsStorage&) = delete;

  // The stored record; the default record when nothing is stored or the stored value does
  // not decode (an unknown theme or language, a wrong type). A stored value that does not
  // decode is logged with the reason and stays in place; before the next save replaces it,
  // a copy of the stored file is kept aside, and while that copy cannot be made nothing is
  // saved.
  [[nodiscard]] SnowSettings load();
  // Saves the record (see SaveMode). A record that cannot be encoded is dropped silently; a
  // write that fails is logged once until a later write succeeds again.
  void save(const SnowSettings& settings);
  // Returns once the newest record saved so far is written (or its write failed).
  void flush();

  // Told whenever the writes change from succeeding to failing (false) or back (true), on the
  // thread that wrote (in background mode mostly the writer thread, sometimes flush()'s
  // caller). It must not wait for the thread that calls save() or flush(); posting is the way.
  using SaveStatusHandler = std::function<void(bool saved)>;
  void setSaveStatusHandler(SaveStatusHandler handler);

private:
  // Writes the waiting records, newest first, until none waits; `lock` holds mutex_.
  void writeWaiting(std::unique_lock<std::mutex>& lock);
  void write(const SnowSettings& settings);

  UserDefaults& defaults_;
  const SaveMode mode_;

  // Written only by the thread that writes (the writer thread, or the caller of save() and
  // flush() while no other write runs).
  bool writeFailureLogged_ = false;
  bool lastWriteFailed_ = false;
  std::optional<std::string> undecodedRecord_;

  // Guarded by mutex_.
  std::mutex mutex_;
  std::condition_variable changed_;
  std::optional<SnowSettings> waiting_;
  bool writing_ = false;
  SaveStatusHandler saveStatusHandler_;

  // In background mode; last, so that it goes first and the work still on it finds the rest.
  std::optional<SerialQueue> writer_;
};

}  // namespace mistvale
