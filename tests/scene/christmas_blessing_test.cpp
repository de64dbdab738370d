/*
 * Pins the catalogue of blessings and the deck that deals them in shuffled rounds. The catalogue
 * tests compare texts, icons, equality and hashing with literal values, so an edit to the data has
 * to be repeated here. The deck tests look at ids alone: a round is 32 deals, a new round begins
 * by itself when the last is used up, and the same seed gives the same sequence. Where two rounds
 * meet, the same blessing must not come twice in a row, and several seeds are run to cover that
 * case.
 */
#include "core/scene/christmas_blessing.h"

#include <gtest/gtest.h>

#include <set>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "allocation_counter/allocation_counter.h"
#include "core/scene/christmas_blessing_deck.h"
#include "core/scene/gift_popped_event.h"

namespace mistvale {
namespace {

// Takes the deck by reference, so successive calls carry on with the same sequence; the round
// tests rely on this.
std::vector<int> deal(ChristmasBlessingDeck& deck, int count) {
  std::vector<int> ids;
  for (int i = 0; i < count; ++i)
    ids.push_back(deck.next().id);
  return ids;
}

TEST(ChristmasBlessing, CatalogHoldsThirtyTwoInIdOrder) {
  const auto catalog = ChristmasBlessing::catalog();
  ASSERT_EQ(catalog.size(), 32u);
  for (std::size_t i = 0; i < catalog.size(); ++i) {
    SCOPED_TRACE(i);
    // Ids run from 1 without gaps, so id - 1 is the catalogue position. The exact-text and
    // first-deal tests below count on this.
    EXPECT_EQ(catalog[i].id, static_cast<int>(i) + 1);
    EXPECT_FALSE(catalog[i].icon.empty());
    EXPECT_FALSE(catalog[i].zhTitle.empty());
    EXPECT_FALSE(catalog[i].zhMessage.empty());
    EXPECT_FALSE(catalog[i].enTitle.empty());
    EXPECT_FALSE(catalog[i].enMessage.empty());
  }
  EXPECT_EQ(catalog[0].enTitle, "Holiday Blessing");
  EXPECT_EQ(catalog[31].zhMessage, "感恩这一年的每一程风景，圣诞快乐，明年会更好！");
  // Icons with the variation selector keep it.
  EXPECT_EQ(catalog[3].icon, "\u2744\uFE0F");
  EXPECT_EQ(catalog[9].icon, "\U0001F9E3");
}

TEST(ChristmasBlessing, LocalizedTextsFollowTheLanguage) {
  const ChristmasBlessing& b = ChristmasBlessing::catalog()[14];
  EXPECT_EQ(b.localizedTitle(ResolvedLanguage::en), "Zero-Bug Magic");
  EXPECT_EQ(b.localizedTitle(ResolvedLanguage::zhHans), "代码零 Bug 签");
  EXPECT_EQ(b.localizedMessage(ResolvedLanguage::en),
            "Santa's special buff: clean builds, steady focus, and an early cozy evening!");
  EXPECT_EQ(b.localizedMessage(ResolvedLanguage::zhHans),
            "圣诞老人特别加护：愿你打包一次过，灵感不断线，早点下班！");
}

TEST(ChristmasBlessing, EqualityAndHashCoverEveryField) {
  const auto catalog = ChristmasBlessing::catalog();
  std::unordered_set<ChristmasBlessing> set(catalog.begin(), catalog.end());
  // A size of 32 shows that no two entries compare equal, since the set would drop a duplicate.
  EXPECT_EQ(set.size(), 32u);
  ChristmasBlessing changed = catalog[0];
  // Changes a single field of a copy, so the inequality and the failed lookup below can come only
  // from enMessage.
  changed.enMessage = "Other";
  EXPECT_NE(changed, catalog[0]);
  EXPECT_EQ(set.count(changed), 0u);

  const GiftPoppedEvent event{10, 20, catalog[4]};
  EXPECT_EQ(event, (GiftPoppedEvent{10, 20, catalog[4]}));
  EXPECT_NE(event, (GiftPoppedEvent{10, 21, catalog[4]}));
  EXPECT_NE(event, (GiftPoppedEvent{10, 20, changed}));
}

TEST(ChristmasBlessingDeck, EachRoundDealsEveryBlessingOnce) {
  ChristmasBlessingDeck deck(12345);
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    const std::vector<int> ids = deal(deck, 32);
    // Thirty-two deals with 32 different ids leave no room for a repeat or a gap.
    EXPECT_EQ(std::set<int>(ids.begin(), ids.end()).size(), 32u);
    // The deck stays at 0 after the last deal; the next round is shuffled when next() is called
    // again.
    EXPECT_EQ(deck.remainingCount(), 0);
  }
}

TEST(ChristmasBlessingDeck, RoundsDifferAndNeverRepeatAcrossTheirBoundary) {
  for (std::uint64_t seed = 1; seed <= 200; ++seed) {
    SCOPED_TRACE(seed);
    ChristmasBlessingDeck deck(seed);
    const std::vector<int> first = deal(deck, 32);
    const std::vector<int> second = deal(deck, 32);
    EXPECT_NE(first, second);
    // Two separately shuffled rounds could meet with the same blessing on both sides, so the deck
    // has to prevent it across the boundary.
    EXPECT_NE(second.front(), first.back());
  }
}

TEST(ChristmasBlessingDeck, SameSeedSameSequenceAndZeroSeedFallsBack) {
  ChristmasBlessingDeck a(77);
  ChristmasBlessingDeck b(77);
  // Seventy deals cross two round boundaries, after 32 and after 64, so the later shuffles are
  // compared as well as the first.
  EXPECT_EQ(deal(a, 70), deal(b, 70));
  ChristmasBlessingDeck zero(0);
  ChristmasBlessingDeck fallback(ChristmasBlessingDeck::kZeroSeedFallback);
  // Forty deals go eight past the first round, so the fallback seed must match through a second
  // shuffle too.
  EXPECT_EQ(deal(zero, 40), deal(fallback, 40));
  ChristmasBlessingDeck other(78);
  ChristmasBlessingDeck again(77);
  EXPECT_NE(deal(other, 32), deal(again, 32));
}

TEST(ChristmasBlessingDeck, FirstDealFollowsTheShuffleByHand) {
  // One step of the shuffle worked by hand from seed 1: x = 1 advances to
  // 1 ^ (1 << 25) = 0x2000001, then ^= x >> 27 leaves it; j = (x × multiplier) mod 32 swaps
  // position 31 with position j.
  std::uint64_t x = 1;
  x ^= x >> 12;
  x ^= x << 25;
  x ^= x >> 27;
  ASSERT_EQ(x, 0x2000001u);
  // The product wraps at 64 bits, which leaves the remainder by 32 intact. Only the low five bits
  // matter: x gives 1 and the multiplier 0x1D gives 29, so j = 29 and the round ends with blessing
  // 30, as in the pinned order for seed 1 below.
  const std::uint64_t j = (x * 0x2545F4914F6CDD1DULL) % 32;
  ChristmasBlessingDeck deck(1);
  const std::vector<int> round = deal(deck, 32);
  // Position 31 is never touched again after the first step, and the first round has no
  // previous deal to avoid, so the round ends with the blessing at catalogue position j.
  EXPECT_EQ(round.back(), static_cast<int>(j) + 1);
}

struct TextCase {
  int id;
  std::string_view icon;
  std::string_view enTitle;
  std::string_view enMessage;
  std::string_view zhTitle;
};

TEST(ChristmasBlessing, TextsKeepTheirExactBytes) {
  // Em dashes, straight apostrophes, emoji with and without the variation selector, and
  // full-width punctuation are the easiest bytes to lose.
  const std::vector<TextCase> cases{
      {3, "\U0001F381", "Santa's Note",
       "Unwrap a little winter luck: every quiet effort will soon shine bright.", "驯鹿捎来的礼物"},
      {6, "\U0001F56F\uFE0F", "Hearthlight",
       "Outside it snows in silence; inside may warmth and good company surround you.", "壁炉微光"},
      {8, "\U0001F514", "Sleigh Bells",
       "Bright news is jingling its way to you\u2014stay hopeful and keep smiling.", "雪橇铃声"},
      {12, "\u2615\uFE0F", "Cocoa Pause",
       "Hold a warm mug, relax your shoulders\u2014you have done wonderfully this year.",
       "热可可时刻"},
      {19, "\u2B50\uFE0F", "Golden Moment",
       "No rush tonight\u2014this quiet shimmer right here is already a gift.", "闪耀瞬间"},
      {21, "\u2603\uFE0F", "Playful Heart",
       "May you always keep the simple joy of rolling snowballs and wondering at the sky.",
       "童心未泯"},
      {27, "\u2615\uFE0F", "Slow Winter Night",
       "Play a favorite tune, watch snow gather on the sill, and savor the calm.", "慢享冬夜"},
      {32, "\u2728", "Year-End Cheer",
       "Grateful for every mile this year\u2014Merry Christmas, and to an even brighter year "
       "ahead!",
       "岁末祈愿"},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(c.id);
    const ChristmasBlessing& b = ChristmasBlessing::catalog()[static_cast<std::size_t>(c.id - 1)];
    EXPECT_EQ(b.id, c.id);
    EXPECT_EQ(b.icon, c.icon);
    EXPECT_EQ(b.enTitle, c.enTitle);
    EXPECT_EQ(b.enMessage, c.enMessage);
    EXPECT_EQ(b.zhTitle, c.zhTitle);
  }
  // TextCase has no field for the Chinese message, so one is checked here, from the entry with id
  // 16.
  EXPECT_EQ(ChristmasBlessing::catalog()[15].zhMessage,
            "晚来天欲雪，能饮一杯无？愿你总有相聚的理由。");
}

TEST(ChristmasBlessingDeck, DealsAPinnedOrderForSeedOne) {
  // Worked out from the shuffle's definition, independently of this code.
  const std::vector<int> expected{2,  32, 23, 22, 25, 10, 18, 15, 11, 26, 7, 4,  28, 20, 16, 3,
                                  21, 8,  6,  27, 17, 19, 1,  9,  12, 24, 5, 13, 31, 14, 29, 30};
  ChristmasBlessingDeck deck(1);
  EXPECT_EQ(deal(deck, 32), expected);
}

TEST(ChristmasBlessingDeck, ANewRoundThatWouldRepeatSwapsItsFirstBlessingToTheEnd) {
  // With seed 77 the second round's shuffle puts blessing 7, the last of the first round,
  // first; it is dealt last instead, and blessing 30 opens the round.
  ChristmasBlessingDeck deck(77);
  // Sixty-four deals are two full rounds: index 31 closes the first, 32 opens the second and 63
  // closes it.
  const std::vector<int> ids = deal(deck, 64);
  EXPECT_EQ(ids[31], 7);
  EXPECT_EQ(ids[32], 30);
  EXPECT_EQ(ids[63], 7);
  EXPECT_EQ(deck.lastDeliveredID(), 7);
}

TEST(ChristmasBlessingDeck, NeverDealsTheSameBlessingTwiceInARow) {
  for (std::uint64_t seed = 1; seed <= 50; ++seed) {
    SCOPED_TRACE(seed);
    ChristmasBlessingDeck deck(seed);
    // Six rounds hold five boundaries for each seed, which gives the swap many chances to be
    // needed.
    const std::vector<int> ids = deal(deck, 32 * 6);
    for (std::size_t i = 1; i < ids.size(); ++i)
      ASSERT_NE(ids[i], ids[i - 1]) << i;
  }
}

TEST(ChristmasBlessingDeck, StartsEmptyAndDealsWithoutAllocating) {
  ChristmasBlessingDeck deck(5);
  EXPECT_EQ(deck.remainingCount(), 0);
  // Before the first deal there is no id to avoid, so the value is absent rather than 0.
  EXPECT_FALSE(deck.lastDeliveredID().has_value());
  // Counting starts after the constructor, so the check covers dealing and reshuffling but not
  // building the deck.
  const std::int64_t before = testing::allocationCount();
  int sum = 0;
  for (int i = 0; i < 100; ++i)
    sum += deck.next().id;
  EXPECT_EQ(testing::allocationCount() - before, 0);
  EXPECT_GT(sum, 0);
  // A hundred deals use three full rounds and 4 of the fourth, which leaves 28.
  EXPECT_EQ(deck.remainingCount(), 32 * 4 - 100);
}

}  // namespace
}  // namespace mistvale
