#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/base/result.h"

namespace mistvale {

// The two layers through which a program's path goes into a desktop entry's Exec key, and
// back out of it.
//
// Writing: the path becomes one Exec argument (in double quotes when it holds a character
// the Exec syntax reserves, with ", `, $ and \ escaped inside them, and every % doubled so
// that no part of it reads as a field code), and that argument is then escaped as a string
// value (each \ doubled). A path that cannot be written this way is refused: one with a
// control character (a line feed would end the entry's line, and the format has no escape
// for most others) or one that is not UTF-8 (desktop entries are UTF-8, and the desktops
// drop a value that is not).
[[nodiscard]] Result<std::string> execValueForProgram(std::string_view program);

// `text` escaped as a desktop entry string value (each \ doubled), for a text that
// execValueForProgram would accept.
[[nodiscard]] std::string escapedStringValue(std::string_view text);

// The program that an Exec value starts: its first argument with the quoting resolved and %%
// read as %. `exec` is the value with its string escapes already resolved
// (DesktopEntry::string). Absent when there is no first argument or its quoting is broken.
[[nodiscard]] std::optional<std::string> execProgram(std::string_view exec);

}  // namespace mistvale
