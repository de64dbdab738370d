#pragma once

#include <QString>
#include <memory>
#include <optional>
#include <string>

#include "app/single_instance.h"
#include "platform/desktop/xcb_handles.h"

namespace mistvale {

// Keeps the application to one instance per X display, whatever the environment of each
// launch: the instance owns the X selection kSelectionName, as a tray or a window manager
// owns its selection, on a window of its own connection. The selection is display-wide and
// the instance serves every screen of the display, so it is named after the display's first
// screen, and launches on any screen meet at that one name.
//
// A later launch may run with another runtime or temporary folder than the instance (an
// autostart entry and a terminal that lost XDG_RUNTIME_DIR), so it cannot work out where the
// instance's socket lies. The instance therefore publishes its socket's path on its owner
// window (kSocketProperty, UTF8_STRING; empty when it listens nowhere), and the later launch
// reads it there and sends its request through that socket, which still admits only this
// user's processes.
//
// Used on the main thread only. The selection goes when this object (its window) does.
class InstanceSelection {
public:
  explicit InstanceSelection(XcbConnection connection);
  ~InstanceSelection();
  InstanceSelection(const InstanceSelection&) = delete;
  InstanceSelection& operator=(const InstanceSelection&) = delete;

  // The result of one attempt at the selection.
  struct Attempt {
    enum class Outcome {
      // This process owns the selection now.
      owned,
      // Another process owns it and has published where it listens (`socketPath`).
      running,
      // Another process owns it but has not published anything yet, or it just went.
      notReady,
      // The X connection broke.
      unavailable,
    };
    Outcome outcome = Outcome::unavailable;
    std::string socketPath;
  };
  // Takes the selection when nobody owns it; otherwise reads the owner's published socket.
  // The look and the take happen under a server grab, so two launches never both take it.
  [[nodiscard]] Attempt tryClaim();
  // Publishes where this instance listens (empty: it takes no requests). Owner only.
  void publish(const std::string& socketPath);

  static constexpr char kSelectionName[] = "_MISTVALE_S0";
  static constexpr char kSocketProperty[] = "_MISTVALE_INSTANCE_SOCKET";

private:
  [[nodiscard]] xcb_atom_t atom(const char* name) const;
  // The server's time now, read from the change of a property of the owner window, as ICCCM
  // asks of a selection's owner.
  [[nodiscard]] xcb_timestamp_t serverTime();
  [[nodiscard]] std::optional<xcb_window_t> owner() const;

  XcbConnection x_;
  xcb_window_t window_ = XCB_WINDOW_NONE;
  xcb_atom_t selection_ = XCB_ATOM_NONE;
  xcb_atom_t socketProperty_ = XCB_ATOM_NONE;
  xcb_atom_t utf8String_ = XCB_ATOM_NONE;
};

// This launch's place on its display: the instance (`role` primary, with the selection and,
// when it listens, the socket) or a launch that handed over to the running instance.
struct DisplayInstance {
  SingleInstance::Role role = SingleInstance::Role::unavailable;
  std::unique_ptr<InstanceSelection> selection;
  // Declared after the selection, so that it goes first: the socket is closed before another
  // launch can take the selection.
  std::unique_ptr<SingleInstance> instance;
};

// Claims the instance of the display `connection` is connected to, listening on `socketPath`
// (none: no folder of this user's own holds a socket), or asks the running instance to open
// its popover. A running instance that has not published its socket within `answerGuardMs`,
// or whose socket does not answer, ends this launch as `unanswered`.
[[nodiscard]] DisplayInstance claimDisplayInstance(
    XcbConnection connection, const std::optional<QString>& socketPath,
    int answerGuardMs = SingleInstance::kAnswerGuardMs);

}  // namespace mistvale
