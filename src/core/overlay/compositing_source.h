#pragma once

#include <functional>

namespace mistvale {

// Whether the desktop composites windows: transparent overlays can be shown only while it
// does, so while it does not nothing of the scene is on screen. Main thread only.
class CompositingSource {
public:
  virtual ~CompositingSource() = default;

  [[nodiscard]] virtual bool isCompositing() const = 0;
  // Installs the handler called after every change of isCompositing(); an empty function
  // removes it.
  virtual void setCompositingChangedHandler(std::function<void()> handler) = 0;
};

}  // namespace mistvale
