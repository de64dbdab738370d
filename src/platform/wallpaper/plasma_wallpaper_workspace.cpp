#include "platform/wallpaper/plasma_wallpaper_workspace.h"

#include <QDBusMessage>
#include <QUrl>
#include <algorithm>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

#include "core/base/log.h"
#include "platform/wallpaper/desktop_service_call.h"

namespace mistvale {
namespace {

const QString kService = QStringLiteral("org.kde.plasmashell");
const QString kPath = QStringLiteral("/PlasmaShell");
const QString kInterface = QStringLiteral("org.kde.PlasmaShell");

// Plasma's fill modes (Qt's Image.fillMode values).
constexpr int kFillStretch = 0;
constexpr int kFillFit = 1;
constexpr int kFillCrop = 2;
constexpr int kFillPad = 6;

// The settings file of the desktop shell's containments (plasma-<shell package>-appletsrc).
constexpr const char* kShellSettingsFile = "plasma-org.kde.plasma.desktop-appletsrc";

std::optional<std::filesystem::path> fileOfImage(const std::string& image) {
  if (image.empty()) return std::nullopt;
  if (image.front() == '/') return std::filesystem::path(image);
  const QUrl url(QString::fromStdString(image));
  if (!url.isLocalFile()) return std::nullopt;
  return std::filesystem::path(url.toLocalFile().toStdString());
}

int fillModeFor(const WallpaperPictureOptions& options) {
  switch (options.imageScaling.value_or(WallpaperPictureOptions::kScaleProportionallyUpOrDown)) {
    case 1: return kFillStretch;
    case 2: return kFillPad;
    case 0: return kFillFit;
    default: return options.allowClipping.value_or(true) ? kFillCrop : kFillFit;
  }
}

// The first containment with a picture of the image plugin.
std::optional<nlohmann::json> firstPicture(const std::string& desktopsJson) {
  const auto desktops = nlohmann::json::parse(desktopsJson, nullptr, false);
  if (!desktops.is_array()) return std::nullopt;
  for (const auto& desktop : desktops) {
    if (desktop.is_object() && desktop.value("image", nlohmann::json()).is_string() &&
        !desktop["image"].get<std::string>().empty()) {
      return desktop;
    }
  }
  return std::nullopt;
}

// Whether the shell's answer lists desktops of which none names a picture: each shows its
// plugin's default (Plasma's own picture while the Image key is absent) or another plugin's
// background.
bool showsOnlyDefaults(const std::string& desktopsJson) {
  const auto desktops = nlohmann::json::parse(desktopsJson, nullptr, false);
  return desktops.is_array() && !desktops.empty() &&
         std::all_of(desktops.begin(), desktops.end(),
                     [](const nlohmann::json& desktop) { return desktop.is_object(); }) &&
         !firstPicture(desktopsJson);
}

}  // namespace

PlasmaWallpaperWorkspace::PlasmaWallpaperWorkspace(QDBusConnection bus,
                                                   std::chrono::milliseconds callTimeout)
    : bus_(std::move(bus)), callTimeout_(callTimeout) {}

std::string PlasmaWallpaperWorkspace::readScript() {
  return "var result = [];\n"
         "var ds = desktops();\n"
         "for (var i = 0; i < ds.length; i++) {\n"
         "  var d = ds[i];\n"
         "  d.currentConfigGroup = [\"Wallpaper\", \"org.kde.image\", \"General\"];\n"
         // An absent key reads as empty: only the group's keys tell it from an empty one, and
         // only a key that is there goes into the list.
         "  var keys = d.configKeys;\n"
         "  var value = function(key) {\n"
         "    return keys.indexOf(key) >= 0 ? d.readConfig(key) : undefined;\n"
         "  };\n"
         "  result.push({screen: d.screen, plugin: d.wallpaperPlugin,\n"
         "               image: value(\"Image\"), fillMode: value(\"FillMode\")});\n"
         "}\n"
         "print(JSON.stringify(result));\n";
}

std::string PlasmaWallpaperWorkspace::setScript(const std::string& dataJson) {
  return "var data = " + dataJson +
         ";\n"
         "var ds = desktops();\n"
         "for (var i = 0; i < ds.length; i++) {\n"
         "  var d = ds[i];\n"
         "  var image = data.image;\n"
         "  var fillMode = data.fillMode;\n"
         "  var plugin = \"org.kde.image\";\n"
         "  var restore = data.restore || [];\n"
         "  var unset = [];\n"
         "  for (var j = 0; j < restore.length; j++) {\n"
         "    if (restore[j].screen === d.screen) {\n"
         "      image = restore[j].image || \"\";\n"
         "      fillMode = restore[j].fillMode;\n"
         "      if (restore[j].image === undefined) unset.push(\"Image\");\n"
         "      if (fillMode === undefined) unset.push(\"FillMode\");\n"
         "      if (restore[j].plugin) plugin = restore[j].plugin;\n"
         "    }\n"
         "  }\n"
         "  d.wallpaperPlugin = plugin;\n"
         "  d.currentConfigGroup = [\"Wallpaper\", \"org.kde.image\", \"General\"];\n"
         "  d.writeConfig(\"Image\", image);\n"
         "  if (fillMode !== undefined && fillMode !== \"\") d.writeConfig(\"FillMode\", "
         "fillMode);\n"
         // The empty key shows the default at once; the keys that were never set are then taken
         // out of the shell's own settings (a settings file of that name is the shell's own
         // one, which it writes once the script ends).
         "  if (unset.length > 0 && data.settingsFile && typeof ConfigFile === \"function\") {\n"
         "    var group = ConfigFile(data.settingsFile, \"Containments\");\n"
         "    var names = [String(d.id), \"Wallpaper\", \"org.kde.image\", \"General\"];\n"
         "    for (var k = 0; k < names.length; k++) group = ConfigFile(group, names[k]);\n"
         "    for (var u = 0; u < unset.length; u++) group.deleteEntry(unset[u]);\n"
         "  }\n"
         "}\n";
}

std::optional<std::string> PlasmaWallpaperWorkspace::evaluate(const std::string& script,
                                                              std::string& error) const {
  if (gaveUp_) {
    error = "not asked: the shell left an earlier call of this change unanswered";
    return std::nullopt;
  }
  const auto budget = callBudget(callTimeout_, deadline_);
  if (budget.count() <= 0) {
    gaveUp_ = true;
    error = "no time left";
    return std::nullopt;
  }
  QDBusMessage call =
      QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("evaluateScript"));
  call << QString::fromStdString(script);
  const QDBusMessage reply = bus_.call(call, QDBus::Block, static_cast<int>(budget.count()));
  if (reply.type() != QDBusMessage::ReplyMessage) {
    // Unanswered, the script may still run: nothing more is asked until the next change.
    if (isUnanswered(reply)) gaveUp_ = true;
    error = replyFailure(reply, budget);
    return std::nullopt;
  }
  if (reply.arguments().isEmpty()) return std::string();
  return reply.arguments().first().toString().toStdString();
}

void PlasmaWallpaperWorkspace::beginWork(
    std::optional<std::chrono::steady_clock::time_point> deadline) {
  deadline_ = deadline;
  gaveUp_ = false;
}

RecordedDesktopValues PlasmaWallpaperWorkspace::updateRecordedValues(
    const std::map<std::string, std::string>& recorded,
    const std::map<std::string, std::string>& shown, bool shownIsOurs,
    const std::function<bool(const std::filesystem::path&)>& isOurs) const {
  const auto shownDesktops = shown.find("desktops");
  const auto shownList = shownDesktops == shown.end()
                             ? nlohmann::json(nlohmann::json::value_t::discarded)
                             : nlohmann::json::parse(shownDesktops->second, nullptr, false);
  if (!shownList.is_array()) {
    return WallpaperWorkspaceProtocol::updateRecordedValues(recorded, shown, shownIsOurs, isOurs);
  }
  const auto recordedDesktops = recorded.find("desktops");
  auto recordedList = recordedDesktops == recorded.end()
                          ? nlohmann::json::array()
                          : nlohmann::json::parse(recordedDesktops->second, nullptr, false);
  if (!recordedList.is_array()) recordedList = nlohmann::json::array();
  RecordedDesktopValues updated{shown, false};
  // A containment showing ours takes its recorded picture back (the first unused record of its
  // screen; none: it gets the display's picture on restore); any other is taken as shown.
  std::vector<bool> used(recordedList.size(), false);
  nlohmann::json list = nlohmann::json::array();
  for (const auto& desktop : shownList) {
    if (!desktop.is_object()) {
      list.push_back(desktop);
      continue;
    }
    const auto image = desktop.value("image", nlohmann::json());
    const auto file = image.is_string() ? fileOfImage(image.get<std::string>()) : std::nullopt;
    if (!file || !isOurs(*file)) {
      list.push_back(desktop);
      continue;
    }
    updated.showsOurs = true;
    for (std::size_t index = 0; index < recordedList.size(); ++index) {
      if (!used[index] && recordedList[index].is_object() &&
          recordedList[index].value("screen", nlohmann::json()) ==
              desktop.value("screen", nlohmann::json())) {
        used[index] = true;
        list.push_back(recordedList[index]);
        break;
      }
    }
  }
  updated.desktopValues["desktops"] = list == recordedList && recordedDesktops != recorded.end()
                                          ? recordedDesktops->second
                                          : list.dump();
  return updated;
}

std::optional<std::string> PlasmaWallpaperWorkspace::readDesktops() const {
  std::string error;
  auto desktops = evaluate(readScript(), error);
  if (!desktops) {
    logWarning("PlasmaWallpaperWorkspace: reading the desktops' pictures failed: " + error);
  }
  return desktops;
}

std::vector<WallpaperScreenInfo> PlasmaWallpaperWorkspace::connectedScreens() {
  return {{kWholeDesktopDisplayID}};
}

std::optional<std::filesystem::path> PlasmaWallpaperWorkspace::desktopImageURL(
    std::uint32_t displayID) {
  if (displayID != kWholeDesktopDisplayID) return std::nullopt;
  const auto desktops = readDesktops();
  if (!desktops) return std::nullopt;
  const auto picture = firstPicture(*desktops);
  if (!picture) return std::nullopt;
  return fileOfImage((*picture)["image"].get<std::string>());
}

bool PlasmaWallpaperWorkspace::showsNoPicture(std::uint32_t displayID) {
  if (displayID != kWholeDesktopDisplayID) return false;
  const auto desktops = readDesktops();
  return desktops && showsOnlyDefaults(*desktops);
}

WallpaperPictureOptions PlasmaWallpaperWorkspace::desktopImageOptions(std::uint32_t displayID) {
  WallpaperPictureOptions options;
  if (displayID != kWholeDesktopDisplayID) return options;
  const auto desktops = readDesktops();
  if (!desktops) return options;
  options.desktopValues[kDesktopsValue] = *desktops;
  if (const auto picture = firstPicture(*desktops)) {
    const auto fill = picture->value("fillMode", nlohmann::json());
    const std::string mode = fill.is_string()           ? fill.get<std::string>()
                             : fill.is_number_integer() ? std::to_string(fill.get<int>())
                                                        : std::string();
    if (mode == "2") {
      options.imageScaling = WallpaperPictureOptions::kScaleProportionallyUpOrDown;
      options.allowClipping = true;
    } else if (mode == "1") {
      options.imageScaling = WallpaperPictureOptions::kScaleProportionallyUpOrDown;
      options.allowClipping = false;
    } else if (mode == "0") {
      options.imageScaling = 1;
    } else if (mode == "6") {
      options.imageScaling = 2;
    }
  }
  return options;
}

WallpaperResult<void> PlasmaWallpaperWorkspace::setDesktopImage(
    const std::filesystem::path& file, std::uint32_t displayID,
    const WallpaperPictureOptions& options) {
  if (displayID != kWholeDesktopDisplayID) return {};
  const auto stored = options.desktopValues.find(kDesktopsValue);
  const bool recorded = stored != options.desktopValues.end();
  nlohmann::json data;
  if (file.empty()) {
    // Only a record of desktops that named no picture gives each its default back: the Image
    // key emptied, which the image plugin reads as unset.
    if (!recorded || !showsOnlyDefaults(stored->second)) {
      return WinterWallpaperError::desktop(
          "PlasmaWallpaperWorkspace: no picture given, and no record of the desktop's own "
          "default");
    }
    data = {{"image", ""},
            {"restore", nlohmann::json::parse(stored->second)},
            {"settingsFile", kShellSettingsFile}};
  } else {
    data = {
        {"image", QUrl::fromLocalFile(QString::fromStdString(file.string()))
                      .toString(QUrl::FullyEncoded)
                      .toStdString()},
        {"fillMode", fillModeFor(options)},
    };
    // A backup gives every containment the picture it had, when it is this backup's picture.
    if (recorded) {
      const auto picture = firstPicture(stored->second);
      if (picture && fileOfImage((*picture)["image"].get<std::string>()) == file) {
        data["restore"] = nlohmann::json::parse(stored->second, nullptr, false);
        data["settingsFile"] = kShellSettingsFile;
      }
    }
  }
  // The data is JSON text with every non-ASCII character escaped, a valid script literal: a
  // quote, backslash, line break or dollar sign in a path stays inside its string.
  const std::string json = data.dump(-1, ' ', true, nlohmann::json::error_handler_t::replace);
  std::string error;
  if (!evaluate(setScript(json), error)) {
    // Unanswered, the script may still run: the outcome is unknown.
    if (gaveUp_) {
      return WinterWallpaperError::unconfirmed("PlasmaWallpaperWorkspace: the picture: " + error);
    }
    return WinterWallpaperError::desktop(
        "PlasmaWallpaperWorkspace: the shell refused the "
        "picture: " +
        error);
  }
  // Only what the shell gives back counts as set: every containment the picture the script gave
  // it (its restored one, else the new one).
  const auto unconfirmed = [](const std::string& why) {
    return WinterWallpaperError::unconfirmed("PlasmaWallpaperWorkspace: " + why);
  };
  const auto readBack = readDesktops();
  if (!readBack) return unconfirmed("the pictures could not be read back");
  const auto desktops = nlohmann::json::parse(*readBack, nullptr, false);
  if (!desktops.is_array()) return unconfirmed("the pictures read back are not a list");
  const auto restore = data.value("restore", nlohmann::json::array());
  for (const auto& desktop : desktops) {
    if (!desktop.is_object()) return unconfirmed("a picture read back is not an object");
    nlohmann::json wanted = data["image"];
    for (const auto& entry : restore) {
      if (entry.is_object() &&
          entry.value("screen", nlohmann::json()) == desktop.value("screen", nlohmann::json()) &&
          entry.value("image", nlohmann::json()).is_string() &&
          !entry["image"].get<std::string>().empty()) {
        wanted = entry["image"];
      }
    }
    // A key taken out reads back as none, which is the empty picture.
    if (desktop.value("image", nlohmann::json("")) != wanted) {
      return unconfirmed("screen " + desktop.value("screen", nlohmann::json()).dump() +
                         " reads back another picture than was set");
    }
  }
  return {};
}

}  // namespace mistvale
