/*
 * Checks the rule that tells a Wayland session from its two optional settings, passed in as
 * arguments so the tests don't depend on the real environment.
 */
#include "core/desktop/wayland_session.h"

#include <gtest/gtest.h>

namespace mistvale {
namespace {

TEST(WaylandSession, EitherVariableMakesAWaylandSession) {
  struct Case {
    const char* name;
    std::optional<std::string> waylandDisplay;
    std::optional<std::string> sessionType;
    bool expected;
  };
  // Either setting is enough, even when the other says x11. An empty display name counts as unset,
  // and the session type must match in case.
  const Case cases[] = {
      {"plain X11 session", std::nullopt, "x11", false},
      {"nothing set", std::nullopt, std::nullopt, false},
      {"Wayland display named", "wayland-0", std::nullopt, true},
      {"Wayland display on an x11-typed session", "wayland-1", "x11", true},
      {"session type only", std::nullopt, "wayland", true},
      {"empty Wayland display", "", "x11", false},
      {"type in other case", std::nullopt, "Wayland", false},
      {"tty session", std::nullopt, "tty", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(isWaylandSession(c.waylandDisplay, c.sessionType), c.expected);
  }
}

}  // namespace
}  // namespace mistvale
