#pragma once

#include <QPushButton>
#include <optional>

#include "app/popover/popover_appearance.h"
#include "app/popover/popover_controls.h"

namespace mistvale {

// A push button of the popover, bordered or prominent, with an optional symbol before its
// text. It never stays pressed; Tab reaches it, and its border shows the focus.
class PopoverPushButton final : public QPushButton {
  Q_OBJECT

public:
  PopoverPushButton(PopoverButtonStyle style, double fontSize, QWidget* parent = nullptr);

  // A symbol name of the resources, or empty for none.
  void setSymbol(const QString& symbol) { symbol_ = symbol; }
  [[nodiscard]] const QString& symbol() const { return symbol_; }
  void applyAppearance(const PopoverAppearance& appearance);

private:
  PopoverButtonStyle style_;
  QString symbol_;
  std::optional<PopoverAppearance> appearance_;
};

}  // namespace mistvale
