#include "text_table.h"

#include "base/app_globals.h"
#include "base/language_file.h"

namespace kiv {
namespace {

QString& OverridePath() {
    static QString path;
    return path;
}

}  // namespace

QString LanguageFileName(int codePage) {
    switch (codePage) {
        case 936:
            return QStringLiteral("cn.dat");
        case 950:
            return QStringLiteral("tw.dat");
        default:
            return {};
    }
}

QString LanguageFilePath(int codePage) {
    return AppPathJoin(CAppGlobals::Instance().appFolder(),
                       QStringLiteral("language/") + LanguageFileName(codePage));
}

void SetLanguageFileOverride(const QString& path) { OverridePath() = path; }

bool LookupText(const QString& section, const QString& key, const QString& defaultText,
                QString* out, int bufferChars) {
    const qsizetype room = bufferChars > 0 ? bufferChars - 1 : 0;
    const QString path = OverridePath().isEmpty() ? LanguageFilePath() : OverridePath();
    QString value;
    const bool found = LookupInLanguageFile(path, section, key, &value);
    if (out) *out = (found ? value : defaultText).left(room);
    return found;
}

QString GetText(const QString& key) {
    QString text;
    LookupText(QString::fromLatin1(kTextSection), key, QString(), &text, kTextBufferChars);
    return text;
}

}  // namespace kiv
