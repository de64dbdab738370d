// The heads-up layer of an overlay view and the Qt timer, on Qt's offscreen platform.

#include "app/overlay/heads_up_layer.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QTimer>
#include <limits>

#include "app/overlay/heads_up_qt_timer.h"

namespace mistvale {
namespace {

TEST(HeadsUpLayer, ReportsOnlyRealChanges) {
  HeadsUpLayer layer;
  int changes = 0;
  layer.onChange = [&] { ++changes; };
  EXPECT_TRUE(layer.isEmpty());
  layer.setBadge("Play Mode");
  layer.setBadge("Play Mode");
  EXPECT_EQ(changes, 1);
  EXPECT_TRUE(layer.isBadgeShown());
  layer.setPill(std::nullopt);
  EXPECT_EQ(changes, 1);
  layer.setPill("👋 Snow Gust");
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
  layer.setCard(HeadsUpCard{"🎄  Title", "Message", [&] { return opacity; }});
  ASSERT_TRUE(layer.isCardShown());
  EXPECT_DOUBLE_EQ(layer.content().card->alpha, 0);

  QImage image(1440, 900, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  {
    QPainter painter(&image);
    layer.paint(painter, QSizeF(1440, 900));
  }
  EXPECT_EQ(image.pixel(720, 220), 0u);

  opacity = 1;
  EXPECT_DOUBLE_EQ(layer.content().card->alpha, 1);
  {
    QPainter painter(&image);
    layer.paint(painter, QSizeF(1440, 900));
  }
  const auto placement = HeadsUpPainter::place(image, QSizeF(1440, 900), layer.content());
  ASSERT_TRUE(placement.card.has_value());
  EXPECT_GT(qAlpha(image.pixel(static_cast<int>(placement.card->card.x) + 6,
                               static_cast<int>(placement.card->card.y) + 30)),
            0);
  layer.setCard(std::nullopt);
  EXPECT_TRUE(layer.isEmpty());
}

// Runs the event loop until `done` holds, at most a few seconds.
template <typename Done>
void runUntil(Done done) {
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (done()) loop.quit();
  });
  poll.start(1);
  QTimer::singleShot(5000, &loop, &QEventLoop::quit);
  loop.exec();
}

TEST(QtOneShotTimer, RunsOnceAndARestartReplacesThePendingWork) {
  QtOneShotTimer timer;
  int first = 0;
  int second = 0;
  timer.start(0.01, [&] { ++first; });
  EXPECT_TRUE(timer.isPending());
  timer.start(0.02, [&] { ++second; });
  runUntil([&] { return second > 0; });
  EXPECT_EQ(first, 0);
  EXPECT_EQ(second, 1);
  EXPECT_FALSE(timer.isPending());
}

TEST(QtOneShotTimer, CancelledWorkNeverRuns) {
  QtOneShotTimer timer;
  QtOneShotTimer witness;
  int cancelled = 0;
  bool witnessed = false;
  timer.start(0.01, [&] { ++cancelled; });
  timer.cancel();
  EXPECT_FALSE(timer.isPending());
  witness.start(0.03, [&] { witnessed = true; });
  runUntil([&] { return witnessed; });
  EXPECT_TRUE(witnessed);
  EXPECT_EQ(cancelled, 0);
}

TEST(QtOneShotTimer, WorkMayStartTheTimerAgain) {
  QtOneShotTimer timer;
  int runs = 0;
  std::function<void()> again = [&] {
    if (++runs < 2) timer.start(0.005, again);
  };
  timer.start(0.005, again);
  runUntil([&] { return runs >= 2; });
  EXPECT_EQ(runs, 2);
}

TEST(QtOneShotTimer, NonsenseDelaysRunSoon) {
  QtOneShotTimer timer;
  bool ran = false;
  timer.start(std::numeric_limits<double>::quiet_NaN(), [&] { ran = true; });
  runUntil([&] { return ran; });
  EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace mistvale
