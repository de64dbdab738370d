#pragma once

#include <functional>

namespace mistvale {

// Tells when the application stops being the active one (another application took the
// keyboard). Main thread only.
class ApplicationActivitySource {
public:
  virtual ~ApplicationActivitySource() = default;

  // Installs the handler called whenever the application resigns active; an empty function
  // removes it.
  virtual void setResignActiveHandler(std::function<void()> handler) = 0;
};

}  // namespace mistvale
