/*
 * Holds the constant table of blessings and the functions that read it: language selection, access
 * to the whole table and hashing. The entry at position p has id p + 1, and a deck that shuffles
 * positions relies on the table holding exactly 32 entries with distinct ids. Reordering the
 * entries changes which blessing a given seed deals. Icons repeat (ids 1, 13 and 25 share one), so
 * only the id tells entries apart at a glance.
 */
#include "core/scene/christmas_blessing.h"

#include "core/base/hash_combine.h"

namespace mistvale {

namespace {

// The catalogue, in id order. The texts are the product's own and are shown as they stand.
constexpr std::array<ChristmasBlessing, 32> kCatalog{{
    {1, "🎄", "圣诞祝福签", "愿这个冬夜的每一片雪，都落成明年的好运与安稳。", "Holiday Blessing",
     "May every snowflake tonight settle into quiet joy and good fortune ahead."},
    {2, "✨", "冬夜暖意", "圣诞快乐！愿屏幕前忙碌的你，今夜有暖灯、热茶与好梦。", "Winter Warmth",
     "Merry Christmas! Wishing you warm lights, hot cocoa, and gentle rest tonight."},
    {3, "🎁", "驯鹿捎来的礼物", "拆开这份冬日好运签：所有坚持终会在某个清晨发光。", "Santa's Note",
     "Unwrap a little winter luck: every quiet effort will soon shine bright."},
    {4, "❄️", "初雪心愿", "瑞雪纷飞，万事顺遂，愿你心里始终住着一盏不灭的暖灯。",
     "First Snow Wish",
     "As snow drifts gently down, may your heart always keep a warm, steady glow."},
    {5, "🦌", "鲁道夫的指引", "迷雾散尽，红鼻指引方向，新的一年只管勇敢奔赴热爱。",
     "Rudolph's Glow",
     "Through winter mist, a bright light guides your path toward what you love."},
    {6, "🕯️", "壁炉微光", "窗外雪落无声，愿你身边常有懂你的人和热腾腾的烟火气。",
     "Hearthlight",
     "Outside it snows in silence; inside may warmth and good company surround you."},
    {7, "⭐️", "树顶星愿", "点亮圣诞树顶的那颗星，也点亮你藏在心底的小愿望。", "Tree-Top Star",
     "Light the star atop the tree, and let your quietest wishes come true."},
    {8, "🔔", "雪橇铃声", "叮叮当当的好消息正在路上，请保持期待，保持好心情。", "Sleigh Bells",
     "Bright news is jingling its way to you—stay hopeful and keep smiling."},
    {9, "☃️", "雪人微笑", "工作再忙，也别忘了给自己放五分钟假，看看窗上的小雪花。",
     "Snowman's Smile", "Even on busy days, take five calm minutes to watch the snowfall."},
    {10, "🧣", "红围巾祝福", "天冷添衣，心暖常笑，愿你的冬天温柔又敞亮。", "Cozy Scarf",
     "Bundle up warm, laugh often, and let this winter treat you kindly."},
    {11, "🌟", "星尘奇遇", "愿你不期而遇的惊喜，比今晚飘落的雪花还要多。", "Stardust Surprise",
     "May unexpected delights find you more often than snowflakes tonight."},
    {12, "☕️", "热可可时刻", "捧一杯热饮，松一松肩膀，你今年已经做得很棒啦。", "Cocoa Pause",
     "Hold a warm mug, relax your shoulders—you have done wonderfully this year."},
    {13, "🎄", "常青祝愿", "如松柏常青，如冬阳和煦，愿健康与灵感始终相伴。", "Evergreen Peace",
     "Like evergreens in winter, may your health and inspiration stay vibrant."},
    {14, "🎁", "平安夜好签", "岁岁常欢愉，年年皆胜意，愿平安喜乐常驻你左右。", "Peaceful Eve",
     "Wishing you peaceful nights, bright mornings, and joy in every season."},
    {15, "✨", "代码零 Bug 签", "圣诞老人特别加护：愿你打包一次过，灵感不断线，早点下班！",
     "Zero-Bug Magic",
     "Santa's special buff: clean builds, steady focus, and an early cozy evening!"},
    {16, "❄️", "冬日诗签", "晚来天欲雪，能饮一杯无？愿你总有相聚的理由。", "Winter Verse",
     "When evening snow gathers, may you always have someone dear to toast with."},
    {17, "🦌", "极光好运", "把烦恼交给风雪带走，把轻盈和幸运留给明天的自己。", "Aurora Luck",
     "Let the winter breeze carry worries away and leave room for fresh luck."},
    {18, "🕯️", "平安喜乐", "愿你所念皆如愿，所行化坦途，多喜乐，长安宁。", "Serene Joy",
     "May your paths be smooth, your hopes fulfilled, and your days serene."},
    {19, "⭐️", "闪耀瞬间", "不必急着赶路，此刻落在指尖的微光本身就是礼物。", "Golden Moment",
     "No rush tonight—this quiet shimmer right here is already a gift."},
    {20, "🔔", "节日回响", "钟声敲响冬日序曲，愿新章满载热爱与自由。", "Festive Chime",
     "Bells ring in a bright new chapter filled with passion and freedom."},
    {21, "☃️", "童心未泯", "愿你永远保有堆雪人般的简单快乐，对世界充满好奇。", "Playful Heart",
     "May you always keep the simple joy of rolling snowballs and wondering at the sky."},
    {22, "🎁", "满载而归", "今年种下的每一颗种子，来年都会在春天悄悄开花。", "Full Sleigh",
     "Every seed you planted this year will quietly bloom when spring arrives."},
    {23, "✨", "暖灯相候", "无论多晚回家，愿总有一盏温暖的灯为你亮着。", "Warm Welcome",
     "However late the evening, may a gentle golden light always welcome you home."},
    {24, "❄️", "冰晶祝语", "每一片雪花都独一无二，正如认真生活、闪闪发光的你。",
     "Unique Crystal", "No two snowflakes are alike—just like your own bright spark in the world."},
    {25, "🎄", "圣诞奇迹", "好事正在酝酿中，也许就在下一次抬头看雪的瞬间发生。", "Holiday Wonder",
     "Something wonderful is brewing—perhaps just one snowfall away."},
    {26, "🦌", "顺风顺水", "雪橇乘风而行，愿你接下来的每一个计划都顺风又顺心。", "Tailwind Ahead",
     "Like a sleigh riding the night wind, may your next plans glide effortlessly."},
    {27, "☕️", "慢享冬夜", "听一首老歌，看雪落窗台，把今晚的节奏调慢半拍吧。",
     "Slow Winter Night",
     "Play a favorite tune, watch snow gather on the sill, and savor the calm."},
    {28, "⭐️", "心想事成", "许个愿吧！驯鹿已经把你的心愿写进了今年的圣诞清单。", "Make a Wish",
     "Make a wish! The reindeer just added it to the top of Santa's list."},
    {29, "🕯️", "温柔以待", "愿这个冬天待你温柔，愿所有的奔赴都有回响。", "Gentle Season",
     "May this winter treat you gently and answer every heartfelt step."},
    {30, "🔔", "欢喜相逢", "愿久别重逢皆是欢喜，愿日常琐碎也闪着温暖的光。", "Joyful Reunion",
     "May sweet reunions await and everyday moments sparkle with warmth."},
    {31, "🎁", "双倍幸运", "恭喜抽中圣诞隐藏好签：接下来一周好运与好眠双倍加成！", "Double Fortune",
     "Lucky draw! Double cozy sleep and good fortune unlocked for the week ahead."},
    {32, "✨", "岁末祈愿", "感恩这一年的每一程风景，圣诞快乐，明年会更好！", "Year-End Cheer",
     "Grateful for every mile this year—Merry Christmas, and to an even brighter year ahead!"},
}};

}  // namespace

// Simplified Chinese selects the Chinese title and any other resolved language falls back to
// English, so a language added later would show English until it gets its own case here. Blessing
// 4 gives "初雪心愿" for zhHans and "First Snow Wish" otherwise. For a catalogue entry the returned
// view stays valid after the blessing itself is gone, because it points at a string literal.
std::string_view ChristmasBlessing::localizedTitle(ResolvedLanguage language) const {
  return language == ResolvedLanguage::zhHans ? zhTitle : enTitle;
}

// Must branch on the same condition as localizedTitle; if the two differed, a card could pair a
// title in one language with a message in the other. An empty text is returned as it is, without
// falling back to the other language.
std::string_view ChristmasBlessing::localizedMessage(ResolvedLanguage language) const {
  return language == ResolvedLanguage::zhHans ? zhMessage : enMessage;
}

// The span takes its length from the array type, so it covers 32 entries whatever the initialiser
// holds: a removed row would leave a blank entry with id 0 at the end, while an extra row would
// not compile. Callers may keep the span, since the table lives as long as the program.
std::span<const ChristmasBlessing> ChristmasBlessing::catalog() {
  return kCatalog;
}

// Covers the same fields as the defaulted equality, so equal blessings hash alike; a field added
// to the struct takes part in equality by itself but has to be added here by hand. The std::hash
// specialisation that calls this is noexcept, so an exception escaping from here would end the
// program.
std::size_t ChristmasBlessing::hash() const {
  std::size_t seed = std::hash<int>{}(id);
  // Hashing a string view reads its characters, not its address, which matches how equality
  // compares the texts: two blessings with the same words in different storage still get the same
  // hash.
  for (std::string_view text : {icon, zhTitle, zhMessage, enTitle, enMessage}) {
    hashCombine(seed, std::hash<std::string_view>{}(text));
  }
  return seed;
}

}  // namespace mistvale
