#include "app/overlay/heads_up_layer.h"

#include <QOpenGLPaintDevice>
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

void HeadsUpLayer::paintOverOpenGL(QSize logicalSize, double pixelRatio) {
  if (isEmpty() || logicalSize.isEmpty()) return;
  const double ratio = std::isfinite(pixelRatio) && pixelRatio > 0 ? pixelRatio : 1.0;
  QOpenGLPaintDevice device(QSize(static_cast<int>(std::lround(logicalSize.width() * ratio)),
                                  static_cast<int>(std::lround(logicalSize.height() * ratio))));
  device.setDevicePixelRatio(ratio);
  // The painter leaves the context's state as it found it only in part; the scene's renderer
  // sets everything it relies on at the start of every frame.
  QPainter painter(&device);
  paint(painter, QSizeF(logicalSize));
}

}  // namespace mistvale
