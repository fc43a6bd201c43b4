// The message dialog driven as a user would: ShowMessage opens it modally and
// the test answers it by control name, or closes it another way.

#include "ui/message_dlg.h"

#include "base/language_file.h"
#include "base/text_table.h"
#include "tests/skin/product_skin.h"
#include "tests/support/temp_home.h"

#include <QDir>
#include <QTest>
#include <QTimer>

#include <functional>
#include <memory>

namespace {

using kiv::CMessageDlg;
using kiv::CWindowWnd;

// What the dialog showed when it came up.
struct Seen {
    bool opened = false;
    QString title, context, videoName;
    bool videoNameShown = false, noShown = false, middleShown = false, yesShown = false;
    QStringList logos;  // the visible marks
};

class MessageDlgTest : public skintest::ProductSkinTest {
protected:
    void SetUp() override {
        skintest::ProductSkinTest::SetUp();
        const QString path = QDir(home_.path()).filePath("cn.dat");
        QString error;
        ASSERT_TRUE(kiv::WriteLanguageFile(path,
                                           {{"Text", {{"ConfirmStop", "wrong section"}}},
                                            {"Message",
                                             {{"Title", "温馨提示"},
                                              {"ConfirmStop", "确定要停止转换这个视频吗？"},
                                              {"ConfirmStop", "second entry loses"},
                                              {"Long", QString(300, u'长')}}}},
                                           &error))
            << error.toStdString();
        kiv::SetLanguageFileOverride(path);
    }
    void TearDown() override {
        kiv::SetLanguageFileOverride(QString());
        skintest::ProductSkinTest::TearDown();
    }

    // Runs ShowMessage; once the dialog is up, records what it shows and
    // lets act answer it.
    int Show(const QString& key, int kind, bool wantNo, const QString& video,
             const std::function<void(CMessageDlg*)>& act, Seen* seen) {
        // The pending timer keeps the poller alive; the poller itself holds
        // only a weak reference, or it would own itself and never be freed.
        auto poll = std::make_shared<std::function<void(int)>>();
        std::weak_ptr<std::function<void(int)>> self = poll;
        *poll = [this, act, seen, self](int left) {
            auto* dlg = dynamic_cast<CMessageDlg*>(CWindowWnd::GetModalWindow());
            if (!dlg) {
                if (auto again = self.lock(); again && left > 0)
                    QTimer::singleShot(10, [again, left] { (*again)(left - 1); });
                return;
            }
            Record(dlg, seen);
            act(dlg);
        };
        QTimer::singleShot(0, [poll] { (*poll)(500); });
        return kiv::ShowMessage(nullptr, key, kind, wantNo, video);
    }

    static kiv::CControlUI* Control(CMessageDlg* dlg, const char* name) {
        return dlg->FindControl(QString::fromLatin1(name));
    }
    static void Click(CMessageDlg* dlg, const char* name) {
        kiv::CControlUI* c = Control(dlg, name);
        ASSERT_TRUE(c) << name;
        QTest::mouseClick(c, Qt::LeftButton);
    }

    static void Record(CMessageDlg* dlg, Seen* s) {
        s->opened = true;
        s->title = Control(dlg, "title")->GetText();
        s->context = Control(dlg, "context")->GetText();
        s->videoName = Control(dlg, "video_name")->GetText();
        s->videoNameShown = Control(dlg, "video_name")->IsVisible();
        s->noShown = Control(dlg, "btnNo")->IsVisible();
        s->middleShown = Control(dlg, "middle")->IsVisible();
        s->yesShown = Control(dlg, "btnYes")->IsVisible();
        for (const char* logo : {"errorLogo", "warnLogo", "infoLogo", "questionLogo"})
            if (Control(dlg, logo)->IsVisible()) s->logos << logo;
    }

    kivtest::TempHome home_;
};

TEST_F(MessageDlgTest, KindsButtonsAndAnswers) {
    const struct {
        const char* what;
        int kind;
        bool wantNo;
        const char* video;
        const char* press;  // a control name, or "Escape"
        int result;
        const char* title;
        const char* logo;
    } cases[] = {
        {"information, yes only", 0, false, "", "btnYes", kiv::IDYES, "提示", "infoLogo"},
        {"error with no, answered no", 1, true, "clip", "btnNo", kiv::IDNO, "错误", "errorLogo"},
        {"warning with no, answered yes", 2, true, "", "btnYes", kiv::IDYES, "警告", "warnLogo"},
        {"question, answered yes", 3, true, "clip", "btnYes", kiv::IDYES, "请确认", "questionLogo"},
        {"kind 4 counts as information", 4, false, "", "btnClose", kiv::IDNO, "提示", "infoLogo"},
        {"negative kind, closed by Escape", -1, true, "片段(1)", "Escape", kiv::IDNO, "提示",
         "infoLogo"},
        {"close button with only yes", 1, false, "clip", "btnClose", kiv::IDNO, "错误",
         "errorLogo"},
    };
    for (const auto& c : cases) {
        Seen seen;
        const int result = Show(
            "ConfirmStop", c.kind, c.wantNo, QString::fromUtf8(c.video),
            [&c](CMessageDlg* dlg) {
                if (QString(c.press) == "Escape")
                    QTest::keyClick(dlg->GetHWND(), Qt::Key_Escape);
                else
                    Click(dlg, c.press);
            },
            &seen);
        ASSERT_TRUE(seen.opened) << c.what;
        EXPECT_EQ(result, c.result) << c.what;
        EXPECT_EQ(seen.title, QString::fromUtf8(c.title)) << c.what;
        EXPECT_EQ(seen.logos, QStringList{c.logo}) << c.what;
        EXPECT_EQ(seen.context, "确定要停止转换这个视频吗？") << c.what;
        EXPECT_TRUE(seen.yesShown) << c.what;
        EXPECT_EQ(seen.noShown, c.wantNo) << c.what;
        EXPECT_EQ(seen.middleShown, c.wantNo) << c.what;
        EXPECT_EQ(seen.videoNameShown, *c.video != '\0') << c.what;
        if (*c.video) {
            EXPECT_EQ(seen.videoName, QString::fromUtf8(c.video)) << c.what;
        }
        EXPECT_EQ(CWindowWnd::GetModalWindow(), nullptr) << c.what << ": the dialog is gone";
    }
}

TEST_F(MessageDlgTest, TextComesFromTheMessageTableOrIsTheKeyItself) {
    const struct {
        const char* key;
        QString shown;
    } cases[] = {
        {"ConfirmStop", "确定要停止转换这个视频吗？"},
        {"confirmstop", "confirmstop"},            // keys differ by case
        {"手机号码已被注册", "手机号码已被注册"},  // a service's own text passes through
        {"Long", QString(259, u'长')},
    };
    for (const auto& c : cases) {
        Seen seen;
        Show(
            c.key, kiv::kMessageKindError, false, QString(),
            [](CMessageDlg* dlg) { Click(dlg, "btnYes"); }, &seen);
        ASSERT_TRUE(seen.opened) << c.key;
        EXPECT_EQ(seen.context, c.shown) << c.key;
    }
}

TEST_F(MessageDlgTest, OtherClicksAndOtherClosingsAnswerNo) {
    Seen seen;
    // A click elsewhere leaves the dialog open; closing the window another way is a no.
    int result = Show(
        "ConfirmStop", 2, true, QString(),
        [](CMessageDlg* dlg) {
            dlg->GetPaintManager()->SendNotify(Control(dlg, "context"), "click");
            ASSERT_EQ(CWindowWnd::GetModalWindow(), dlg);
            dlg->Close(1);
        },
        &seen);
    ASSERT_TRUE(seen.opened);
    EXPECT_EQ(result, kiv::IDNO);
}

TEST_F(MessageDlgTest, MissingLanguageFileShowsTheKeyAndNoTitle) {
    kiv::SetLanguageFileOverride(QDir(home_.path()).filePath("absent.dat"));
    Seen seen;
    const int result = Show(
        "ConfirmStop", 0, false, QString(), [](CMessageDlg* dlg) { Click(dlg, "btnYes"); }, &seen);
    ASSERT_TRUE(seen.opened);
    EXPECT_EQ(result, kiv::IDYES);
    EXPECT_EQ(seen.context, "ConfirmStop");
}

TEST_F(MessageDlgTest, ASkinWithACaptionShowsTheTableTitle) {
    uitest::SkinFiles files = skintest::ProductSkinFiles();
    QByteArray xml = files.value("dlg_message.xml");
    const QByteArray anchor = "<Label name=\"title\"";
    ASSERT_TRUE(xml.contains(anchor));
    xml.replace(anchor, "<Label name=\"caption\" width=\"100\"/>" + anchor);
    files.insert("dlg_message.xml", xml);
    UseSkin(files);
    QString caption;
    Seen seen;
    Show(
        "ConfirmStop", 0, false, QString(),
        [&caption](CMessageDlg* dlg) {
            caption = Control(dlg, "caption")->GetText();
            Click(dlg, "btnYes");
        },
        &seen);
    ASSERT_TRUE(seen.opened);
    EXPECT_EQ(caption, "温馨提示");
}

}  // namespace
