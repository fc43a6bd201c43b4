// Bad skins: every fault is reported on the debug output and the window
// still opens with what could be built.

#include "tests/ui/skin_fixture.h"
#include "tests/ui/test_window.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>

using namespace kiv;
using namespace uitest;

namespace {

// Adds nothing to SkinTest; it only gives these cases their own fixture name.
class BadInputTest : public SkinTest {};

TEST_F(BadInputTest, BrokenLayoutsOpenWithWhatCouldBeBuilt) {
    // Each case names its layout and a text that must appear among the captured warnings. When
    // survivor is not null, it also names a control built before or beside the fault that must
    // still be found. The malformed layout stops inside an attribute value after the ok button,
    // and self include has w.xml include itself, which ends at the depth limit. The last two cases
    // build no control at all.
    struct Case {
        const char* what;
        QByteArray layout;
        const char* diagnostic;
        const char* survivor;  // a control that must still be there
    } cases[] = {
        {"malformed",
         R"(<Window size="100,80"><VerticalLayout><Button name="ok"/><Label name="x" text="a)",
         "malformed", "ok"},
        {"unknown element",
         R"(<Window size="100,80"><VerticalLayout><Fancy name="f"><Button name="in"/></Fancy>
          <Button name="ok"/></VerticalLayout></Window>)",
         "unknown element Fancy", "ok"},
        {"unknown attribute",
         R"(<Window size="100,80" glitter="1"><VerticalLayout><Button name="ok" sparkle="3"/>
          </VerticalLayout></Window>)",
         "unknown attribute sparkle", "ok"},
        {"bad value",
         R"(<Window size="100,80"><VerticalLayout><Button name="ok" width="wide" bkcolor="#zz"/>
          </VerticalLayout></Window>)",
         "bad value width", "ok"},
        {"missing include", R"(<Window size="100,80"><Include source="Default.xml"/><VerticalLayout>
          <Include source="part.xml"/><Button name="ok"/></VerticalLayout></Window>)",
         "layout Default.xml is missing", "ok"},
        {"self include", R"(<Window size="100,80"><VerticalLayout><Button name="ok"/>
          <Include source="w.xml"/></VerticalLayout></Window>)",
         "nested too deep", "ok"},
        {"children of a leaf",
         R"(<Window size="100,80"><VerticalLayout><Button name="ok"><Label name="l"/></Button>
          </VerticalLayout></Window>)",
         "cannot hold elements", "ok"},
        {"no root control", R"(<Window size="100,80"><Font id="0" size="12"/></Window>)",
         "no root control", nullptr},
        {"not xml", "\x01\x02garbage", "malformed", nullptr},
    };
    // UseSkin replaces the skin for every case and the warning capture is scoped to one case, so
    // one case's messages cannot satisfy the next. Every layout must still give a visible window
    // that closes with Close and Pump.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UseSkin({{"w.xml", c.layout}});
        CaptureWarnings warnings;
        TestWindow w("w.xml");
        // ASSERT stops the whole test at the first case whose window cannot be created at all.
        ASSERT_NE(w.Create(nullptr, "t"), nullptr);
        w.ShowWindow();
        EXPECT_TRUE(w.GetHWND()->isVisible());
        EXPECT_TRUE(warnings.contains(c.diagnostic)) << warnings.lines().join('\n').toStdString();
        if (c.survivor) {
            EXPECT_NE(w.FindControl(c.survivor), nullptr);
        }
        w.Close(3);
        Pump();
        EXPECT_FALSE(w.IsWindow());
    }
}

TEST_F(BadInputTest, MissingOrCorruptPicturesAreReportedAndSkipped) {
    // bad.png exists but holds text, missing.png is not there, and c's bkimage has a dest but no
    // file, which gives the three warnings checked below.
    UseSkin({{"bad.png", "this is not a png"},
             {"w.xml", R"(<Window size="60,30"><HorizontalLayout bkcolor="#ff00ff00">
               <Control name="a" bkimage="missing.png"/><Control name="b" bkimage="file='bad.png' dest='0,0,5,5'"/>
               <Control name="c" bkimage="dest='0,0,5,5'"/></HorizontalLayout></Window>)"}});
    CaptureWarnings warnings;
    TestWindow w("w.xml");
    ASSERT_TRUE(w.Create(nullptr, "t"));
    w.ShowWindow();
    const QImage shot = w.GetHWND()->grab().toImage();
    // The pixel lies inside the layout and no picture was drawn over it, so it shows the bkcolor.
    // That colour's first byte pair is alpha, so #ff00ff00 is opaque green.
    EXPECT_EQ(shot.pixelColor(10, 10), QColor(0, 255, 0));  // background only
    EXPECT_TRUE(warnings.contains("picture missing.png is missing"));
    EXPECT_TRUE(warnings.contains("picture bad.png cannot be decoded"));
    EXPECT_TRUE(warnings.contains("names no file"));
}

TEST_F(BadInputTest, TruncatedOrCorruptArchivesAreRefused) {
    // An intact archive is the base for the damaged cases below.
    const QByteArray zip =
        MakeZip({{"w.xml", R"(<Window size="50,50"><Button name="ok"/></Window>)"}});
    // The cases are half the archive, the archive less its last 10 bytes (which sit in the end
    // record), bytes that are no archive, and nothing at all.
    struct Case {
        const char* what;
        QByteArray bytes;
    } cases[] = {
        {"truncated", zip.left(zip.size() / 2)},
        {"cut before the end record", zip.left(zip.size() - 10)},
        {"garbage", QByteArray(300, 'x')},
        {"empty", QByteArray()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CaptureWarnings warnings;
        EXPECT_FALSE(CPaintManagerUI::SetResourceZip(c.bytes.constData(),
                                                     static_cast<size_t>(c.bytes.size())));
        EXPECT_TRUE(warnings.contains("skin archive")) << warnings.lines().join('\n').toStdString();
        // Without a skin a window still opens, empty, and closes.
        TestWindow w("w.xml");
        // A refused archive leaves no w.xml to load, so the window opens empty and reports the
        // missing layout.
        ASSERT_TRUE(w.Create(nullptr, "t"));
        EXPECT_TRUE(warnings.contains("layout w.xml is missing"));
        EXPECT_EQ(w.FindControl("ok"), nullptr);
        w.Close(2);
        Pump();
        EXPECT_FALSE(w.IsWindow());
    }
    // The intact archive works.
    ASSERT_TRUE(CPaintManagerUI::SetResourceZip(zip.constData(), static_cast<size_t>(zip.size())));
    // After the refusals the same archive is still accepted, so a failed load leaves nothing that
    // blocks the next one.
    TestWindow w("w.xml");
    ASSERT_TRUE(w.Create(nullptr, "t"));
    EXPECT_NE(w.FindControl("ok"), nullptr);
}

TEST_F(BadInputTest, AFolderSourceServesTheSameFiles) {
    QTemporaryDir dir;
    QFile f(dir.filePath("w.xml"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(
        R"(<Window size="50,50"><VerticalLayout><Button name="ok"/></VerticalLayout></Window>)");
    f.close();
    // The folder now serves as the resource source, and the window loads w.xml from it as it would
    // from an archive.
    CPaintManagerUI::SetResourcePath(dir.path());
    TestWindow w("w.xml");
    ASSERT_TRUE(w.Create(nullptr, "t"));
    EXPECT_NE(w.FindControl("ok"), nullptr);
    // Paths are resolved before the lookup: ./sub/../w.xml names w.xml although no sub folder
    // exists, while a path starting above the folder is reported absent.
    EXPECT_TRUE(CResourceManager::Exists("./sub/../w.xml"));
    EXPECT_FALSE(CResourceManager::Exists("../w.xml/x"));
}

}  // namespace
