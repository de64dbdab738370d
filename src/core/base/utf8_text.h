#pragma once

#include <string>
#include <string_view>

namespace mistvale {

// Whether `text` is well-formed UTF-8 (no overlong forms, UTF-16 surrogates or values past
// Unicode's end).
[[nodiscard]] bool isValidUtf8(std::string_view text);

// `bytes` as UTF-8 text: each byte that begins no well-formed character becomes U+FFFD, the
// rest stays as it is. For showing a name whose bytes are not UTF-8 (a Linux file name is any
// bytes); it cannot be turned back into them.
[[nodiscard]] std::string withInvalidUtf8Replaced(std::string_view bytes);

}  // namespace mistvale
