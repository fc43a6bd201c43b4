#include "skin/skin_archive.h"

#include "ui/engine/resources.h"

#include <QDirIterator>
#include <gtest/gtest.h>

namespace {

// The archive the program carries opens with the skin engine's strict reader
// and holds every file of the skin folder.
TEST(SkinArchive, EmbeddedArchiveHoldsTheSkinFolder) {
    ASSERT_NE(kiv::SkinArchiveData(), nullptr);
    ASSERT_GT(kiv::SkinArchiveSize(), 22u);  // more than an empty zip's end record
    ASSERT_TRUE(
        kiv::CResourceManager::SetResourceZip(kiv::SkinArchiveData(), kiv::SkinArchiveSize()));
    const QString root = QStringLiteral(KIV_TEST_SKIN_DIR);
    QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
    int checked = 0;
    while (it.hasNext()) {
        const QString name = it.next().mid(root.size() + 1);
        if (name == "CMakeLists.txt" || name.startsWith("skin_archive.")) {
            EXPECT_FALSE(kiv::CResourceManager::Exists(name)) << name.toStdString();
            continue;
        }
        EXPECT_TRUE(kiv::CResourceManager::Exists(name)) << name.toStdString();
        ++checked;
    }
    EXPECT_GT(checked, 0);
    kiv::CResourceManager::Reset();
}

}  // namespace
