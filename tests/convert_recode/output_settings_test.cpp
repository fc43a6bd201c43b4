// The output folder kept in path.ini comes back exactly as it was stored,
// however long it is.
#include "convert/output_settings.h"

#include "tests/support/temp_home.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

TEST(OutputSettings, StoredFolderComesBackWhole) {
    kivtest::TempHome home;
    const QString pathIni = home.path() + "/path.ini";
    const QString documents = home.path() + "/Documents";
    // One level of 200 characters and one of 400, in ASCII and in CJK.
    const QString deep = home.path() + "/" + QString(200, 'a') + "/" + QString(400, 'b');
    const QString wide = QStringLiteral("/media/视频输出/") + QString(300, QChar(0x89C6));
    for (const QString& folder : {QStringLiteral("/media/short"), deep, wide}) {
        SCOPED_TRACE(folder.size());
        ASSERT_TRUE(kiv::SaveOutputFolder(folder, pathIni));
        EXPECT_EQ(kiv::InitOutputFolder(documents, pathIni), folder);
    }
}

TEST(OutputSettings, NothingStoredGivesTheDefault) {
    kivtest::TempHome home;
    const QString documents = home.path() + "/Documents";
    EXPECT_EQ(kiv::InitOutputFolder(documents, home.path() + "/path.ini"),
              kiv::DefaultOutputFolder(documents));
    EXPECT_TRUE(QDir(kiv::DefaultOutputFolder(documents)).exists());
}

}  // namespace
