#include "app/overlay/heads_up_layer.h"

#include <QPainter>
#include <cmath>

namespace mistvale {

namespace {

QString qText(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Writes `text` into `slot` when it differs; whether anything changed.
bool assign(std::optional<QString>& slot, std::optional<std::string_view> text) {
  if (!text) {
    if (!slot) return false;
    slot.reset();
    return true;
  }
  const QString value = qText(*text);
  if (slot == value) return false;
  slot = value;
  return true;
}

bool sameContent(const HeadsUpContent& a, const HeadsUpContent& b) {
  const auto sameCard = [](const std::optional<HeadsUpContent::Card>& x,
                           const std::optional<HeadsUpContent::Card>& y) {
    if (x.has_value() != y.has_value()) return false;
    return !x || (x->title == y->title && x->message == y->message && x->alpha == y->alpha);
  };
  return a.badge == b.badge && a.pill == b.pill && sameCard(a.card, b.card);
}

// The device pixels that the shown panels cover, a pixel of margin around each.
QRect panelArea(QImage& image, QSizeF bounds, const HeadsUpContent& content, double ratio) {
  const HeadsUpPlacement placement = HeadsUpPainter::place(image, bounds, content);
  QRectF area;
  const auto add = [&](const Rect& r) {
    area |= QRectF(r.x, r.y, r.width, r.height).adjusted(-1, -1, 1, 1);
  };
  if (placement.badge) add(placement.badge->panel);
  if (placement.pill) add(placement.pill->panel);
  if (placement.card) add(placement.card->card);
  const QRectF scaled(area.x() * ratio, area.y() * ratio, area.width() * ratio,
                      area.height() * ratio);
  return scaled.toAlignedRect().intersected(QRect(QPoint(0, 0), image.size()));
}

}  // namespace

void HeadsUpLayer::setBadge(std::optional<std::string_view> text) {
  if (assign(content_.badge, text)) changed();
}

void HeadsUpLayer::setPill(std::optional<std::string_view> text) {
  if (assign(content_.pill, text)) changed();
}

void HeadsUpLayer::setCard(std::optional<HeadsUpCard> card) {
  if (!card && !card_) return;
  card_ = std::move(card);
  if (card_) {
    content_.card = HeadsUpContent::Card{qText(card_->title), qText(card_->message), 0};
  } else {
    content_.card.reset();
  }
  changed();
}

HeadsUpContent HeadsUpLayer::content() const {
  HeadsUpContent content = content_;
  if (content.card) content.card->alpha = card_->opacity ? card_->opacity() : 1.0;
  return content;
}

void HeadsUpLayer::paint(QPainter& painter, QSizeF bounds) {
  if (isEmpty()) return;
  HeadsUpPainter::paint(painter, bounds, content());
}

void HeadsUpLayer::paintOverOpenGL(GlImageQuad& quad, QSize logicalSize, double pixelRatio,
                                   PixelOffset origin) {
  if (isEmpty() || logicalSize.isEmpty()) return;
  const double ratio = std::isfinite(pixelRatio) && pixelRatio > 0 ? pixelRatio : 1.0;
  const QSize pixels(static_cast<int>(std::lround(logicalSize.width() * ratio)),
                     static_cast<int>(std::lround(logicalSize.height() * ratio)));
  // The panels are painted by the raster engine into an image whose panel area goes into a
  // texture drawn over the scene: OpenGL's paint engine fills rounded paths through the
  // stencil buffer, which the overlay's surface does not have, and a paint device and
  // painter made every frame cost more than the whole scene when the panels do not change.
  const HeadsUpContent now = content();
  if (painted_.size() != pixels || !paintedContent_ || !sameContent(*paintedContent_, now) ||
      uploadedTo_ != &quad) {
    if (painted_.size() != pixels) painted_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    painted_.setDevicePixelRatio(ratio);
    painted_.fill(Qt::transparent);
    QPainter painter(&painted_);
    HeadsUpPainter::paint(painter, QSizeF(logicalSize), now);
    painter.end();
    paintedContent_ = now;
    paintedArea_ = panelArea(painted_, QSizeF(logicalSize), now, ratio);
    // ARGB32 premultiplied is blue, green, red, alpha in memory on a little-endian machine.
    quad.upload(painted_.constBits(), {painted_.width(), painted_.height()},
                static_cast<int>(painted_.bytesPerLine()),
                {paintedArea_.x(), paintedArea_.y(), paintedArea_.width(), paintedArea_.height()});
    uploadedTo_ = &quad;
  }
  quad.draw({pixels.width(), pixels.height()}, origin);
}

}  // namespace mistvale
