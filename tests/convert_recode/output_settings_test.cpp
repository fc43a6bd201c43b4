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

TEST(OutputSettings, TheFormatMenuMarksTheChosenFormatAndSizeOnly) {
    const struct {
        int format, resolution;
        const char* top;
        const char* leaf;
    } cases[] = {
        {0, 0, "menu_mp4", "menuex_mp4_origin"},
        {1, 2, "menu_mkv", "menuex_mkv_720"},
        {5, 5, "menu_mov", "menuex_mov_phone"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.leaf);
        kiv::OutputChoice choice;
        choice.formatIndex = c.format;
        choice.resolutionIndex = c.resolution;
        const auto marks = kiv::FormatMenuMarks(choice);
        EXPECT_EQ(marks.size(), 42u);  // six formats, each with six sizes
        for (const auto& [name, marked] : marks)
            EXPECT_EQ(marked, name == c.top || name == c.leaf) << name.toStdString();
        // Choosing the leaf again gives the same choice: the names agree.
        kiv::OutputChoice again;
        kiv::SelectOutputFormat(c.leaf, again);
        EXPECT_EQ(again.formatIndex, c.format);
        EXPECT_EQ(again.resolutionIndex, c.resolution);
    }
}
