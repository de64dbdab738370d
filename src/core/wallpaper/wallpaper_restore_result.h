#pragma once

namespace mistvale {

// What a restore of the user's own pictures found and did. Equal when every field is equal.
struct WallpaperRestoreResult {
  // The backups held at least one entry when the restore began.
  bool hadBackup = false;
  // Displays that got their own picture back.
  int restoredScreenCount = 0;
  // Connected displays that did not: the file is gone (for now or for good), not an absolute
  // path, one of the system's own, or the desktop refused it.
  int missingFileCount = 0;
  // Backups of displays not connected now; they stay stored.
  int disconnectedScreenCount = 0;
  // Of the missing ones, backups given up for good: the picture is gone from a folder that is
  // still there (deleted or moved by the user), so no later restore could bring it back.
  int givenUpCount = 0;
  // Connected displays whose restore the desktop did not confirm (no answer in time, values
  // read back that differ), or that were not tried after such a one; they keep their backups.
  int unconfirmedCount = 0;
  // Displays that showed a picture the user chose after the winter one: left as they were,
  // their backups let go.
  int userChosenCount = 0;

  friend bool operator==(const WallpaperRestoreResult&, const WallpaperRestoreResult&) = default;
};

}  // namespace mistvale
