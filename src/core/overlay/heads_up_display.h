#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace mistvale {

// The blessing card as one overlay shows it.
struct HeadsUpCard {
  // The blessing's icon, two spaces and its title.
  std::string title;
  std::string message;
  // The card's opacity (0…1) at the time of the frame being drawn; the fades follow it.
  std::function<double()> opacity;
};

// The three heads-up panels of one overlay: the play-mode badge, the gesture pill and the
// blessing card. The controller decides what shows; the overlay paints it over its scene from
// its next frame on. Texts are UTF-8. Main thread only.
class HeadsUpDisplay {
public:
  virtual ~HeadsUpDisplay() = default;

  // Shows the badge with `text`, or hides it.
  virtual void setBadge(std::optional<std::string_view> text) = 0;
  [[nodiscard]] virtual bool isBadgeShown() const = 0;
  // Shows the gesture pill with `text`, or hides it.
  virtual void setPill(std::optional<std::string_view> text) = 0;
  [[nodiscard]] virtual bool isPillShown() const = 0;
  // Shows the blessing card, or hides it.
  virtual void setCard(std::optional<HeadsUpCard> card) = 0;
  [[nodiscard]] virtual bool isCardShown() const = 0;
};

}  // namespace mistvale
