/*
 * Reads and writes XFCE's desktop pictures through xfconf over D-Bus. A display number is matched
 * to a monitor name, name and workspace make a property path, and reads and writes on that path go
 * through ask(), which keeps the time limit. After an unanswered call gaveUp_ turns later calls
 * away at once, until beginWork() clears it. The pictures found travel as desktop values;
 * updateRecordedValues() merges them into an earlier record, and setDesktopImage() puts them back
 * workspace by workspace and checks them by reading.
 */
#include "platform/wallpaper/xfconf_wallpaper_workspace.h"

#include <QDBusMessage>
#include <QDBusVariant>
#include <utility>
#include <vector>

#include "core/base/log.h"
#include "platform/desktop/display_numbers.h"
#include "platform/desktop/x11_session.h"
#include "platform/wallpaper/desktop_service_call.h"
#include "platform/wallpaper/x11_named_monitors.h"

namespace mistvale {
namespace {

const QString kService = QStringLiteral("org.xfce.Xfconf");
const QString kPath = QStringLiteral("/org/xfce/Xfconf");
const QString kInterface = QStringLiteral("org.xfce.Xfconf");
const QString kDesktopChannel = QStringLiteral("xfce4-desktop");
// Only read, for the workspace count; setProperty() writes to kDesktopChannel alone.
const QString kWindowManagerChannel = QStringLiteral("xfwm4");

// xfdesktop's image styles.
constexpr int kStyleCentered = 1;
constexpr int kStyleStretched = 3;
constexpr int kStyleScaled = 4;
constexpr int kStyleZoomed = 5;

// The monitor name follows "monitor" with no separator: "eDP-1", workspace 0 and "last-image" give
// /backdrop/screen0/monitoreDP-1/workspace0/last-image.
QString workspacePath(const std::string& monitor, int workspace, const char* leaf) {
  return QStringLiteral("/backdrop/screen0/monitor%1/workspace%2/%3")
      .arg(QString::fromStdString(monitor))
      .arg(workspace)
      .arg(QString::fromLatin1(leaf));
}

// The key of a desktop value, such as "workspace2/image-style". desktopImageOptions() stores under
// these keys, setDesktopImage() looks them up and updateRecordedValues() cuts them at the "/", so
// the three must agree on the form.
std::string workspaceValue(int workspace, const char* leaf) {
  return "workspace" + std::to_string(workspace) + "/" + leaf;
}

// Clipping matters only in the default branch, where an unset allowClipping counts as true and
// gives kStyleZoomed. Scaling 0, 1 and 2 settle the style whatever the clipping.
int styleFor(const WallpaperPictureOptions& options) {
  switch (options.imageScaling.value_or(WallpaperPictureOptions::kScaleProportionallyUpOrDown)) {
    case 1: return kStyleStretched;
    case 2: return kStyleCentered;
    case 0: return kStyleScaled;
    default: return options.allowClipping.value_or(true) ? kStyleZoomed : kStyleScaled;
  }
}

// The way back from styleFor(): style 3 becomes scaling 1, style 1 becomes scaling 2. An unknown
// style leaves the options as they were; its number still survives as a desktop value.
void describeStyle(int style, WallpaperPictureOptions& options) {
  switch (style) {
    case kStyleZoomed:
      options.imageScaling = WallpaperPictureOptions::kScaleProportionallyUpOrDown;
      options.allowClipping = true;
      break;
    case kStyleScaled:
      options.imageScaling = WallpaperPictureOptions::kScaleProportionallyUpOrDown;
      options.allowClipping = false;
      break;
    case kStyleStretched: options.imageScaling = 1; break;
    case kStyleCentered: options.imageScaling = 2; break;
    default: break;
  }
}

// Takes one or two digits and nothing else, so the value stays at 99 or below: "5" gives 5, while
// "", "-1" and "100" give nothing. The number is not checked against the known styles, so an
// unknown one is given back as recorded.
std::optional<int> parseStyle(const std::string& text) {
  if (text.empty() || text.size() > 2) return std::nullopt;
  int value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

XfconfWallpaperWorkspace::XfconfWallpaperWorkspace(QDBusConnection bus, MonitorNames monitorNames,
                                                   std::chrono::milliseconds callTimeout)
    : bus_(std::move(bus)), monitorNames_(std::move(monitorNames)), callTimeout_(callTimeout) {}

// Nothing is read from X yet: the returned function opens a session of its own at each call, so
// monitors plugged in later are seen. A display that cannot be opened gives an empty list, in
// which monitorName() finds nothing.
XfconfWallpaperWorkspace::MonitorNames XfconfWallpaperWorkspace::x11MonitorNames(
    std::string displayName) {
  return [displayName = std::move(displayName)] {
    std::vector<std::string> names;
    auto session = X11Session::open(displayName);
    if (!session) return names;
    for (const auto& monitor : readX11NamedMonitors(*session))
      names.push_back(monitor.name);
    return names;
  };
}

std::vector<WallpaperScreenInfo> XfconfWallpaperWorkspace::connectedScreens() {
  std::vector<WallpaperScreenInfo> screens;
  for (const auto number : displayNumbersForMonitors(0, monitorNames_())) {
    screens.push_back({number});
  }
  return screens;
}

std::optional<std::string> XfconfWallpaperWorkspace::monitorName(std::uint32_t displayID) const {
  const auto names = monitorNames_();
  // numbers[i] belongs to names[i], so both must come from the same list; a second call to
  // monitorNames_() could return another one.
  const auto numbers = displayNumbersForMonitors(0, names);
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (numbers[i] == displayID) return names[i];
  }
  return std::nullopt;
}

// The one place that calls the bus. An error reply is returned like any other, so callers must
// check its type; only a missing answer or a spent budget sets gaveUp_.
std::optional<QDBusMessage> XfconfWallpaperWorkspace::ask(const QDBusMessage& call,
                                                          const std::string& what) const {
  if (gaveUp_) return std::nullopt;
  const auto budget = callBudget(callTimeout_, deadline_);
  // Zero or less must not reach call(), where -1 stands for Qt's own default timeout.
  if (budget.count() <= 0) {
    logWarning("XfconfWallpaperWorkspace: " + what + ": no time left; giving up on xfconf");
    gaveUp_ = true;
    return std::nullopt;
  }
  QDBusMessage reply = bus_.call(call, QDBus::Block, static_cast<int>(budget.count()));
  if (isUnanswered(reply)) {
    logWarning("XfconfWallpaperWorkspace: " + what + ": " + replyFailure(reply, budget) +
               "; giving up on xfconf until the next change");
    gaveUp_ = true;
    return std::nullopt;
  }
  return reply;
}

// Absent covers a property that is not set, an error, an empty reply and no answer alike. A caller
// that must tell a missing answer from the rest looks at gaveUp_ afterwards.
std::optional<QVariant> XfconfWallpaperWorkspace::property(const QString& channel,
                                                           const QString& path) const {
  QDBusMessage call =
      QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("GetProperty"));
  call << channel << path;
  // A property that is not set is an error reply too, and no news.
  const auto reply = ask(call, "reading " + channel.toStdString() + " " + path.toStdString());
  if (!reply || reply->type() != QDBusMessage::ReplyMessage || reply->arguments().isEmpty()) {
    return std::nullopt;
  }
  QVariant value = reply->arguments().first();
  // GetProperty answers with a D-Bus variant, which Qt delivers as a QDBusVariant around the
  // value; the callers' toString() and toInt() need the value itself.
  if (value.canConvert<QDBusVariant>()) value = value.value<QDBusVariant>().variant();
  return value;
}

// Returns the reason for a failure, or an empty string on success.
QString XfconfWallpaperWorkspace::setProperty(const QString& path, const QVariant& value) const {
  QDBusMessage call =
      QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("SetProperty"));
  // SetProperty expects a D-Bus variant as its third argument. A bare QVariant would be sent as a
  // plain string or integer and not match the signature.
  call << kDesktopChannel << path << QVariant::fromValue(QDBusVariant(value));
  const auto reply = ask(call, "setting " + path.toStdString());
  if (!reply) return QStringLiteral("no answer");
  if (reply->type() == QDBusMessage::ReplyMessage) return {};
  return QString::fromStdString(replyFailure(*reply, callTimeout_));
}

// Has to run before an apply or restore: nothing else clears gaveUp_, so one unanswered call would
// otherwise block the later work too.
void XfconfWallpaperWorkspace::beginWork(
    std::optional<std::chrono::steady_clock::time_point> deadline) {
  deadline_ = deadline;
  gaveUp_ = false;
}

// Decides by each workspace's picture, and lets the style follow it. With a.jpg and b.jpg recorded
// for workspaces 0 and 1, and ours and c.jpg shown, the result keeps a.jpg for 0, takes c.jpg for
// 1 and sets showsOurs.
RecordedDesktopValues XfconfWallpaperWorkspace::updateRecordedValues(
    const std::map<std::string, std::string>& recorded,
    const std::map<std::string, std::string>& shown, bool shownIsOurs,
    const std::function<bool(const std::filesystem::path&)>& isOurs) const {
  // The workspace a value belongs to: "workspace<N>" before its "/".
  const auto group = [](const std::string& key) { return key.substr(0, key.find('/')); };
  std::map<std::string, bool> shownGroups;
  for (const auto& [key, value] : shown) {
    // Only a picture makes an entry, as a style alone does not tell whose the workspace is. An
    // empty picture counts as not ours.
    if (key.ends_with("/last-image")) shownGroups[group(key)] = !value.empty() && isOurs(value);
  }
  // Without a workspace picture there is nothing to decide by; shownIsOurs matters only on this
  // path.
  if (shownGroups.empty()) {
    return WallpaperWorkspaceProtocol::updateRecordedValues(recorded, shown, shownIsOurs, isOurs);
  }
  RecordedDesktopValues updated;
  for (const auto& [name, ours] : shownGroups)
    updated.showsOurs = updated.showsOurs || ours;
  // A workspace showing ours keeps its recorded picture and style (none recorded: it takes the
  // display's picture on restore); any other is taken as shown. A recorded workspace the desktop
  // no longer has keeps its record.
  for (const auto& [key, value] : recorded) {
    const auto found = shownGroups.find(group(key));
    if (found == shownGroups.end() || found->second) updated.desktopValues.emplace(key, value);
  }
  for (const auto& [key, value] : shown) {
    // A workspace shown with a style but no picture has no entry: its recorded values went in
    // above, and the shown style replaces the recorded one.
    const auto found = shownGroups.find(group(key));
    if (found == shownGroups.end() || !found->second) updated.desktopValues[key] = value;
  }
  return updated;
}

// The window manager's workspace count; without one, the workspaces the monitor has pictures
// for, and at least one.
int XfconfWallpaperWorkspace::workspaceCount(const std::string& monitor) const {
  if (const auto count =
          property(kWindowManagerChannel, QStringLiteral("/general/workspace_count"))) {
    bool ok = false;
    const int value = count->toInt(&ok);
    // A count outside 1 to 64 is passed over and the pictures are counted instead.
    if (ok && value > 0 && value <= 64) return value;
  }
  int count = 1;
  // Workspace 0 counts in any case, so probing starts at 1: pictures on 1 and 2 but not on 3 give
  // 3. A gap ends the count, and so does an unanswered call.
  while (count < 64 && property(kDesktopChannel, workspacePath(monitor, count, "last-image"))) {
    ++count;
  }
  return count;
}

// Workspace 0 speaks for the whole monitor; desktopImageOptions() reports the others.
std::optional<std::filesystem::path> XfconfWallpaperWorkspace::desktopImageURL(
    std::uint32_t displayID) {
  const auto monitor = monitorName(displayID);
  if (!monitor) return std::nullopt;
  const auto image = property(kDesktopChannel, workspacePath(*monitor, 0, "last-image"));
  if (!image) return std::nullopt;
  const std::string path = image->toString().toStdString();
  if (path.empty()) return std::nullopt;
  return std::filesystem::path(path);
}

// A value that cannot be read gets no key, and setDesktopImage() then falls back to the display's
// picture or to styleFor().
WallpaperPictureOptions XfconfWallpaperWorkspace::desktopImageOptions(std::uint32_t displayID) {
  WallpaperPictureOptions options;
  const auto monitor = monitorName(displayID);
  if (!monitor) return options;
  const int count = workspaceCount(*monitor);
  for (int workspace = 0; workspace < count; ++workspace) {
    if (const auto image =
            property(kDesktopChannel, workspacePath(*monitor, workspace, "last-image"))) {
      options.desktopValues[workspaceValue(workspace, "last-image")] =
          image->toString().toStdString();
    }
    if (const auto style =
            property(kDesktopChannel, workspacePath(*monitor, workspace, "image-style"))) {
      bool ok = false;
      const int value = style->toInt(&ok);
      if (!ok) continue;
      options.desktopValues[workspaceValue(workspace, "image-style")] = std::to_string(value);
      // The options hold a single scaling, taken from workspace 0; the other styles live only in
      // the desktop values.
      if (workspace == 0) describeStyle(value, options);
    }
  }
  return options;
}

// Stops at the first failure and leaves the workspaces already written as they are. A display
// without a connected monitor is no error: nothing is written and the result is success.
WallpaperResult<void> XfconfWallpaperWorkspace::setDesktopImage(
    const std::filesystem::path& file, std::uint32_t displayID,
    const WallpaperPictureOptions& options) {
  const auto monitor = monitorName(displayID);
  if (!monitor) return {};
  // XFCE's pictures are always read as files: a "no picture" record comes from another desktop.
  if (file.empty()) {
    return WinterWallpaperError::desktop("XfconfWallpaperWorkspace: display " +
                                         std::to_string(displayID) + " cannot show no picture");
  }
  const auto& values = options.desktopValues;
  const std::string where = "XfconfWallpaperWorkspace: monitor " + *monitor;
  const auto failed = [&](const std::string& why) -> WallpaperResult<void> {
    // A call left unanswered may still land: the outcome is unknown.
    if (gaveUp_) return WinterWallpaperError::unconfirmed(where + ": " + why);
    return WinterWallpaperError::desktop(where + ": " + why);
  };
  const int count = workspaceCount(*monitor);
  // Giving up cuts the probing short and could report 1 workspace where there are 4, so the count
  // must not be used.
  if (gaveUp_) return failed("the workspaces could not be counted");
  std::vector<std::pair<QString, int>> expected;
  for (int workspace = 0; workspace < count; ++workspace) {
    // A backup gives every workspace its own picture and style back; a new picture goes on all.
    std::string image = file.string();
    bool ownPicture = false;
    // An empty stored picture counts as none, and the workspace takes `file`.
    if (const auto stored = values.find(workspaceValue(workspace, "last-image"));
        stored != values.end() && !stored->second.empty()) {
      image = stored->second;
      ownPicture = true;
    }
    int style = styleFor(options);
    if (const auto stored = values.find(workspaceValue(workspace, "image-style"));
        stored != values.end()) {
      style = parseStyle(stored->second).value_or(style);
    }
    // The picture tells whose a workspace is: a winter picture goes on before its style, the
    // user's own after its style, so that a change cut short leaves a workspace that still
    // shows the winter picture, never the user's picture in a winter style taken for theirs.
    // The path travels as a D-Bus string argument: no shell, no quoting.
    const QString imageValue = QString::fromStdString(image);
    const auto setImage = [&] {
      return setProperty(workspacePath(*monitor, workspace, "last-image"), QVariant(imageValue));
    };
    const auto setStyle = [&] {
      return setProperty(workspacePath(*monitor, workspace, "image-style"), QVariant(style));
    };
    QString error = ownPicture ? setStyle() : setImage();
    // Sent only once the first value was accepted; otherwise the user's picture could land beside
    // a winter style.
    if (error.isEmpty()) error = ownPicture ? setImage() : setStyle();
    if (!error.isEmpty()) {
      return failed("workspace " + std::to_string(workspace) + ": " + error.toStdString());
    }
    // Failures have returned by now, so the index in `expected` is the workspace number.
    expected.emplace_back(imageValue, style);
  }
  // Only what xfconf gives back counts as set.
  for (int workspace = 0; workspace < count; ++workspace) {
    const auto image = property(kDesktopChannel, workspacePath(*monitor, workspace, "last-image"));
    const auto style = property(kDesktopChannel, workspacePath(*monitor, workspace, "image-style"));
    const auto& [wantedImage, wantedStyle] = expected[static_cast<std::size_t>(workspace)];
    // An absent value is a mismatch too.
    if (!image || !style || image->toString() != wantedImage || style->toInt() != wantedStyle) {
      if (gaveUp_) return failed("reading back workspace " + std::to_string(workspace));
      return WinterWallpaperError::unconfirmed(where + ": workspace " + std::to_string(workspace) +
                                               " reads back other values than were set");
    }
  }
  return {};
}

}  // namespace mistvale
