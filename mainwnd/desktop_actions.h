#pragma once
// What the main window asks of the desktop: the open-file dialog, the folder
// browser, opening a page, a file or a folder, and showing a file in the file
// manager. The window holds one of these, so a test can put in its own and
// no real dialog, browser or file manager starts.

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QWidget;

namespace kiv {

// The open-file dialog's filter: its text and its patterns.
inline constexpr char kVideoFilterText[] = "视频文件(MP4/MKV/AVI/WMV/FLV/MOV/QSV)";
inline constexpr char kVideoFilterPatterns[] = "*.mp4;*.mkv;*.avi;*.wmv;*.flv;*.mov;*.qsv";

// The open-file dialog's entries as QFileDialog wants them, text then the
// patterns in parentheses: every video and audio extension this machine's
// FFmpeg reads (first, chosen when the dialog opens), the entry above, and
// every file.
QStringList VideoFileDialogFilters();

// Where the open-file dialog starts: the folder of the last choice while it
// still exists, else the user's videos folder, else the home folder.
QString VideoDialogStartFolder(const QString& lastFolder);

class DesktopActions {
public:
    DesktopActions();
    virtual ~DesktopActions();

    // Told when an open that had started fails afterwards: nothing on the
    // desktop could open it. An open that cannot start returns false instead.
    void SetOpenFailedHandler(std::function<void()> handler);

    // The open-file dialog: full paths in the dialog's order, empty on cancel.
    virtual QStringList ChooseVideoFiles(QWidget* owner);
    // The folder browser, opened on startFolder: a folder, empty on cancel.
    virtual QString ChooseFolder(QWidget* owner, const QString& startFolder);
    // A web address with the desktop's browser; false when nothing opened it.
    virtual bool OpenUrl(const QString& url);
    // A local file or folder with its default application; false when
    // nothing opened it.
    virtual bool OpenLocalPath(const QString& path);
    // The file manager on the file's folder with the file selected; the
    // folder alone when the file manager cannot select.
    virtual bool ShowInFileManager(const QString& filePath);

private:
    QString lastVideoFolder_;  // where the last files were chosen
    std::function<void()> openFailed_;
    // The context of the openers' late reports: they end with this object.
    std::unique_ptr<QObject> openWatch_;
};

}  // namespace kiv
