#pragma once

#include <QFont>
#include <QSizeF>
#include <QString>
#include <optional>

#include "core/overlay/heads_up_layout.h"

class QPainter;
class QPaintDevice;

namespace mistvale {

// What one overlay's heads-up displays show in one frame.
struct HeadsUpContent {
  struct Card {
    QString title;
    QString message;
    // 0…1; nothing is painted at 0.
    double alpha = 1;
  };

  // The play-mode badge's text while it shows.
  std::optional<QString> badge;
  // The gesture pill's text while it shows.
  std::optional<QString> pill;
  std::optional<Card> card;
};

// Where the shown panels sit, in the overlay's top-left, y-down space (labels too, not
// relative to their panel).
struct HeadsUpPlacement {
  std::optional<HeadsUpPanelLayout> badge;
  std::optional<HeadsUpPanelLayout> pill;
  std::optional<BlessingCardLayout> card;
};

// Measures and paints the badge, the gesture pill and the blessing card over an overlay's
// scene with QPainter, on any paint device (the overlay view, or an image in tests). Fonts are
// sized in logical pixels of the device, so a point of the layout is a logical pixel. Main
// thread only.
class HeadsUpPainter {
public:
  // Measures the texts on `device` and places the panels in an overlay of `bounds`.
  [[nodiscard]] static HeadsUpPlacement place(QPaintDevice& device, QSizeF bounds,
                                              const HeadsUpContent& content);

  // Paints the shown panels; `painter` is active on a device of the overlay's size.
  static void paint(QPainter& painter, QSizeF bounds, const HeadsUpContent& content);

  // The font of each text on `device`.
  [[nodiscard]] static QFont badgeFont(QPaintDevice& device);
  [[nodiscard]] static QFont pillFont(QPaintDevice& device);
  [[nodiscard]] static QFont cardTitleFont(QPaintDevice& device);
  [[nodiscard]] static QFont cardMessageFont(QPaintDevice& device);
};

}  // namespace mistvale
