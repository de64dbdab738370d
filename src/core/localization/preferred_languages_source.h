#pragma once

#include <string>
#include <vector>

namespace mistvale {

// The system's preferred interface languages, most preferred first, as language tags
// ("zh-CN", "en-US"). The shell reads them at the moment it resolves the language.
class PreferredLanguagesSource {
public:
  virtual ~PreferredLanguagesSource() = default;
  [[nodiscard]] virtual std::vector<std::string> preferredLanguages() const = 0;
};

}  // namespace mistvale
