// Prints the default settings as stored, the resolved interface language and a few of its
// texts: the core's settings and localization working together outside the test framework.

#include <cstdio>

#include "core/localization/app_localization.h"
#include "core/localization/mistvale_strings.h"
#include "core/settings/snow_settings.h"
#include "platform/localization/app_info_files.h"
#include "platform/localization/environment_preferred_languages.h"

// Checks that the default settings survive encoding and decoding before anything is printed,
// ending with 1 and a message on stderr if they do not. The language resolved from the settings,
// the bundle's default and the environment then picks the one set of strings behind the printed
// texts.
int main() {
  using namespace mistvale;
  const SnowSettings settings;
  auto stored = settings.encodeToText();
  if (!stored) {
    std::fprintf(stderr, "%s\n", stored.error().message.c_str());
    return 1;
  }
  auto readBack = SnowSettings::decodeFromText(*stored);
  // The empty check comes first, so a failed decode short-circuits and readBack is dereferenced
  // only when it holds settings.
  if (!readBack || *readBack != settings) {
    std::fprintf(stderr, "mistvale_smoke: settings did not survive a round trip\n");
    return 1;
  }

  const auto files = appInfoFiles();
  const auto preferred = EnvironmentPreferredLanguages().preferredLanguages();
  const ResolvedLanguage language =
      AppLocalization::resolve(settings.appLanguage, bundleDefaultLanguage(files), preferred);
  const MistvaleStrings strings{language};

  // The std::string temporaries live until printf returns, which keeps their c_str() pointers
  // valid for the call.
  std::printf("%s — %s\n", std::string(strings.text(MistvaleStringKey::brandName)).c_str(),
              std::string(strings.themeName(settings.theme)).c_str());
  std::printf("language: %s\n", std::string(rawValue(language)).c_str());
  std::printf("settings: %s\n", stored->c_str());
  std::printf("ambient flakes: %d, deepest snow: %.2f %s\n", settings.targetAmbientCount(),
              static_cast<double>(settings.maxSnowDepth()),
              std::string(strings.text(MistvaleStringKey::unitPoints)).c_str());
  // The 60 is a fixed sample; no frame rate is measured here.
  std::printf("%s\n", strings.activeFPSStatus(60).c_str());
  return 0;
}
