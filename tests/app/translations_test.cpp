// Qt's dialogs speak the desktop's language: its translation is found and
// installed for Chinese, and English stays English.
#include <gtest/gtest.h>

#include <algorithm>

#include <QCoreApplication>
#include <QLocale>
#include <QString>

#include "app/translations.hpp"

namespace {

QString file_dialog_text(const char* source) { return QCoreApplication::translate("QFileDialog", source); }

TEST(QtTranslations, ChineseDesktopGetsChineseDialogs) {
    int argc = 1;
    char name[] = "qt_translation_tests";
    char* argv[] = {name, nullptr};
    QCoreApplication app(argc, argv);
    ASSERT_EQ(file_dialog_text("Look in:"), "Look in:");

    ribbonfall::app::install_qt_translations(app, QLocale(QLocale::English, QLocale::UnitedStates));
    EXPECT_EQ(file_dialog_text("Look in:"), "Look in:");

    ASSERT_TRUE(ribbonfall::app::install_qt_translations(app, QLocale(QLocale::Chinese, QLocale::China)));
    // The file dialog's own labels and the replace question, as the dialog asks them.
    for (const char* source : {"Look in:", "File &name:", "%1 already exists.\nDo you want to replace it?"}) {
        const QString translated = file_dialog_text(source);
        EXPECT_NE(translated, QString(source)) << source;
        EXPECT_TRUE(std::any_of(translated.begin(), translated.end(), [](QChar c) { return c.unicode() >= 0x4E00; }))
            << translated.toStdString();
    }
}

}  // namespace
