// The toolkit's own dialog words come in the program's language.

#include "app/toolkit_language.h"

#include <QCoreApplication>
#include <QTranslator>
#include <gtest/gtest.h>

namespace {

TEST(ToolkitLanguage, DialogWordsAreChineseAndInstalledOnce) {
    int argc = 1;
    char name[] = "toolkit_language_test";
    char* argv[] = {name, nullptr};
    EXPECT_FALSE(kiv::InstallToolkitTranslation());  // no application yet
    {
        QCoreApplication app(argc, argv);
        ASSERT_TRUE(kiv::InstallToolkitTranslation());
        EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString("取消"));
        EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), QString("查找范围："));
        EXPECT_TRUE(kiv::InstallToolkitTranslation());
        EXPECT_EQ(app.findChildren<QTranslator*>().size(), 1);  // one translator, not two
    }
    // A later application object gets its own.
    QCoreApplication again(argc, argv);
    ASSERT_TRUE(kiv::InstallToolkitTranslation());
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel"), QString("取消"));
}

}  // namespace
