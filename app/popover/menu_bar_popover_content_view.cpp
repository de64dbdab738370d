/*
 * Builds the popover's column once and then pushes state through it. Sections and footer items
 * join after construction, and each addition chains the Tab order anew but renders nothing, so a
 * new part gets its state at the next rendering. A rendering stores its inputs and hands them,
 * with the appearance, to each registered part; a change of appearance reuses the stored inputs.
 */
#include "app/popover/menu_bar_popover_content_view.h"

#include <QPainter>
#include <QVBoxLayout>

#include "app/popover/popover_divider.h"
#include "app/popover/popover_header_view.h"
#include "app/popover/popover_middle_area.h"
#include "core/app/popover_height.h"

namespace mistvale {
namespace {

constexpr int kHorizontalPadding = 14;

// The hairline that sets the popover off from a desktop of the same shade. It lies above
// the parts, which paint their own ground up to the edge, and lets every click through.
class PopoverOutline final : public QWidget {
public:
  explicit PopoverOutline(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
  }
  void setColor(const QColor& color) {
    color_ = color;
    update();
  }

protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.setPen(color_);
    painter.setBrush(Qt::NoBrush);
    // The half-pixel inset centres the one-pixel pen on the outermost pixels: a width of 338 gives
    // edges at 0.5 and 337.5. Without it, half of the line would fall outside the widget and be
    // clipped.
    painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
  }

private:
  QColor color_;
};

QColor outlineColor(const PopoverAppearance& appearance) {
  return PopoverAppearance::withOpacity(appearance.primary, 0.2);
}

// The widgets of `layout` that Tab reaches, in the layout's order, looking into nested
// layouts and into the layouts of widgets that are no control themselves.
void collectKeyboardControls(const QLayout* layout, std::vector<QWidget*>& controls) {
  // Ends the recursion for a widget that has no layout and for a spacer, whose item yields neither
  // widget nor layout.
  if (layout == nullptr) return;
  for (int i = 0; i < layout->count(); ++i) {
    QLayoutItem* item = layout->itemAt(i);
    if (QWidget* widget = item->widget()) {
      // Tests the Tab bit, which StrongFocus and WheelFocus also contain and ClickFocus does not.
      // A widget that has it is taken whole, and its own children are not searched.
      if (widget->focusPolicy() & Qt::TabFocus) {
        controls.push_back(widget);
      } else {
        collectKeyboardControls(widget->layout(), controls);
      }
    } else {
      collectKeyboardControls(item->layout(), controls);
    }
  }
}

}  // namespace

double MenuBarPopoverContentView::maxPopoverHeightForVisibleHeight(double visibleHeight) {
  // The namespace is needed: unqualified, the name would find this member function and call itself
  // without end.
  return mistvale::maxPopoverHeightForVisibleHeight(visibleHeight);
}

MenuBarPopoverContentView::MenuBarPopoverContentView(const PopoverAppearance& appearance,
                                                     PopoverExpandedGroups expanded,
                                                     QWidget* parent)
    : QWidget(parent),
      appearance_(appearance),
      showSystemOptions_(expanded.showSystemOptions),
      showGestureGuide_(expanded.showGestureGuide),
      header_(new PopoverHeaderView(this)),
      middle_(new PopoverMiddleArea(popoverWidth, this)),
      footer_(new QWidget(this)),
      footerLayout_(new QHBoxLayout(footer_)),
      outline_(new PopoverOutline(this)) {
  setObjectName("popover-content");
  setFixedWidth(popoverWidth);
  setAutoFillBackground(true);

  footerLayout_->setContentsMargins(kHorizontalPadding, 10, kHorizontalPadding, 12);
  footerLayout_->setSpacing(8);

  auto* topDivider = new PopoverDivider(kHorizontalPadding, this);
  auto* bottomDivider = new PopoverDivider(kHorizontalPadding, this);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // Holds the view at the layout's size hint, so its height follows the parts as they grow and
  // shrink.
  column->setSizeConstraint(QLayout::SetFixedSize);
  column->addWidget(header_);
  column->addWidget(topDivider);
  column->addWidget(middle_);
  column->addWidget(bottomDivider);
  column->addWidget(footer_);
  // The middle area and the footer are only containers here; what they hold is registered piece by
  // piece as it is added.
  parts_ = {header_, topDivider, bottomDivider};
  setPalette(appearance_.palette());
  static_cast<PopoverOutline*>(outline_)->setColor(outlineColor(appearance_));
  // The outline was created before the two dividers, and later siblings stack higher, so it has to
  // be raised above them.
  outline_->raise();
}

void MenuBarPopoverContentView::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The outline is in no layout, so it has to be sized by hand whenever the view changes.
  outline_->setGeometry(rect());
  outline_->raise();
}

// The first section gets no divider and each later one brings its own in front: three calls
// register section, divider, section, divider, section.
void MenuBarPopoverContentView::addMiddleSection(PopoverSection* section) {
  // Sections are separated by dividers that have no padding of their own.
  if (middle_->column()->layout()->count() > 0) {
    auto* divider = new PopoverDivider(0);
    middle_->addSection(divider);
    parts_.push_back(divider);
  }
  middle_->addSection(section);
  parts_.push_back(section);
  orderKeyboardFocus();
}

void MenuBarPopoverContentView::addFooterItem(PopoverSection* item) {
  // An item that grows takes the row's spare width (and places its controls in it itself).
  if (item->sizePolicy().horizontalPolicy() & QSizePolicy::ExpandFlag) {
    // With a stretch of 1 and no alignment the item fills its cell; in the other case it keeps its
    // own width and is centred vertically.
    footerLayout_->addWidget(item, 1);
  } else {
    footerLayout_->addWidget(item, 0, Qt::AlignVCenter);
  }
  parts_.push_back(item);
  orderKeyboardFocus();
}

std::vector<QWidget*> MenuBarPopoverContentView::keyboardControls() const {
  std::vector<QWidget*> controls;
  collectKeyboardControls(header_->layout(), controls);
  collectKeyboardControls(middle_->column()->layout(), controls);
  collectKeyboardControls(footer_->layout(), controls);
  return controls;
}

// Rebuilds the whole chain, since Qt puts a newly created widget last and a section added after
// the footer items would otherwise be reached after them. Controls A, B and C are linked as A to
// B, then B to C; with fewer than two there is nothing to link.
void MenuBarPopoverContentView::orderKeyboardFocus() {
  const std::vector<QWidget*> controls = keyboardControls();
  for (std::size_t i = 1; i < controls.size(); ++i)
    QWidget::setTabOrder(controls[i - 1], controls[i]);
}

PopoverViewFlag MenuBarPopoverContentView::systemOptionsFlag() {
  // Both functions capture this view, so the flag must not be used after the view is gone. Writing
  // only stores the value; it does not render.
  return {[this] { return showSystemOptions_; },
          [this](bool shown) { showSystemOptions_ = shown; }};
}

PopoverViewFlag MenuBarPopoverContentView::gestureGuideFlag() {
  return {[this] { return showGestureGuide_; }, [this](bool shown) { showGestureGuide_ = shown; }};
}

void MenuBarPopoverContentView::present(const MenuBarPopoverViewState& viewState,
                                        const SettingsBinding& settings,
                                        const MenuBarPopoverActions& actions,
                                        std::optional<double> maxPopoverHeight) {
  // Kept as members so that a later change of appearance can render again without the caller.
  viewState_ = viewState;
  settings_ = settings;
  actions_ = actions;
  middle_->setMaxPopoverHeight(maxPopoverHeight);
  renderParts();
}

void MenuBarPopoverContentView::setAppearance(const PopoverAppearance& appearance) {
  if (appearance == appearance_) return;
  appearance_ = appearance;
  setPalette(appearance_.palette());
  static_cast<PopoverOutline*>(outline_)->setColor(outlineColor(appearance_));
  // Nothing to repaint with before the first rendering.
  if (settings_.get) renderParts();
}

void MenuBarPopoverContentView::renderParts() {
  const PopoverRendering rendering{viewState_, settings_, actions_, appearance_};
  for (PopoverSection* part : parts_)
    part->present(rendering);
}

}  // namespace mistvale
