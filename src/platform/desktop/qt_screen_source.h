#pragma once

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "core/desktop/screen_source.h"
#include "platform/desktop/x11_desktop_reader.h"

class QScreen;

namespace mistvale {

// The screens of an X11 desktop as Qt lists them (one per RandR monitor, but none for a
// monitor lying within another, such as a mirrored one), with the visible frames that the
// panels' struts and the window manager's work areas leave, and display numbers derived from
// the monitor names.
// Needs a QGuiApplication; main thread only; keeps its own X connection for the struts.
class QtScreenSource final : public ScreenSource {
public:
  explicit QtScreenSource(std::string displayName = {});
  ~QtScreenSource() override;
  QtScreenSource(const QtScreenSource&) = delete;
  QtScreenSource& operator=(const QtScreenSource&) = delete;

  [[nodiscard]] std::vector<PlatformScreen> screens() const override;
  void setScreensChangedHandler(std::function<void()> handler) override;

private:
  void watchScreen(QScreen* screen);
  void notifyChanged();

  std::string displayName_;
  mutable X11DesktopReader reader_;
  std::function<void()> changedHandler_;
  // Owns the connections to Qt's screen signals; they end when it is destroyed.
  std::unique_ptr<QObject> signalContext_;
};

// The dock windows' struts of a desktop read: the space the shown panels reserve.
[[nodiscard]] std::vector<StrutPartial> dockStruts(const X11DesktopState& state,
                                                   const X11Atoms& atoms);

// A screen's rectangle in root pixels. Qt keeps a screen's top-left in root pixels and
// divides its size by the device pixel ratio.
[[nodiscard]] PixelRect qtScreenPixelRect(const QScreen& screen);

// The X screen number that a display name selects (":0.1" → 1); 0 when it names none.
[[nodiscard]] int x11ScreenNumber(const std::string& displayName);

}  // namespace mistvale
