#pragma once

#include <string>

#include "core/base/result.h"
#include "platform/desktop/xcb_handles.h"

namespace mistvale {

// Connects to the X display `display` (a DISPLAY value) before the toolkit does, so that a
// display that cannot be reached ends the launch with one line naming it and the reason,
// where the toolkit would abort. The failure's message reads as
//   cannot open the X display ":219": no X server accepts connections there
// What the server said when it refused the connection (xcb writes its refusal reason, such as
// a missing authorization, to standard error) becomes part of that one line. Call it before
// any other thread runs: standard error is borrowed for the moment of the connection.
[[nodiscard]] Result<XcbConnection> connectToXDisplay(const std::string& display);

}  // namespace mistvale
