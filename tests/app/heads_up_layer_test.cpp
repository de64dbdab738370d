// The heads-up layer of an overlay view, on Qt's offscreen platform.

#include "app/overlay/heads_up_layer.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

namespace mistvale {
namespace {

TEST(HeadsUpLayer, ReportsOnlyRealChanges) {
  HeadsUpLayer layer;
  int changes = 0;
  layer.onChange = [&] { ++changes; };
  EXPECT_TRUE(layer.isEmpty());
  layer.setBadge("Play Mode");
  // Setting the text already shown is not a change, so the counter stays at 1 after two calls.
  layer.setBadge("Play Mode");
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(layer.isBadgeShown());
  layer.setPill(std::nullopt);
  EXPECT_EQ(changes, 1);
  layer.setPill("👋 Snow Gust");
  // The new pill and the removed badge count one each, which takes the counter from 1 to 3.
  layer.setBadge(std::nullopt);
  EXPECT_EQ(changes, 3);
  EXPECT_FALSE(layer.isBadgeShown());
  EXPECT_TRUE(layer.isPillShown());
  layer.setCard(std::nullopt);
  EXPECT_EQ(changes, 3);
}

TEST(HeadsUpLayer, CardFollowsItsOpacityAtEveryPaint) {
  HeadsUpLayer layer;
  double opacity = 0;
  // The card takes a function that reads the local by reference, so a later assignment to opacity
  // shows without another setCard.
  layer.setCard(HeadsUpCard{"🎄  Title", "Message", [&] { return opacity; }});
  ASSERT_TRUE(layer.isCardShown());
  EXPECT_DOUBLE_EQ(layer.content().card->alpha, 0);

  QImage image(1440, 900, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    layer.paint(painter, QSizeF(1440, 900));
  }
  // The image started fully transparent, so a pixel of 0 here means the paint left it alone.
  EXPECT_EQ(image.pixel(720, 220), 0u);

  opacity = 1;
  EXPECT_DOUBLE_EQ(layer.content().card->alpha, 1);
  {
    QPainter painter(&image);
    layer.paint(painter, QSizeF(1440, 900));
  }
  const auto placement = HeadsUpPainter::place(image, QSizeF(1440, 900), layer.content());
  ASSERT_TRUE(placement.card.has_value());
  // The probe point comes from the placement for the same content, so the test holds whatever
  // width the card is given.
  EXPECT_GT(qAlpha(image.pixel(static_cast<int>(placement.card->card.x) + 6,
                               static_cast<int>(placement.card->card.y) + 30)),
            0);
  layer.setCard(std::nullopt);
  EXPECT_TRUE(layer.isEmpty());
}

}  // namespace
}  // namespace mistvale
