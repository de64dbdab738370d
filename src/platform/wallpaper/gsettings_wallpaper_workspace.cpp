#include "platform/wallpaper/gsettings_wallpaper_workspace.h"

// The settings backend's own API: which backend GIO chose, and a second one of its kind.
#define G_SETTINGS_ENABLE_BACKEND
#include <gio/gio.h>
#include <gio/gsettingsbackend.h>

#include <cstring>
#include <set>
#include <sstream>
#include <utility>

#include "core/base/log.h"
#include "platform/wallpaper/desktop_service_call.h"

namespace mistvale {
namespace {

constexpr const char* kPictureURI = "picture-uri";
// MATE names its picture by path instead of URI.
constexpr const char* kPictureFilename = "picture-filename";
constexpr const char* kDarkPictureURI = "picture-uri-dark";
constexpr const char* kPictureOptions = "picture-options";
// The desktop value that lists, space-separated, the keys the user never set (they showed
// their schema's default when recorded).
constexpr const char* kUnsetKeys = "unset-keys";

struct GFreeString {
  void operator()(gchar* text) const { g_free(text); }
};
using GString_ = std::unique_ptr<gchar, GFreeString>;

// The local file a URI names; absent for an empty, remote or malformed URI.
std::optional<std::filesystem::path> fileOfURI(const std::string& uri) {
  if (uri.empty()) return std::nullopt;
  GString_ path(g_filename_from_uri(uri.c_str(), nullptr, nullptr));
  if (!path) return std::nullopt;
  return std::filesystem::path(path.get());
}

// The portable scaling of a picture-options value.
void describeStyle(const std::string& style, WallpaperPictureOptions& options) {
  if (style == "zoom") {
    options.imageScaling = WallpaperPictureOptions::kScaleProportionallyUpOrDown;
    options.allowClipping = true;
  } else if (style == "scaled") {
    options.imageScaling = WallpaperPictureOptions::kScaleProportionallyUpOrDown;
    options.allowClipping = false;
  } else if (style == "stretched") {
    options.imageScaling = 1;
  } else if (style == "centered") {
    options.imageScaling = 2;
  }
}

// The picture-options value for portable options: a filling picture is "zoom".
std::string styleFor(const WallpaperPictureOptions& options) {
  switch (options.imageScaling.value_or(WallpaperPictureOptions::kScaleProportionallyUpOrDown)) {
    case 1: return "stretched";
    case 2: return "centered";
    case 0: return "scaled";
    default: return options.allowClipping.value_or(true) ? "zoom" : "scaled";
  }
}

// Whether picture-options accepts `style`.
bool isKnownStyle(GSettings* settings, const std::string& style) {
  GSettingsSchema* schema = nullptr;
  g_object_get(settings, "settings-schema", &schema, nullptr);
  if (schema == nullptr) return false;
  GSettingsSchemaKey* key = g_settings_schema_get_key(schema, kPictureOptions);
  GVariant* candidate = g_variant_ref_sink(g_variant_new_string(style.c_str()));
  const bool known = g_settings_schema_key_range_check(key, candidate) != FALSE;
  g_variant_unref(candidate);
  g_settings_schema_key_unref(key);
  g_settings_schema_unref(schema);
  return known;
}

// dconf's backend, which hands each write to dconf-service over the session bus and keeps it
// in a queue of its own, answering reads from it, until the service has taken it.
bool writesThroughService(GSettingsBackend* backend) {
  return std::strcmp(G_OBJECT_TYPE_NAME(backend), "DConfSettingsBackend") == 0;
}

// The settings that read what the service stored: for a backend that writes through a service,
// a second backend of its kind, which never writes and so has no queue to answer from; else
// `settings` itself (the keyfile and memory backends write in-process before they return).
GSettings* serviceReader(GSettings* settings, const char* schemaID) {
  GSettingsBackend* backend = g_settings_backend_get_default();
  GSettings* reader = nullptr;
  if (writesThroughService(backend)) {
    auto* fresh = static_cast<GSettingsBackend*>(g_object_new(G_OBJECT_TYPE(backend), nullptr));
    reader = g_settings_new_with_backend(schemaID, fresh);
    g_object_unref(fresh);
  }
  g_object_unref(backend);
  return reader != nullptr ? reader : static_cast<GSettings*>(g_object_ref(settings));
}

}  // namespace

std::unique_ptr<GSettingsWallpaperWorkspace> GSettingsWallpaperWorkspace::create(
    const char* schemaID, std::chrono::milliseconds callTimeout) {
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (source == nullptr) return nullptr;
  GSettingsSchema* schema = g_settings_schema_source_lookup(source, schemaID, TRUE);
  if (schema == nullptr) return nullptr;
  const bool byURI = g_settings_schema_has_key(schema, kPictureURI);
  const bool usable = (byURI || g_settings_schema_has_key(schema, kPictureFilename)) &&
                      g_settings_schema_has_key(schema, kPictureOptions);
  const bool hasDark = byURI && g_settings_schema_has_key(schema, kDarkPictureURI);
  g_settings_schema_unref(schema);
  if (!usable) return nullptr;
  GSettings* settings = g_settings_new(schemaID);
  return std::unique_ptr<GSettingsWallpaperWorkspace>(new GSettingsWallpaperWorkspace(
      settings, serviceReader(settings, schemaID), schemaID, byURI, hasDark, callTimeout));
}

GSettingsWallpaperWorkspace::GSettingsWallpaperWorkspace(GSettings* settings, GSettings* reader,
                                                         std::string schemaID, bool pictureByURI,
                                                         bool hasDarkPicture,
                                                         std::chrono::milliseconds callTimeout)
    : settings_(settings),
      reader_(reader),
      schemaID_(std::move(schemaID)),
      pictureKey_(pictureByURI ? kPictureURI : kPictureFilename),
      pictureByURI_(pictureByURI),
      hasDarkPicture_(hasDarkPicture),
      callTimeout_(callTimeout) {}

std::optional<std::filesystem::path> GSettingsWallpaperWorkspace::fileOf(
    const std::string& value) const {
  if (pictureByURI_) return fileOfURI(value);
  if (value.empty() || value.front() != '/') return std::nullopt;
  return std::filesystem::path(value);
}

// Every change was waited for when it was made (or given up on): nothing is left to wait for.
GSettingsWallpaperWorkspace::~GSettingsWallpaperWorkspace() {
  g_object_unref(reader_);
  g_object_unref(settings_);
}

void GSettingsWallpaperWorkspace::beginWork(
    std::optional<std::chrono::steady_clock::time_point> deadline) {
  deadline_ = deadline;
  gaveUp_ = false;
}

std::string GSettingsWallpaperWorkspace::logPrefix() const {
  return "GSettingsWallpaperWorkspace(" + schemaID_ + "): ";
}

bool GSettingsWallpaperWorkspace::waitForService(const std::string& what) {
  const auto budget = callBudget(callTimeout_, deadline_);
  syncQueue_.post([] { g_settings_sync(); });
  if (syncQueue_.drainFor(budget)) {
    unanswered_ = false;
    return true;
  }
  logWarning(logPrefix() + what + ": " + unansweredWithin(budget) +
             "; giving up on the settings service until the next change");
  unanswered_ = true;
  gaveUp_ = true;
  return false;
}

bool GSettingsWallpaperWorkspace::readable() {
  if (gaveUp_) return false;
  return !unanswered_ || waitForService("reading the background keys after an unanswered write");
}

std::string GSettingsWallpaperWorkspace::stringValue(const char* key) const {
  GString_ value(g_settings_get_string(reader_, key));
  return value ? std::string(value.get()) : std::string();
}

std::vector<WallpaperScreenInfo> GSettingsWallpaperWorkspace::connectedScreens() {
  return {{kWholeDesktopDisplayID}};
}

std::optional<std::filesystem::path> GSettingsWallpaperWorkspace::desktopImageURL(
    std::uint32_t displayID) {
  if (displayID != kWholeDesktopDisplayID || !readable()) return std::nullopt;
  auto file = fileOf(stringValue(pictureKey_));
  // A default naming a file that is not here is no picture (see showsNoPicture()).
  std::error_code error;
  if (file && !userSet(pictureKey_) && !std::filesystem::exists(*file, error)) return std::nullopt;
  return file;
}

bool GSettingsWallpaperWorkspace::userSet(const char* key) const {
  GVariant* value = g_settings_get_user_value(reader_, key);
  if (value == nullptr) return false;
  g_variant_unref(value);
  return true;
}

bool GSettingsWallpaperWorkspace::showsNoPicture(std::uint32_t displayID) {
  if (displayID != kWholeDesktopDisplayID || !readable()) return false;
  const std::string value = stringValue(pictureKey_);
  if (value.empty()) return true;
  // The schema's own default naming no file here (MATE's "${prefix}/..." path, a picture the
  // distribution did not install): the desktop draws its fallback, and a restore resets the key.
  if (userSet(pictureKey_)) return false;
  const auto file = fileOf(value);
  std::error_code error;
  return !file || !std::filesystem::exists(*file, error);
}

WallpaperPictureOptions GSettingsWallpaperWorkspace::desktopImageOptions(std::uint32_t displayID) {
  WallpaperPictureOptions options;
  if (displayID != kWholeDesktopDisplayID || !readable()) return options;
  const std::string style = stringValue(kPictureOptions);
  describeStyle(style, options);
  options.desktopValues[kPictureOptions] = style;
  options.desktopValues[pictureKey_] = stringValue(pictureKey_);
  if (hasDarkPicture_) options.desktopValues[kDarkPictureURI] = stringValue(kDarkPictureURI);
  std::string unset;
  for (const char* key : {pictureKey_, kDarkPictureURI, kPictureOptions}) {
    if ((key != kDarkPictureURI || hasDarkPicture_) && !userSet(key)) {
      unset += (unset.empty() ? "" : " ") + std::string(key);
    }
  }
  options.desktopValues[kUnsetKeys] = unset;
  return options;
}

WallpaperResult<void> GSettingsWallpaperWorkspace::setDesktopImage(
    const std::filesystem::path& file, std::uint32_t displayID,
    const WallpaperPictureOptions& options) {
  if (displayID != kWholeDesktopDisplayID) return {};
  const std::string where = logPrefix();
  // An earlier write of this work may still land: the outcome is unknown, and nothing more is
  // written on top of it.
  if (gaveUp_) {
    return WinterWallpaperError::unconfirmed(where + "the settings service did not answer");
  }
  if (callBudget(callTimeout_, deadline_).count() <= 0) {
    logWarning(where + "no time left; giving up on the settings service");
    gaveUp_ = true;
    return WinterWallpaperError::unconfirmed(where + "no time left to write the background keys");
  }
  const auto& values = options.desktopValues;
  // The empty path sets a recorded "no picture" back: the empty URI and its recorded style.
  std::string uri;
  if (!file.empty() && !pictureByURI_) {
    // A path key takes the path itself, as GSettings data: no shell, no quoting.
    if (!file.is_absolute()) {
      return WinterWallpaperError::desktop(where + file.string() + ": not an absolute path");
    }
    uri = file.string();
  } else if (!file.empty()) {
    // The path travels as a file URI built by GIO, which escapes every character that needs it.
    GString_ built(g_filename_to_uri(file.c_str(), nullptr, nullptr));
    if (!built) {
      return WinterWallpaperError::desktop(where + file.string() + ": not a local path");
    }
    uri = built.get();
  }
  // Setting a backup back restores its own URI text when it names this very file, or the
  // recorded "no picture" value (empty, or a default naming no file here).
  const auto storedPicture = values.find(pictureKey_);
  const bool restoring =
      storedPicture != values.end() && (file.empty() || fileOf(storedPicture->second) == file);
  if (restoring) uri = storedPicture->second;
  // The keys the user had never set go back to following their default.
  std::set<std::string> unset;
  if (const auto stored = values.find(kUnsetKeys); restoring && stored != values.end()) {
    std::istringstream names(stored->second);
    for (std::string name; names >> name;)
      unset.insert(name);
  }
  std::string darkURI = uri;
  if (const auto stored = values.find(kDarkPictureURI); stored != values.end()) {
    darkURI = stored->second;
  }
  const auto storedStyle = values.find(kPictureOptions);
  std::string style = storedStyle != values.end() ? storedStyle->second : styleFor(options);
  // A stored style this desktop does not know (a backup from another desktop) is not written.
  if (!isKnownStyle(settings_, style)) style = styleFor(options);

  // The keys change together: a desktop listening to them never sees a half-made change.
  g_settings_delay(settings_);
  const auto put = [this, &unset](const char* key, const std::string& value) {
    if (!g_settings_is_writable(settings_, key)) return false;
    if (unset.contains(key)) {
      g_settings_reset(settings_, key);
      return true;
    }
    return g_settings_set_string(settings_, key, value.c_str()) != FALSE;
  };
  bool written = put(pictureKey_, uri);
  if (hasDarkPicture_) written = put(kDarkPictureURI, darkURI) && written;
  written = put(kPictureOptions, style) && written;
  if (!written) {
    g_settings_revert(settings_);
    return WinterWallpaperError::desktop(where + "the background keys are not writable");
  }
  g_settings_apply(settings_);
  // A write the service has not taken in time (stopped or hung) may still land later.
  if (!waitForService("writing the background keys")) {
    return WinterWallpaperError::unconfirmed(where + "the settings service did not answer");
  }
  // Read back as the service stored them: a write it refused or lost reads as the old value.
  if (stringValue(pictureKey_) != uri || stringValue(kPictureOptions) != style ||
      (hasDarkPicture_ && stringValue(kDarkPictureURI) != darkURI)) {
    return WinterWallpaperError::unconfirmed(
        where + "the background keys read back other values than were written");
  }
  return {};
}

}  // namespace mistvale
