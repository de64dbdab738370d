// The heads-up displays painted into images on Qt's offscreen platform, which needs no display.

#include "app/overlay/heads_up_painter.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <memory>

#include "core/localization/mistvale_strings.h"
#include "core/scene/christmas_blessing.h"
#include "support/offscreen_application.h"

namespace mistvale {
namespace {

// The pointer exists so that this call runs during static initialization, before any test starts.
// GoogleTest takes ownership of the environment and deletes it, so nothing here may.
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(
    new testing::OffscreenApplication<QGuiApplication>("mistvale_heads_up_qt_tests"));

// The fixed numbers in the tests below rest on this size: 720 is half its width, and 1440 - 24 is
// the pill's right edge.
constexpr QSize kScreen{1440, 900};

// The length is passed along because a string view need not end in a null character.
QString qText(std::string_view text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QImage blankScreen() {
  QImage image(kScreen, QImage::Format_ARGB32_Premultiplied);
  // A new QImage holds uninitialized pixels, so without this fill the ink checks would read
  // garbage.
  image.fill(Qt::transparent);
  return image;
}

QImage painted(const HeadsUpContent& content) {
  QImage image = blankScreen();
  QPainter painter(&image);
  HeadsUpPainter::paint(painter, QSizeF(kScreen), content);
  // The painter is ended by hand so that it no longer works on the image when the image is
  // returned.
  painter.end();
  return image;
}

// Keeps the picture beside the other test artifacts of the build.
// Keeps the picture for a person to look at, and checks that the file shows exactly it.
void keep(const QImage& image, const char* name) {
  const QString dir = QStringLiteral(MISTVALE_ARTIFACT_DIR);
  // A failed ASSERT returns from this function alone; the test that called it goes on with its
  // next picture.
  ASSERT_TRUE(QDir().mkpath(dir));
  const QString path = dir + "/" + name + ".png";
  ASSERT_TRUE(image.save(path));
  const QImage kept(path);
  ASSERT_FALSE(kept.isNull()) << path.toStdString();
  // Images of different formats never compare equal, and a PNG may load in another format than the
  // one it was saved from, so both sides are converted first.
  EXPECT_EQ(kept.convertToFormat(QImage::Format_ARGB32),
            image.convertToFormat(QImage::Format_ARGB32))
      << path.toStdString() << " differs from the painting";
}

// The picture over a dark blue backdrop, as it looks over the desktop.
QImage overBackdrop(const QImage& heads) {
  QImage image(kScreen, QImage::Format_ARGB32_Premultiplied);
  image.fill(QColor(38, 52, 84));
  QPainter painter(&image);
  painter.drawImage(0, 0, heads);
  return image;
}

// The bounds are inclusive because QRect's bottom() is top + height - 1: a height of 65 from row 0
// reads rows 0 to 64. The area must lie inside the image, since pixel() has no valid answer
// outside it.
bool hasInk(const QImage& image, const QRect& area) {
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      if (qAlpha(image.pixel(x, y)) > 0) return true;
    }
  }
  return false;
}

// Bright pixels (text) inside an area.
int brightPixels(const QImage& image, const QRect& area) {
  int count = 0;
  for (int y = area.top(); y <= area.bottom(); ++y) {
    for (int x = area.left(); x <= area.right(); ++x) {
      const QRgb p = image.pixel(x, y);
      // Blue is left out of the test, so a yellowish pixel counts as well as a white one. The
      // alpha bound keeps faint pixels from counting, however bright their colour.
      if (qAlpha(p) > 200 && qRed(p) > 200 && qGreen(p) > 200) ++count;
    }
  }
  return count;
}

// Fractions are cut off, not rounded: an x of 560.5 with a width of 320.7 becomes 560 and 320. The
// result can therefore miss a sliver at the right or bottom edge.
QRect qtRect(const Rect& r) {
  return QRect(static_cast<int>(r.x), static_cast<int>(r.y), static_cast<int>(r.width),
               static_cast<int>(r.height));
}

HeadsUpContent badgeContent(ResolvedLanguage language) {
  HeadsUpContent content;
  content.badge = qText(MistvaleStrings{language}.text(MistvaleStringKey::hudPlayModeSticky));
  return content;
}

HeadsUpContent cardContent(ResolvedLanguage language, bool withBadge) {
  const ChristmasBlessing& blessing = ChristmasBlessing::catalog()[0];
  HeadsUpContent content;
  // This replaces the whole content, so it has to come before the card is set, or the card would
  // be lost.
  if (withBadge) content = badgeContent(language);
  content.card =
      HeadsUpContent::Card{qText(blessing.icon) + "  " + qText(blessing.localizedTitle(language)),
                           qText(blessing.localizedMessage(language)), 1.0};
  return content;
}

TEST(HeadsUpPainter, BadgeIsPaintedAtTheTopCentreAndNothingElse) {
  for (const auto language : {ResolvedLanguage::en, ResolvedLanguage::zhHans}) {
    SCOPED_TRACE(rawValue(language));
    const HeadsUpContent content = badgeContent(language);
    QImage image = blankScreen();
    // Placing needs an image to measure for but paints nothing that is checked; the picture is
    // made separately further down.
    const HeadsUpPlacement placement = HeadsUpPainter::place(image, QSizeF(kScreen), content);
    ASSERT_TRUE(placement.badge.has_value());
    const Rect panel = placement.badge->panel;
    EXPECT_EQ(panel.y, 66);
    EXPECT_EQ(panel.height, 30);
    EXPECT_GE(panel.width, 320);
    // The tolerance of half a point allows for a panel whose left edge was moved to a whole point.
    EXPECT_NEAR(panel.x + panel.width * 0.5, 720, 0.5);
    EXPECT_FALSE(placement.pill.has_value());
    EXPECT_FALSE(placement.card.has_value());

    image = painted(content);
    // Asking for more than 40 bright pixels inside the label shows that text was drawn, which the
    // panel's fill alone might not.
    EXPECT_GT(brightPixels(image, qtRect(placement.badge->label)), 40);
    // Nothing above, below or beside the badge.
    EXPECT_FALSE(hasInk(image, QRect(0, 0, 1440, 65)));
    // The panel covers rows 66 to 95. This area runs from row 97 to the last row, 899, and leaves
    // row 96 unchecked.
    EXPECT_FALSE(hasInk(image, QRect(0, 97, 1440, 803)));
    // With a panel at x 560 the width is 559, so columns 0 to 558 are checked and the one touching
    // the panel is spared.
    EXPECT_FALSE(hasInk(image, QRect(0, 66, static_cast<int>(panel.x) - 1, 30)));
  }
}

TEST(HeadsUpPainter, PillSitsAtTheRightOnTheBadgesLine) {
  HeadsUpContent content;
  content.pill =
      qText(MistvaleStrings{ResolvedLanguage::en}.text(MistvaleStringKey::hudGestureWindGust));
  QImage image = painted(content);
  const HeadsUpPlacement placement = HeadsUpPainter::place(image, QSizeF(kScreen), content);
  ASSERT_TRUE(placement.pill.has_value());
  const Rect pill = placement.pill->panel;
  // The pill's bottom edge lines up with the badge's, 96 points below the top.
  EXPECT_EQ(pill.y + pill.height, 96);
  // The right edge is fixed at 1416, so a longer text makes the pill grow to the left.
  EXPECT_EQ(pill.x + pill.width, 1440 - 24);
  EXPECT_GE(pill.width, 96);
  EXPECT_TRUE(hasInk(image, qtRect(pill)));
  // All 900 rows left of the pill must be empty, which also shows that no badge or card is drawn
  // when the content has none.
  EXPECT_FALSE(hasInk(image, QRect(0, 0, static_cast<int>(pill.x) - 1, 900)));
}

TEST(HeadsUpPainter, CardHangsLowerWhileTheBadgeShows) {
  for (const auto language : {ResolvedLanguage::en, ResolvedLanguage::zhHans}) {
    SCOPED_TRACE(rawValue(language));
    QImage image = blankScreen();
    const auto alone = HeadsUpPainter::place(image, QSizeF(kScreen), cardContent(language, false));
    const auto withBadge =
        HeadsUpPainter::place(image, QSizeF(kScreen), cardContent(language, true));
    // Both cards are tested here because the lines below dereference them.
    ASSERT_TRUE(alone.card && withBadge.card);
    EXPECT_EQ(alone.card->card.y, 186);
    // The badge pushes the card down by 20 points, from 186 to 206.
    EXPECT_EQ(withBadge.card->card.y, 206);
    // The title sits above the message, both inside the card.
    EXPECT_LT(alone.card->title.y, alone.card->message.y);
    EXPECT_LE(alone.card->message.y + alone.card->message.height,
              alone.card->card.y + alone.card->card.height);
  }
}

TEST(HeadsUpPainter, CardOpacityFollowsItsFade) {
  HeadsUpContent content = cardContent(ResolvedLanguage::en, false);
  content.card->alpha = 0;
  const QImage invisible = painted(content);
  EXPECT_FALSE(hasInk(invisible, QRect(QPoint(0, 0), kScreen)));

  content.card->alpha = 1;
  const QImage full = painted(content);
  content.card->alpha = 0.5;
  const QImage half = painted(content);
  // The probe serves only to work out the placement, which is the same for the full and the half
  // picture because just the alpha differs.
  QImage probe = blankScreen();
  const auto placement = HeadsUpPainter::place(probe, QSizeF(kScreen), content);
  ASSERT_TRUE(placement.card.has_value());
  // A point of the card's fill away from its texts.
  const QPoint fill(static_cast<int>(placement.card->card.x) + 6,
                    static_cast<int>(placement.card->card.y + placement.card->card.height * 0.5));
  // Without this check a card that was never painted would pass the next one, as half of 0 is 0.
  EXPECT_GT(qAlpha(full.pixel(fill)), 0);
  // The margin of 3 levels out of 255 absorbs rounding: a full alpha of 200 accepts 97 to 103 at
  // half.
  EXPECT_NEAR(qAlpha(half.pixel(fill)), qAlpha(full.pixel(fill)) * 0.5, 3);
}

TEST(HeadsUpPainter, ChineseAndEmojiTextsAreMeasuredAndInked) {
  const auto zh = badgeContent(ResolvedLanguage::zhHans);
  QImage image = painted(zh);
  const auto placement = HeadsUpPainter::place(image, QSizeF(kScreen), zh);
  ASSERT_TRUE(placement.badge.has_value());
  // The bar is twice the 40 pixels asked of both languages in the badge test.
  EXPECT_GT(brightPixels(image, qtRect(placement.badge->label)), 80);
}

TEST(HeadsUpPainter, KeepsPicturesOfTheBadgeAndTheCardInBothLanguages) {
  // Each picture shows something over the backdrop, and its file shows exactly that.
  const auto keepPainted = [](const HeadsUpContent& content, const char* name) {
    SCOPED_TRACE(name);
    const QImage heads = painted(content);
    // Ink is looked for before the backdrop goes in, because the backdrop is opaque and would make
    // every picture pass.
    EXPECT_TRUE(hasInk(heads, heads.rect()));
    keep(overBackdrop(heads), name);
  };
  keepPainted(badgeContent(ResolvedLanguage::en), "play-mode-badge-en");
  keepPainted(badgeContent(ResolvedLanguage::zhHans), "play-mode-badge-zh-Hans");
  // This card is kept with the badge and the Chinese one without it, so the pictures show both
  // heights the card can hang at.
  HeadsUpContent en = cardContent(ResolvedLanguage::en, true);
  en.pill =
      qText(MistvaleStrings{ResolvedLanguage::en}.text(MistvaleStringKey::hudGestureWindGust));
  keepPainted(en, "blessing-card-en");
  HeadsUpContent zh = cardContent(ResolvedLanguage::zhHans, false);
  zh.pill = qText(
      MistvaleStrings{ResolvedLanguage::zhHans}.text(MistvaleStringKey::hudGesturePeaceFireworks));
  keepPainted(zh, "blessing-card-zh-Hans");
}

}  // namespace
}  // namespace mistvale
