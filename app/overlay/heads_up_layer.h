#pragma once

#include <QImage>
#include <QRect>
#include <QSizeF>
#include <QString>
#include <functional>
#include <optional>

#include "app/overlay/heads_up_painter.h"
#include "core/overlay/heads_up_display.h"
#include "core/render/gl_image_quad.h"

class QPainter;

namespace mistvale {

// One overlay's heads-up panels as its view paints them: keeps what the controller shows and
// paints it with HeadsUpPainter over the scene of every frame. Main thread only.
class HeadsUpLayer final : public HeadsUpDisplay {
public:
  void setBadge(std::optional<std::string_view> text) override;
  [[nodiscard]] bool isBadgeShown() const override { return content_.badge.has_value(); }
  void setPill(std::optional<std::string_view> text) override;
  [[nodiscard]] bool isPillShown() const override { return content_.pill.has_value(); }
  void setCard(std::optional<HeadsUpCard> card) override;
  [[nodiscard]] bool isCardShown() const override { return card_.has_value(); }

  // Whether anything is to be painted.
  [[nodiscard]] bool isEmpty() const {
    return !content_.badge && !content_.pill && !card_.has_value();
  }
  // Paints the shown panels over an overlay of `bounds` (logical pixels).
  void paint(QPainter& painter, QSizeF bounds);
  // Draws the shown panels through `quad` into the framebuffer bound for drawing in the
  // current OpenGL context, over the scene already drawn there: a monitor of `logicalSize` at
  // `pixelRatio` device pixels per logical pixel, whose corner lies at `origin` of that
  // framebuffer (its part of a window shared with other monitors). The panels are painted and
  // uploaded only
  // when what shows changed; every other frame only draws the quad. Does nothing while
  // nothing shows.
  void paintOverOpenGL(GlImageQuad& quad, QSize logicalSize, double pixelRatio,
                       PixelOffset origin = {});
  // What the next paint shows, the card's opacity taken now.
  [[nodiscard]] HeadsUpContent content() const;

  // Called whenever what shows changes, so that the view can draw again while it is idle.
  std::function<void()> onChange;

private:
  void changed() const {
    if (onChange) onChange();
  }

  HeadsUpContent content_;
  std::optional<HeadsUpCard> card_;
  // The panels painted by the raster painter, redrawn (and uploaded) only when what shows
  // (or the card's opacity) changed, the part of it that holds them, in device pixels, and
  // the quad it was last uploaded to.
  QImage painted_;
  std::optional<HeadsUpContent> paintedContent_;
  QRect paintedArea_;
  const GlImageQuad* uploadedTo_ = nullptr;
};

}  // namespace mistvale
