#pragma once

#include <xcb/xcb.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/desktop/x11_window_properties.h"
#include "platform/desktop/xcb_handles.h"

namespace mistvale::testing {

// How a test window is made: where, which EWMH type and state, and the other properties a
// client sets before it maps its window.
struct TestWindowSpec {
  std::int16_t x = 100;
  std::int16_t y = 100;
  std::uint16_t width = 300;
  std::uint16_t height = 200;
  std::vector<std::string> types = {};
  std::vector<std::string> states = {};
  std::optional<std::uint32_t> opacity = {};
  std::optional<StrutPartial> strutPartial = {};
  std::optional<FrameExtents> gtkFrameExtents = {};
  std::optional<std::uint32_t> pid = {};
  bool overrideRedirect = false;
  std::uint16_t borderWidth = 0;
  // Asks the window manager (through _MOTIF_WM_HINTS) to draw no decorations.
  bool undecorated = false;
};

// A client of the X server under test that makes real windows with EWMH properties, as an
// application or a panel would. Owns its connection; its windows vanish with it.
class X11TestClient {
public:
  // `displayName` empty means $DISPLAY.
  explicit X11TestClient(const std::string& displayName = {});
  // Destroys the windows it showed and waits (bounded) until the window manager has let go of
  // them: the next client may be given the same window numbers, and a manager still holding
  // the old windows would mix them up with the new ones.
  ~X11TestClient();
  X11TestClient(const X11TestClient&) = delete;
  X11TestClient& operator=(const X11TestClient&) = delete;

  [[nodiscard]] bool connected() const { return !connection_.hasError(); }
  [[nodiscard]] xcb_connection_t* connection() const { return connection_.get(); }
  [[nodiscard]] xcb_window_t root() const { return connection_.root(); }

  // Creates and maps the window; returns it once the server shows it (and, when a window
  // manager runs and the window is not override-redirect, once the manager framed it).
  xcb_window_t showWindow(const TestWindowSpec& spec, bool expectManager = true);
  // Asks the window manager to activate (raise and focus) the window, as a pager would.
  void activate(xcb_window_t window);
  // Asks the window manager to make the window fullscreen or to end its fullscreen state, as
  // a pager (or wmctrl -b add,fullscreen) would.
  void setFullscreen(xcb_window_t window, bool fullscreen);
  // The same for maximized both ways (wmctrl -b add,maximized_vert,maximized_horz).
  void setMaximized(xcb_window_t window, bool maximized);
  void destroy(xcb_window_t window);

  xcb_atom_t atom(const std::string& name);
  void setCardinals(xcb_window_t window, const std::string& property,
                    const std::vector<std::uint32_t>& values);
  void setAtoms(xcb_window_t window, const std::string& property,
                const std::vector<std::string>& values);
  void setWindows(xcb_window_t window, const std::string& property,
                  const std::vector<xcb_window_t>& values);
  void deleteProperty(xcb_window_t window, const std::string& property);
  [[nodiscard]] std::vector<std::uint32_t> cardinals(xcb_window_t window,
                                                     const std::string& property);
  // The names of the atoms in an ATOM property, sorted.
  [[nodiscard]] std::vector<std::string> atomNames(xcb_window_t window,
                                                   const std::string& property);
  // The number of rectangles in the window's input shape (0: it takes no pointer events);
  // none when the query failed.
  [[nodiscard]] std::optional<int> inputShapeRectangles(xcb_window_t window);
  // The rectangles of the window's input shape, in its own pixels; none when the query failed.
  [[nodiscard]] std::optional<std::vector<PixelRect>> inputShape(xcb_window_t window);

  // Has the server report pointer presses on `window` to this client.
  void listenForPresses(xcb_window_t window);
  // Waits (bounded) for the next press on a window this client listens to; returns that
  // window, or none when no press came.
  xcb_window_t nextPress();
  // Moves the pointer to a root position and clicks the first button there, through XTest, as
  // a user would.
  void clickAt(std::int16_t x, std::int16_t y);
  // The first key code whose keys type `keysym` (an XK_ value), or 0 when no key does.
  [[nodiscard]] xcb_keycode_t keycodeOf(std::uint32_t keysym);
  // Presses (`down`) or releases the key `keycode` (keycodeOf) through XTest, as a user
  // would. Several calls in a row reach the server as one batch, handled in order; sync()
  // waits for it.
  void fakeKey(xcb_keycode_t keycode, bool down);

  // The outer rectangle (border included) of the top-level window that holds `window`: the
  // window manager's frame, or the window itself when it is not reparented.
  [[nodiscard]] PixelRect outerFrame(xcb_window_t window);
  // The top-level window that holds `window`: its window manager's frame, or itself.
  [[nodiscard]] xcb_window_t topLevelOf(xcb_window_t window);
  // The root's children, from the bottom of the stack to its top; empty when the query failed.
  [[nodiscard]] std::vector<xcb_window_t> stackingOrder();
  [[nodiscard]] bool isViewable(xcb_window_t window);
  void sync();

private:
  // Sends a client message of `type` about `window` to the window manager, through the root.
  void sendToManager(xcb_window_t window, const std::string& type,
                     const std::array<std::uint32_t, 5>& data);

  XcbConnection connection_;
  // The windows showWindow made for a window manager to manage.
  std::vector<xcb_window_t> managedWindows_;
};

// Whether a compositing manager owns screen `screen`'s selection, asked once.
[[nodiscard]] bool isCompositing(const std::string& displayName, int screen = 0);

// Waits (bounded, in small sleeps) until `done` holds; returns whether it did.
bool waitUntil(const std::function<bool()>& done,
               std::chrono::milliseconds limit = std::chrono::seconds(10));

}  // namespace mistvale::testing
