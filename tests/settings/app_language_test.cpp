/*
 * Pins the text forms of the two language enumerations in both directions, the short labels, and
 * the conversion from ResolvedLanguage to AppLanguage.
 */
#include "core/settings/app_language.h"

#include <gtest/gtest.h>

namespace mistvale {
namespace {

TEST(AppLanguage, RawValuesAndConstruction) {
  EXPECT_EQ(rawValue(AppLanguage::system), "system");
  EXPECT_EQ(rawValue(AppLanguage::zhHans), "zh-Hans");
  EXPECT_EQ(rawValue(AppLanguage::en), "en");
  EXPECT_EQ(fromRawValue<AppLanguage>("zh-Hans"), AppLanguage::zhHans);
  // Lookup is case-sensitive: a string that differs only in case gives no value rather than the
  // nearest match.
  EXPECT_FALSE(fromRawValue<AppLanguage>("zh-hans").has_value());
  EXPECT_FALSE(fromRawValue<AppLanguage>("EN").has_value());
  const auto all = allCases<AppLanguage>();
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0], AppLanguage::system);
  EXPECT_EQ(all[2], AppLanguage::en);
}

TEST(ResolvedLanguage, LabelsAndPinnedSetting) {
  EXPECT_EQ(rawValue(ResolvedLanguage::zhHans), "zh-Hans");
  EXPECT_EQ(rawValue(ResolvedLanguage::en), "en");
  EXPECT_EQ(shortLabel(ResolvedLanguage::zhHans), "中文");
  EXPECT_EQ(shortLabel(ResolvedLanguage::en), "EN");
  EXPECT_EQ(appLanguage(ResolvedLanguage::zhHans), AppLanguage::zhHans);
  EXPECT_EQ(appLanguage(ResolvedLanguage::en), AppLanguage::en);
  EXPECT_EQ(fromRawValue<ResolvedLanguage>("en"), ResolvedLanguage::en);
  // system exists only as an AppLanguage; a ResolvedLanguage is a concrete language, so this name
  // must not convert.
  EXPECT_FALSE(fromRawValue<ResolvedLanguage>("system").has_value());
}

}  // namespace
}  // namespace mistvale
