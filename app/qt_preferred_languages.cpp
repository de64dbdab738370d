#include "app/qt_preferred_languages.h"

#include <QLocale>

namespace mistvale {

std::vector<std::string> QtPreferredLanguages::preferredLanguages() const {
  std::vector<std::string> languages;
  // The system locale, not the default one: the application never changes its default
  // locale, but a test or a plug-in might, and the user's choice is what counts here.
  for (const QString& tag : QLocale::system().uiLanguages()) {
    languages.push_back(tag.toStdString());
  }
  return languages;
}

}  // namespace mistvale
