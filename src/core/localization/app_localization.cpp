/*
 * Settles on one of two languages, zhHans or en. An explicit choice wins, then a recognised bundle
 * default, then the first preferred language, with en as the last resort. bundleDefaultLanguage
 * returns the text from a JSON file as it stands; resolve does the trimming, lowercasing and
 * matching of such a value.
 */
#include "core/localization/app_localization.h"

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <system_error>

#include "core/base/log.h"

namespace mistvale {
namespace {

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Changes ASCII letters only, whatever the locale; other bytes, such as those of UTF-8 sequences,
// pass through.
std::string lowercase(std::string_view text) {
  std::string lowered(text);
  std::transform(lowered.begin(), lowered.end(), lowered.begin(), [](unsigned char c) {
    return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  });
  return lowered;
}

std::string trimmedLowercase(std::string_view text) {
  while (!text.empty() && isBlank(text.front()))
    text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back()))
    text.remove_suffix(1);
  return lowercase(text);
}

std::optional<ResolvedLanguage> languageOfBundleDefault(std::string_view value) {
  const std::string code = trimmedLowercase(value);
  if (code.empty()) return std::nullopt;
  // "zh-Hans-CN" matches by its prefix, while "zh-TW" matches nothing here and leaves the decision
  // to the preferred languages.
  if (code == "zh-hans" || code == "zh" || code == "zh-cn" || code == "zh_cn" ||
      code.starts_with("zh-hans")) {
    return ResolvedLanguage::zhHans;
  }
  // The separator is required, so "en-GB" counts but "english" does not.
  if (code == "en" || code.starts_with("en-") || code.starts_with("en_")) {
    return ResolvedLanguage::en;
  }
  return std::nullopt;
}

}  // namespace

ResolvedLanguage AppLocalization::resolve(AppLanguage choice,
                                          const std::optional<std::string>& bundleDefault,
                                          std::span<const std::string> preferredLanguages) {
  if (choice == AppLanguage::zhHans) return ResolvedLanguage::zhHans;
  if (choice == AppLanguage::en) return ResolvedLanguage::en;

  if (bundleDefault) {
    // An unrecognised or blank default is passed over as if none were given.
    if (auto language = languageOfBundleDefault(*bundleDefault)) return *language;
  }
  if (!preferredLanguages.empty()) {
    // Only the most preferred language counts.
    return lowercase(preferredLanguages.front()).starts_with("zh") ? ResolvedLanguage::zhHans
                                                                   : ResolvedLanguage::en;
  }
  return ResolvedLanguage::en;
}

std::optional<std::string> bundleDefaultLanguage(
    std::span<const std::filesystem::path> appInfoFiles) {
  // The first regular file decides: if it is unreadable, malformed or lacks the key, later paths
  // are not tried.
  for (const auto& path : appInfoFiles) {
    std::error_code error;
    // With the error code, a missing or inaccessible path is skipped instead of throwing.
    if (!std::filesystem::is_regular_file(path, error)) continue;

    std::ifstream file(path, std::ios::binary);
    std::stringstream contents;
    contents << file.rdbuf();
    if (!file) {
      logWarning("bundleDefaultLanguage(): " + path.string() + ": cannot be read");
      return std::nullopt;
    }
    // The false argument turns off exceptions, so malformed or empty text yields a discarded
    // value.
    const auto info = nlohmann::json::parse(contents.str(), nullptr, false);
    if (info.is_discarded() || !info.is_object()) {
      logWarning("bundleDefaultLanguage(): " + path.string() + ": not a JSON object");
      return std::nullopt;
    }
    const auto it = info.find(AppLocalization::defaultLanguageInfoKey);
    if (it == info.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
  }
  return std::nullopt;
}

}  // namespace mistvale
