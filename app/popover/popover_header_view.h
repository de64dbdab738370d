#pragma once

#include <QLabel>
#include <QPushButton>
#include <functional>
#include <optional>

#include "app/popover/popover_language_switch.h"
#include "app/popover/popover_section.h"
#include "app/popover/popover_wrapped_text.h"
#include "core/popover/popover_status_line.h"

namespace mistvale {

// The small filled circle before the status text.
class PopoverStatusDotView final : public QWidget {
  Q_OBJECT

public:
  explicit PopoverStatusDotView(QWidget* parent = nullptr);
  void setColor(const QColor& color);
  [[nodiscard]] QColor color() const { return color_; }

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  QColor color_;
};

// The popover's header: the snowflake, the name with the status line under it (a dot
// coloured by the state and a line of text), the language switch and the Pause/Resume
// button. The button follows the settings' isPaused alone; the status line and the switch
// follow the view state. Under them, while the settings cannot be saved, a notice says so.
class PopoverHeaderView final : public PopoverSection {
  Q_OBJECT

public:
  explicit PopoverHeaderView(QWidget* parent = nullptr);

  void present(const PopoverRendering& rendering) override;

  [[nodiscard]] QLabel* titleLabel() const { return title_; }
  [[nodiscard]] PopoverStatusDotView* statusDot() const { return statusDot_; }
  [[nodiscard]] QLabel* statusText() const { return statusText_; }
  [[nodiscard]] PopoverLanguageSwitch* languageSwitch() const { return languageSwitch_; }
  [[nodiscard]] QPushButton* pauseButton() const { return pauseButton_; }
  [[nodiscard]] PopoverWrappedText* settingsNotice() const { return settingsNotice_; }
  // The symbol the Pause/Resume button shows ("pause.fill" or "play.fill").
  [[nodiscard]] const QString& pauseSymbol() const { return pauseSymbol_; }

private:
  void applyAppearance(const PopoverAppearance& appearance);

  QLabel* icon_;
  QLabel* title_;
  PopoverStatusDotView* statusDot_;
  QLabel* statusText_;
  PopoverLanguageSwitch* languageSwitch_;
  QPushButton* pauseButton_;
  PopoverWrappedText* settingsNotice_;
  QString pauseSymbol_;
  std::optional<PopoverAppearance> appearance_;
  // The current rendering's callbacks.
  std::function<void(ResolvedLanguage)> onSelectLanguage_;
  std::function<void()> onTogglePause_;
};

}  // namespace mistvale
