#include "app/toolkit_language.h"

#include "base/text_table.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QPointer>
#include <QTranslator>

namespace kiv {

bool InstallToolkitTranslation() {
    auto* app = QCoreApplication::instance();
    if (!app) return false;
    // Owned by the application, so it goes with it; a later application
    // object gets a translator of its own.
    static QPointer<QTranslator> installed;
    if (installed) return true;
    const QLocale language =
        kLanguageCodePage == 950
            ? QLocale(QLocale::Chinese, QLocale::TraditionalChineseScript, QLocale::Taiwan)
            : QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China);
    auto* translator = new QTranslator(app);
    if (!translator->load(language, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)) ||
        !QCoreApplication::installTranslator(translator)) {
        delete translator;
        return false;
    }
    installed = translator;
    return true;
}

}  // namespace kiv
