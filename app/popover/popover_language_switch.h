#pragma once

#include <QAbstractButton>
#include <QWidget>
#include <functional>

#include "app/popover/popover_appearance.h"
#include "core/settings/app_language.h"

namespace mistvale {

// One language of the switch: its short name on a rounded accent fill while it is the
// language shown, plain secondary text otherwise.
class PopoverLanguageButton final : public QAbstractButton {
  Q_OBJECT

public:
  PopoverLanguageButton(ResolvedLanguage language, QWidget* parent = nullptr);

  [[nodiscard]] ResolvedLanguage language() const { return language_; }
  [[nodiscard]] bool isSelectedLanguage() const { return selected_; }
  void applyState(bool selected, const PopoverAppearance& appearance);

  [[nodiscard]] QSize sizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  [[nodiscard]] QFont labelFont(bool selected) const;

  ResolvedLanguage language_;
  bool selected_ = false;
  QColor accent_;
  QColor secondary_;
};

// The header's compact switch between the two interface languages, Chinese first. Pressing
// a language asks for it, also when it is already shown; which one is highlighted changes
// only with the next rendering.
class PopoverLanguageSwitch final : public QWidget {
  Q_OBJECT

public:
  explicit PopoverLanguageSwitch(QWidget* parent = nullptr);

  // Highlights `selected`.
  void applyState(ResolvedLanguage selected, const PopoverAppearance& appearance);
  [[nodiscard]] PopoverLanguageButton* button(ResolvedLanguage language) const;

  // Called with the language pressed.
  std::function<void(ResolvedLanguage)> onSelect;

protected:
  void paintEvent(QPaintEvent* event) override;

private:
  PopoverLanguageButton* chinese_;
  PopoverLanguageButton* english_;
  QColor fill_;
  QColor border_;
};

}  // namespace mistvale
