// kiv_lang_packer OUT.dat SECTION=source.txt [SECTION=source.txt ...]
// Builds one language file from the translators' text sources.

#include "base/language_file.h"
#include "lang_source.h"

#include <QFile>
#include <QTextStream>

// Exits with 2 on bad arguments and 1 on an unreadable or invalid source or a failed write.
// Sections keep command-line order.
int main(int argc, char** argv) {
    QTextStream err(stderr);
    if (argc < 3) {
        err << "usage: kiv_lang_packer OUT.dat SECTION=source.txt...\n";
        return 2;
    }
    const QString outPath = QFile::decodeName(argv[1]);
    kiv::LanguageSections sections;
    for (int i = 2; i < argc; ++i) {
        const QString arg = QFile::decodeName(argv[i]);
        const qsizetype eq = arg.indexOf(u'=');
        // The split is at the first '=', so the file path may itself contain '='. A leading '='
        // would give an empty section name and is refused.
        if (eq <= 0) {
            err << "not SECTION=file: " << arg << "\n";
            return 2;
        }
        const QString source = arg.mid(eq + 1);
        QFile f(source);
        if (!f.open(QIODevice::ReadOnly)) {
            err << source << ": cannot open\n";
            return 1;
        }
        kiv::LanguageSection entries;
        QString why;
        if (!kivtools::ParseLangSource(f.readAll(), &entries, &why)) {
            err << source << ": " << why << "\n";
            return 1;
        }
        // The section name is the argument text before '='; the parsed entries are moved in.
        sections.emplace_back(arg.left(eq), std::move(entries));
    }
    QString why;
    // The file is written only after every source has parsed, so any earlier failure returns
    // before OUT is touched.
    if (!kiv::WriteLanguageFile(outPath, sections, &why)) {
        err << outPath << ": " << why << "\n";
        return 1;
    }
    return 0;
}
