/*
 * Checks how locale variables become an ordered list of language tags, and that this list leads
 * the resolver to the right app language. The variables come from a map through an injected
 * lookup, so the language tests do not depend on the environment they run in. The last test is
 * separate and checks the two places where the app info file is looked for.
 */
#include "platform/localization/environment_preferred_languages.h"

#include <gtest/gtest.h>

#include <map>

#include "core/localization/app_localization.h"
#include "platform/localization/app_info_files.h"

namespace mistvale {
namespace {

using Environment = std::map<std::string, std::string>;

std::vector<std::string> languagesFor(const Environment& environment) {
  // The map is captured by value, so the lookup owns its data. It returns std::nullopt for a
  // variable that is absent and an empty string for one set to nothing, which the empty LC_ALL row
  // needs.
  EnvironmentPreferredLanguages source([environment](const char* name) {
    auto it = environment.find(name);
    return it == environment.end() ? std::nullopt : std::optional<std::string>(it->second);
  });
  return source.preferredLanguages();
}

// LANGUAGE adds to the locale's own language and does not replace it: ":fr::" with en_US gives fr,
// then en-US. Repeats keep their first place only.
TEST(EnvironmentPreferredLanguages, ReadsTheLocaleVariables) {
  struct Case {
    const char* name;
    Environment environment;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"nothing set", {}, {}},
      {"LANG only", {{"LANG", "zh_CN.UTF-8"}}, {"zh-CN"}},
      {"LC_ALL beats LANG", {{"LC_ALL", "en_US.UTF-8"}, {"LANG", "zh_CN.UTF-8"}}, {"en-US"}},
      {"LC_MESSAGES beats LANG",
       {{"LC_MESSAGES", "zh_TW.UTF-8"}, {"LANG", "en_GB.UTF-8"}},
       {"zh-TW"}},
      {"empty LC_ALL is skipped", {{"LC_ALL", ""}, {"LANG", "de_DE"}}, {"de-DE"}},
      {"LANGUAGE list comes first",
       {{"LANGUAGE", "zh_CN:en_US:zh_CN"}, {"LANG", "en_US.UTF-8"}},
       {"zh-CN", "en-US"}},
      {"LANGUAGE ignored under the C locale", {{"LANGUAGE", "zh_CN"}, {"LANG", "C"}}, {}},
      {"LANGUAGE ignored without a locale", {{"LANGUAGE", "zh_CN"}}, {}},
      {"POSIX names no language", {{"LC_ALL", "POSIX"}}, {}},
      {"C.UTF-8 names no language", {{"LANG", "C.UTF-8"}}, {}},
      {"modifier dropped", {{"LANG", "sr_RS.UTF-8@latin"}}, {"sr-RS"}},
      {"empty LANGUAGE entries skipped",
       {{"LANGUAGE", ":fr::"}, {"LANG", "en_US"}},
       {"fr", "en-US"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(languagesFor(c.environment), c.expected);
  }
}

TEST(EnvironmentPreferredLanguages, FeedsTheResolver) {
  const auto chinese = languagesFor({{"LANG", "zh_CN.UTF-8"}});
  EXPECT_EQ(AppLocalization::resolve(AppLanguage::system, std::nullopt, chinese),
            ResolvedLanguage::zhHans);
  // The C locale yields an empty list, and the resolver then falls back to English.
  const auto none = languagesFor({{"LANG", "C"}});
  EXPECT_EQ(AppLocalization::resolve(AppLanguage::system, std::nullopt, none),
            ResolvedLanguage::en);
}

TEST(AppInfoFiles, LooksBesideTheExecutableThenInShare) {
  const auto files = appInfoFiles();
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].filename(), "app-info.json");
  // Finds the executable's directory by looking for this test's own binary, so the name here must
  // follow the build target's.
  EXPECT_TRUE(
      std::filesystem::exists(files[0].parent_path() / "mistvale_platform_localization_tests"));
  EXPECT_EQ(files[1].parent_path().filename(), "mistvale");
  EXPECT_EQ(files[1].parent_path().parent_path().filename(), "share");
}

}  // namespace
}  // namespace mistvale
