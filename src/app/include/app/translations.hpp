#pragma once
// Qt's own texts (the file dialogs, their buttons, the replace question) in
// the desktop's language, from the translations Qt ships.

#include <QLocale>

class QCoreApplication;

namespace ribbonfall::app {

// Installs Qt's translation for `locale` on `app`; false when Qt has none for
// it (its English texts then stay).
bool install_qt_translations(QCoreApplication& app, const QLocale& locale = QLocale::system());

}  // namespace ribbonfall::app
