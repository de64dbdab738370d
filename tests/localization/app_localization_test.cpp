/*
 * Settles which language the app speaks: a pinned choice comes first, then the default named in a
 * JSON file, then the first preferred language, and English when nothing else applies. The two
 * halves meet in an optional string. bundleDefaultLanguage takes the raw tag out of the first file
 * that exists, and AppLocalization::resolve trims and interprets such a tag. The resolve cases
 * touch no files, while the file tests write their JSON into a directory that lives for one test.
 */
#include "core/localization/app_localization.h"

#include <gtest/gtest.h>

#include <fstream>
#include <vector>

#include "support/log_capture.h"

namespace mistvale {
namespace {

struct ResolveCase {
  const char* name;
  AppLanguage choice;
  // Empty means that no default was given at all, unlike a string of blanks, which is given but
  // unusable. Both lead on to the preferred list.
  std::optional<std::string> bundleDefault;
  std::vector<std::string> preferred;
  ResolvedLanguage expected;
};

TEST(AppLocalization, Resolve) {
  using enum ResolvedLanguage;
  // A bundle tag matches whatever its case, its surrounding white space or its separator, so "
  // ZH-Hans\n" and "zh_CN" both give zhHans. The tag zh-TW is not accepted there, so that row
  // moves on to en-US and gives en. The preferred list is read more loosely: zh-Hant-TW as its
  // first entry does give zhHans.
  const ResolveCase cases[] = {
      {"pinned English beats everything", AppLanguage::en, "zh-Hans", {"zh-Hans-CN"}, en},
      {"pinned Chinese beats everything", AppLanguage::zhHans, "en", {"en-US"}, zhHans},
      {"bundle default with blanks and line break",
       AppLanguage::system,
       "  ZH-Hans\n",
       {"en-US"},
       zhHans},
      {"bundle zh-CN", AppLanguage::system, "zh-CN", {"en"}, zhHans},
      {"bundle zh_CN", AppLanguage::system, "zh_CN", {"en"}, zhHans},
      {"bundle zh", AppLanguage::system, "zh", {"en"}, zhHans},
      {"bundle zh-Hans-SG", AppLanguage::system, "zh-Hans-SG", {"en"}, zhHans},
      {"bundle en-GB", AppLanguage::system, "en-GB", {"zh-Hans"}, en},
      {"bundle en_US", AppLanguage::system, "en_US", {"zh-Hans"}, en},
      {"bundle EN", AppLanguage::system, "EN", {"zh-Hans"}, en},
      {"bundle zh-TW falls through", AppLanguage::system, "zh-TW", {"en-US"}, en},
      {"bundle zh-Hant falls through", AppLanguage::system, "zh-Hant", {"zh-Hant-TW"}, zhHans},
      {"bundle english falls through", AppLanguage::system, "english", {"zh-Hans"}, zhHans},
      {"bundle of blanks falls through", AppLanguage::system, "   ", {"zh-Hans"}, zhHans},
      {"empty bundle falls through", AppLanguage::system, "", {"zh-Hans"}, zhHans},
      {"first preferred zh-Hant-TW",
       AppLanguage::system,
       std::nullopt,
       {"zh-Hant-TW", "en-US"},
       zhHans},
      {"only the first preferred counts",
       AppLanguage::system,
       std::nullopt,
       {"en-US", "zh-Hans-CN"},
       en},
      {"preferred in capitals", AppLanguage::system, std::nullopt, {"ZH-CN"}, zhHans},
      {"nothing at all", AppLanguage::system, std::nullopt, {}, en},
      {"bundle unknown and nothing preferred", AppLanguage::system, "fr", {}, en},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(AppLocalization::resolve(c.choice, c.bundleDefault, c.preferred), c.expected);
  }
}

TEST(AppLocalization, InfoKeyName) {
  EXPECT_EQ(AppLocalization::defaultLanguageInfoKey, "MistvaleDefaultLanguage");
  EXPECT_EQ(AppLocalization::defaultLanguageInfoKey.size(), 23u);
}

class BundleDefaultLanguageTest : public ::testing::Test {
protected:
  void SetUp() override {
    // The test's own name is part of the path, so different tests of this fixture don't share
    // files even when they run side by side.
    directory_ =
        std::filesystem::temp_directory_path() /
        ("mistvale-app-info-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
         "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(directory_);
  }
  void TearDown() override { std::filesystem::remove_all(directory_); }

  std::filesystem::path write(const std::string& name, const std::string& contents) {
    const auto path = directory_ / name;
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the path is handed out. Opening it also empties an existing file, so a second
    // write under the same name replaces the contents.
    std::ofstream(path) << contents;
    return path;
  }

  std::filesystem::path directory_;
};

TEST_F(BundleDefaultLanguageTest, ReadsStringValue) {
  const std::vector<std::filesystem::path> files = {
      write("app-info.json", R"({"MistvaleDefaultLanguage": "zh-Hans", "other": 1})")};
  EXPECT_EQ(bundleDefaultLanguage(files), "zh-Hans");
}

TEST_F(BundleDefaultLanguageTest, FirstExistingFileWins) {
  // The missing file is passed over without ending the search, and a.json then settles the answer,
  // so the "zh" of b.json must not appear.
  const std::vector<std::filesystem::path> files = {
      directory_ / "missing.json", write("a.json", R"({"MistvaleDefaultLanguage": "en"})"),
      write("b.json", R"({"MistvaleDefaultLanguage": "zh"})")};
  EXPECT_EQ(bundleDefaultLanguage(files), "en");
}

TEST_F(BundleDefaultLanguageTest, NonStringMissingOrUnreadableGivesNothing) {
  struct Case {
    const char* name;
    const char* contents;
    bool logs;
  };
  // A JSON object without a usable string is an ordinary state and stays silent. Text that is not
  // JSON, or JSON whose top level is an array, is logged along with the file's name.
  const Case cases[] = {{"number value", R"({"MistvaleDefaultLanguage": 7})", false},
                        {"key missing", R"({"SomethingElse": "zh"})", false},
                        {"not JSON", "MistvaleDefaultLanguage=zh", true},
                        {"array", R"(["MistvaleDefaultLanguage"])", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::LogCapture log;
    const std::vector<std::filesystem::path> files = {write("info.json", c.contents)};
    EXPECT_FALSE(bundleDefaultLanguage(files).has_value());
    EXPECT_EQ(log.count() > 0, c.logs) << log.text();
    if (c.logs) {
      EXPECT_NE(log.text().find("info.json"), std::string::npos) << log.text();
    }
  }
}

TEST_F(BundleDefaultLanguageTest, NoFilesGivesNothing) {
  const std::vector<std::filesystem::path> none;
  EXPECT_FALSE(bundleDefaultLanguage(none).has_value());
  const std::vector<std::filesystem::path> missing = {directory_ / "nope.json"};
  EXPECT_FALSE(bundleDefaultLanguage(missing).has_value());
}

TEST_F(BundleDefaultLanguageTest, ReadsAgainOnEveryCall) {
  const std::vector<std::filesystem::path> files = {
      write("app-info.json", R"({"MistvaleDefaultLanguage": "en"})")};
  EXPECT_EQ(bundleDefaultLanguage(files), "en");
  write("app-info.json", R"({"MistvaleDefaultLanguage": "zh-CN"})");
  // The tag comes back as written, "zh-CN" and not a language value. A result cached from the
  // first call would still say "en" here.
  EXPECT_EQ(bundleDefaultLanguage(files), "zh-CN");
}

}  // namespace
}  // namespace mistvale
