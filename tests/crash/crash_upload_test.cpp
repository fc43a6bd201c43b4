// The crash file goes up when it holds 1 byte to 2 MiB, and is deleted only
// after the upload succeeded.

#include "report/crash_upload.h"

#include "tests/support/temp_home.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

// The cases trace the bounds. 0 bytes and 2097153 (one past 2 MiB) are refused without calling
// upload, and the file stays. 1 and 2097152 bytes go up and are deleted. A failed upload keeps the
// file.
TEST(CrashUpload, SizeRuleAndDeletion) {
    struct Case {
        qint64 size;
        bool uploadWorks;
        kiv::CrashFileCheck expected;
        bool uploadCalled;
        bool leftOnDisk;
    };
    using R = kiv::CrashFileCheck;
    const Case cases[] = {
        {0, true, R::SizeRefused, false, true},    {1, true, R::Uploaded, true, false},
        {2097152, true, R::Uploaded, true, false}, {2097153, true, R::SizeRefused, false, true},
        {1, false, R::UploadFailed, true, true},   {2097152, false, R::UploadFailed, true, true},
    };
    kivtest::TempHome home;
    const QString path = QDir(home.dataHome()).filePath(kiv::kCrashFileName);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.size << " bytes, upload works: " << c.uploadWorks);
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_TRUE(f.resize(c.size));
        }
        int calls = 0;
        const auto result = kiv::CheckCrashFile(path, [&](const QString& given) {
            ++calls;
            EXPECT_EQ(given, path);
            // The size is checked inside the callback, which shows that the file is deleted only
            // after the upload returns.
            EXPECT_EQ(QFile(given).size(), c.size);  // still there while it goes up
            return c.uploadWorks;
        });
        EXPECT_EQ(result, c.expected);
        EXPECT_EQ(calls, c.uploadCalled ? 1 : 0);
        EXPECT_EQ(QFile::exists(path), c.leftOnDisk);
        // CrashFileSizeUploadable must follow the same inclusive 1 to 2097152 rule that the cases
        // trace.
        EXPECT_EQ(kiv::CrashFileSizeUploadable(c.size), c.size >= 1 && c.size <= 2097152);
    }
    QFile::remove(path);
    int calls = 0;
    // The callback would report success, so NoFile with zero calls can come only from the missing
    // file.
    EXPECT_EQ(kiv::CheckCrashFile(path, [&](const QString&) { return ++calls > 0; }), R::NoFile);
    EXPECT_EQ(calls, 0);
}

}  // namespace
