#pragma once

#include <QAbstractButton>
#include <QGraphicsOpacityEffect>
#include <array>
#include <functional>
#include <optional>

#include "app/popover/popover_section.h"
#include "app/popover/popover_slider_row.h"
#include "core/settings/snow_theme.h"

namespace mistvale {

// One theme card: two swatch dots, the theme's name over its description and, on the
// selected card, a check mark.
class PopoverThemeCard final : public QAbstractButton {
  Q_OBJECT

public:
  explicit PopoverThemeCard(SnowTheme theme, QWidget* parent = nullptr);

  void applyState(const QString& name, const QString& description, bool selected,
                  const PopoverAppearance& appearance);
  [[nodiscard]] SnowTheme theme() const { return theme_; }
  [[nodiscard]] const QString& description() const { return description_; }
  [[nodiscard]] bool isSelectedTheme() const { return selected_; }
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  SnowTheme theme_;
  QString description_;
  bool selected_ = false;
  std::optional<PopoverAppearance> appearance_;
};

// The atmosphere section: the title, a grid of the four theme cards and the Density, Wind
// and Snow Depth sliders. A card asks for its theme through the actions; the sliders write
// their fields through the binding. While snow does not pile up the Snow Depth row is
// faded, yet still usable.
class PopoverAtmosphereSection final : public PopoverSection {
  Q_OBJECT

public:
  enum Row { density, wind, snowDepth };

  explicit PopoverAtmosphereSection(QWidget* parent = nullptr);

  void present(const PopoverRendering& rendering) override;

  [[nodiscard]] QLabel* title() const { return title_; }
  [[nodiscard]] PopoverThemeCard* card(SnowTheme theme) const;
  [[nodiscard]] PopoverSliderRow* row(Row row) const {
    return rows_[static_cast<std::size_t>(row)];
  }
  // The opacity the Snow Depth row is drawn at.
  [[nodiscard]] double snowDepthOpacity() const { return snowDepthOpacity_->opacity(); }

private:
  QLabel* title_;
  std::array<PopoverThemeCard*, 4> cards_{};
  std::array<PopoverSliderRow*, 3> rows_{};
  QGraphicsOpacityEffect* snowDepthOpacity_;
  SettingsBinding settings_;
  std::function<void(SnowTheme)> onSelectTheme_;
};

}  // namespace mistvale
