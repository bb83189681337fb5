#include "app/translations.hpp"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace ribbonfall::app {

bool install_qt_translations(QCoreApplication& app, const QLocale& locale) {
    // "qt_LANG.qm" gathers the catalogues of every Qt module (qtbase's among
    // them); the translator lives as long as the application.
    auto* translator = new QTranslator(&app);
    if (!translator->load(locale, "qt", "_", QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

}  // namespace ribbonfall::app
