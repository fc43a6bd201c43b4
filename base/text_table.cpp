#include "text_table.h"

#include "base/app_globals.h"
#include "base/language_file.h"

namespace kiv {
namespace {

QString& OverridePath() {
    static QString path;
    return path;
}

// Each table and the language its web pages are asked for.
struct TableLanguage {
    int codePage;
    const char* file;
    const char* web;
};
constexpr TableLanguage kTableLanguages[] = {{936, "cn.dat", "zh-CN"}, {950, "tw.dat", "zh-TW"}};

const TableLanguage* FindTable(int codePage) {
    for (const TableLanguage& t : kTableLanguages)
        if (t.codePage == codePage) return &t;
    return nullptr;
}

}  // namespace

QString LanguageFileName(int codePage) {
    const TableLanguage* t = FindTable(codePage);
    return t ? QString::fromLatin1(t->file) : QString();
}

QString WebLanguage(int codePage) {
    const TableLanguage* t = FindTable(codePage);
    return t ? QString::fromLatin1(t->web) : QString();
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
