#pragma once

#include <QAbstractButton>
#include <array>
#include <functional>
#include <optional>

#include "app/popover/popover_push_button.h"
#include "app/popover/popover_section.h"
#include "app/popover/popover_symbol_label.h"
#include "app/popover/popover_wrapped_text.h"
#include "core/vocabulary/winter_wallpaper_preset.h"

namespace mistvale {

// One wallpaper card: a small painting of the preset above its name. The active card has
// an accent ground and a check mark in the painting's corner.
class PopoverWallpaperCard final : public QAbstractButton {
  Q_OBJECT

public:
  explicit PopoverWallpaperCard(WinterWallpaperPreset preset, QWidget* parent = nullptr);

  void applyState(const QString& name, bool active, const PopoverAppearance& appearance);
  [[nodiscard]] WinterWallpaperPreset preset() const { return preset_; }
  [[nodiscard]] bool isActiveCard() const { return active_; }
  [[nodiscard]] QSize sizeHint() const override;
  [[nodiscard]] QSize minimumSizeHint() const override;

protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

private:
  void paintArt(QPainter& painter, const QRectF& art) const;

  WinterWallpaperPreset preset_;
  bool active_ = false;
  std::optional<PopoverAppearance> appearance_;
};

// The winter wallpaper section: the title with the Restore Original button, one card per
// preset and the last notice of the wallpaper road. It only asks: a card asks for its
// preset, the button for the user's own pictures back; while a wallpaper is being applied
// every card and the button are disabled.
class PopoverWallpaperSection final : public PopoverSection {
  Q_OBJECT

public:
  explicit PopoverWallpaperSection(QWidget* parent = nullptr);

  void present(const PopoverRendering& rendering) override;

  [[nodiscard]] PopoverSymbolLabel* title() const { return title_; }
  [[nodiscard]] PopoverPushButton* restoreButton() const { return restore_; }
  [[nodiscard]] PopoverWallpaperCard* card(WinterWallpaperPreset preset) const;
  [[nodiscard]] PopoverWrappedText* notice() const { return notice_; }

private:
  PopoverSymbolLabel* title_;
  PopoverPushButton* restore_;
  std::array<PopoverWallpaperCard*, 3> cards_{};
  PopoverWrappedText* notice_;
  std::function<void(WinterWallpaperPreset)> onSelectWallpaper_;
  std::function<void()> onRestoreWallpaper_;
};

}  // namespace mistvale
