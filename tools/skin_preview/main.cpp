// kiv_skin_preview SCENE [SECONDS]
// Scenes: main, list, message:KIND:NO:KEY[:VIDEO], poweroff (the power-off
// countdown over the list; its command is empty, so nothing ever runs),
// about, login, browser, webbrowser:URL (the real browser dialog on a page,
// through the web view plugin of the build), menu_format, menu_option,
// menu_user. The window closes after SECONDS (5).

#include "base/text_table.h"
#include "convert/power_off.h"
#include "convert/power_off_dlg.h"
#include "ui/engine/ui_engine.h"
#include "ui/message_dlg.h"
#include "ui/web_browser_dlg.h"
#include "ui/web_engine.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

namespace {

using namespace kiv;

// The layouts and the painted pictures side by side, as the archive holds them.
bool StageSkin(const QString& into) {
    for (const QString& root :
         {QString(KIV_PREVIEW_SKIN_DIR), QString(KIV_PREVIEW_GENERATED_DIR)}) {
        QDirIterator it(root, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString rel = QDir(root).relativeFilePath(path);
            if (!rel.endsWith(".xml") && !rel.endsWith(".png") && !rel.endsWith(".gif")) continue;
            const QString target = QDir(into).filePath(rel);
            QDir().mkpath(QFileInfo(target).path());
            if (!QFile::copy(path, target)) return false;
        }
    }
    return true;
}

class PreviewWindow : public WindowImplBase {
public:
    explicit PreviewWindow(QString file) : file_(std::move(file)) {}
    QString GetSkinFile() override { return file_; }
    void OnFinalMessage() override { QApplication::quit(); }

private:
    QString file_;
};

void SetText(WindowImplBase& w, const char* name, const QString& text) {
    if (CControlUI* c = w.FindControl(QString::fromLatin1(name))) c->SetText(text);
}

// A few rows in the states a conversion passes through.
void FillList(PreviewWindow& w) {
    w.FindControl("empty_frame")->SetVisible(false);
    w.FindControl("no_empty_frame")->SetVisible(true);
    SetText(w, "edit_output_path", QDir::homePath() + "/Documents/KivVideoConvert/Convert");
    auto* list = w.FindControl<CListUI>("video_list");
    CPaintManagerUI* pm = w.GetPaintManager();
    struct Row {
        const char* name;
        const char* codec;
        const char* res;
        const char* dur;
        const char* size;
        int state;  // 0 waiting, 1 converting, 2 done, 3 failed
    } rows[] = {
        {"毕业典礼_2024", "MOV", "1920x1080", "00:12:31", "1.21 GB", 2},
        {"旅行记录-大理", "MKV", "1280x720", "00:03:05", "186 MB", 1},
        {"家庭聚会", "AVI", "640x480", "00:45:10", "702 MB", 3},
        {"会议录像", "FLV", "1280x720", "01:02:44", "355 MB", 0},
    };
    for (const Row& r : rows) {
        CDialogBuilder builder;
        CControlUI* row = builder.Create("video_info.xml", nullptr, pm);
        if (!row) continue;
        auto sub = [&](const char* n) {
            return pm->FindSubControlByName(row, QString::fromLatin1(n));
        };
        sub("video_old_name")->SetText(QString::fromUtf8(r.name));
        sub("edit_new_video_name")->SetText(QString::fromUtf8(r.name));
        sub("codec_type")->SetText(r.codec);
        sub("video_resolution")->SetText(r.res);
        sub("video_duration")->SetText(r.dur);
        sub("video_size")->SetText(QString::fromUtf8(r.size));
        sub("codec_type_new")->SetText("MP4");
        sub("video_resolution_new")->SetText(r.res);
        sub("video_duration_new")->SetText(r.dur);
        if (r.state != 0) {
            sub("load_cover")->SetVisible(false);
            sub("btn_play_video")->SetVisible(true);
            sub("video_cover")->SetBkColor(QColor(0x34, 0x4a, 0x5c));
        }
        if (r.state == 1) {
            sub("btn_re_recode")->SetVisible(false);
            sub("btn_del_video")->SetVisible(false);
            sub("btn_stop_recode")->SetVisible(true);
            sub("pic_recode_progress")->SetVisible(true);
            sub("pic_recode_progress")->SetText("63%");
            sub("pic_recode_progress")
                ->SetBkImage(
                    "file='../default/images/pic_recode_progress.png' source='484,0,528,44'");
        } else if (r.state == 2) {
            sub("recode_success")->SetVisible(true);
            sub("btn_open_video_folder")->SetVisible(true);
        } else if (r.state == 3) {
            sub("btn_recode_fail")->SetVisible(true);
        }
        list->AddAt(row, 0);
    }
}

void LoggedIn(PreviewWindow& w) {
    w.FindControl<CTabLayoutUI>("tabUser")->SelectItem(1);
    CControlUI* nick = w.FindControl("userNickname");
    nick->SetText(QString::fromUtf8("小林同学"));
    const char* states[] = {"normalimage", "hotimage", "pushimage"};
    for (int i = 0; i < 3; ++i)
        nick->SetAttribute(states[i],
                           QString("file='../default/button/pic_login_wechat.png' dest='0,0,28,28' "
                                   "source='%1,0,%2,28'")
                               .arg(i * 28)
                               .arg(i * 28 + 28));
    w.FindControl("layout_nickname")->SetFixedWidth(60 + 34);
}

}  // namespace

int main(int argc, char** argv) {
    PrepareWebEngineProcess();
    QApplication app(argc, argv);
    const QString scene = argc > 1 ? QString::fromUtf8(argv[1]) : QString("main");
    const int seconds = argc > 2 ? atoi(argv[2]) : 5;
    QTemporaryDir skin;
    if (!StageSkin(skin.path())) return 1;
    CPaintManagerUI::SetResourcePath(skin.path());
    SetLanguageFileOverride(QString(KIV_PREVIEW_LANGUAGE_DIR) + "/" +
                            LanguageFileName(kLanguageCodePage));
    QTimer::singleShot(seconds * 1000, [] { QApplication::exit(0); });

    if (scene.startsWith("message") || scene == "poweroff") {
        const QStringList p = scene.split(':');
        PreviewWindow owner("dlg_main.xml");
        owner.Create(nullptr, QString(), WS_POPUP | WS_VISIBLE);
        owner.CenterWindow();
        FillList(owner);
        PowerOffCountdown countdown{QStringList()};
        QTimer::singleShot(0, [&] {
            if (scene == "poweroff") {
                countdown.Start();
                ShowPowerOffDialog(countdown, owner.GetHWND());
                return;
            }
            ShowMessage(owner.GetHWND(), p.value(3, "ConfirmClose"), p.value(1, "0").toInt(),
                        p.value(2) == "1", p.value(4));
        });
        return app.exec();
    }
    if (scene.startsWith("webbrowser:")) {
        SetWebViewPluginFolderOverride(KIV_PREVIEW_APP_DIR);
        QTimer::singleShot(0, [&] {
            const QString title = GetText("Feedback");
            CWebBrowserDlg::Run(nullptr, scene.section(QLatin1Char(':'), 1), title, title);
            QApplication::exit(0);
        });
        return app.exec();
    }
    const QString file = scene == "about"     ? "dlg_about.xml"
                         : scene == "login"   ? "dlg_reg.xml"
                         : scene == "browser" ? "dlg_webbrowser.xml"
                                              : "dlg_main.xml";
    PreviewWindow w(file);
    if (!w.Create(nullptr, QString(), WS_POPUP | WS_VISIBLE)) return 1;
    w.CenterWindow();
    if (scene == "about") SetText(w, "label_version", KIV_VERSION);
    if (scene == "browser") {
        SetText(w, "caption", GetText("Feedback"));
        w.FindControl<CTabLayoutUI>("step")->SelectItem(1);
    }
    if (scene == "list" || scene == "menu_format" || scene == "menu_option") FillList(w);
    if (scene == "menu_user") LoggedIn(w);
    CMenuWnd menu;
    if (scene.startsWith("menu_")) {
        QTimer::singleShot(300, [&] {
            const char* anchor = scene == "menu_format" ? "btn_menu_format"
                                 : scene == "menu_user" ? "userNickname"
                                                        : "btn_menu_option";
            const QRect rc = w.FindControl(anchor)->GetPos();
            QPoint at = scene == "menu_format" ? QPoint(rc.left(), rc.bottom() - 204)
                                               : QPoint(rc.left(), rc.bottom() + 6);
            menu.Init(&w, scene == "menu_format" ? "dlg_menu_format.xml" : "dlg_" + scene + ".xml",
                      w.ClientToScreen(at));
            if (scene == "menu_format")
                QTimer::singleShot(200, [&] { menu.OnEntryHovered(menu.FindControl("menu_mkv")); });
        });
    }
    return app.exec();
}
