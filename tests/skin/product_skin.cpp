#include "tests/skin/product_skin.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

namespace skintest {
namespace {

void AddTree(const QString& root, const QStringList& filters, uitest::SkinFiles* files) {
    QDirIterator it(root, filters, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        if (f.open(QIODevice::ReadOnly))
            files->insert(QDir(root).relativeFilePath(path), f.readAll());
    }
}

}  // namespace

uitest::SkinFiles ProductSkinFiles() {
    static const uitest::SkinFiles files = [] {
        uitest::SkinFiles out;
        AddTree(KIV_TEST_SKIN_DIR, {"*.xml"}, &out);
        AddTree(KIV_TEST_SKIN_GENERATED_DIR, {}, &out);
        return out;
    }();
    return files;
}

}  // namespace skintest
