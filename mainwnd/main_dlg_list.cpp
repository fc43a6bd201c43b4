// The list side of the main window: list elements, adding by drop and by
// the open-file dialog, finding the item of a clicked control, and what the
// item's buttons open on the desktop.

#include "convert/file_name_bytes.h"
#include "convert/output_settings.h"
#include "convert/video_item.h"
#include "mainwnd/main_dlg.h"
#include "ui/message_dlg.h"

#include <QDir>
#include <QDragEnterEvent>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QMimeData>
#include <QTimer>

namespace kiv {
namespace {

const QString kItemRoot = QStringLiteral("video_skin");

// Local files of a drop, in the order given. Read from the raw list, by
// bytes: the toolkit's URLs would turn a name that is not UTF-8 into
// another name, perhaps another file's.
QStringList DroppedPaths(const QMimeData* mime) {
    const QString uriList = QStringLiteral("text/uri-list");
    if (!mime || !mime->hasFormat(uriList)) return {};
    return NamesOfUriList(mime->data(uriList));
}

}  // namespace

int CMainDlg::ShowMessage(const QString& key, int kind, bool wantNo, const QString& videoName) {
    return kiv::ShowMessage(GetHWND(), key, kind, wantNo, videoName);
}

// ---------------------------------------------------------------- elements

QObject* CMainDlg::BuildElement(VideoItem& item) {
    CDialogBuilder builder;
    CControlUI* element = builder.Create(QStringLiteral("video_info.xml"), this, &m_pm);
    if (!element) return nullptr;
    const auto texts = ElementTexts(item, OutputFormatName(controller_->formatIndex()),
                                    OutputResolutionText(controller_->resolutionIndex()));
    for (const auto& [name, text] : texts) {
        if (CControlUI* control = m_pm.FindSubControlByName(element, name)) control->SetText(text);
    }
    element->SetTag(&item);
    return element;
}

void CMainDlg::InsertElementAtTop(QObject* element) {
    auto* list = FindControl(QStringLiteral("video_list"));
    auto* control = dynamic_cast<CControlUI*>(element);
    if (!list || !list->AsContainer() || !control) return;
    list->AsContainer()->AddAt(control, 0);
}

void CMainDlg::RemoveElement(QObject* element) {
    auto* list = FindControl(QStringLiteral("video_list"));
    auto* control = dynamic_cast<CControlUI*>(element);
    if (!list || !list->AsContainer() || !control) return;
    // The element no longer stands for an item, even before it is deleted.
    control->SetTag(nullptr);
    list->AsContainer()->Remove(control);
}

void CMainDlg::RemoveTopElement() {
    auto* list = FindControl(QStringLiteral("video_list"));
    if (!list || !list->AsContainer() || list->AsContainer()->GetCount() == 0) return;
    if (CControlUI* top = list->AsContainer()->GetItemAt(0)) top->SetTag(nullptr);
    list->AsContainer()->RemoveAt(0);
}

void CMainDlg::ShowEmptyFrame(bool empty) {
    SetControlVisible(QStringLiteral("empty_frame"), empty);
    SetControlVisible(QStringLiteral("no_empty_frame"), !empty);
}

void CMainDlg::ShowCover(VideoItem& item) {
    if (CControlUI* cover = ItemControl(item, QStringLiteral("video_cover"))) {
        // A quote would end the file name inside the picture description;
        // such a cover is left out rather than misread.
        if (!item.coverPath.contains(QLatin1Char('\'')))
            cover->SetBkImage(QStringLiteral("file='%1' restype='fullpath'").arg(item.coverPath));
    }
    if (CControlUI* loading = ItemControl(item, QStringLiteral("load_cover")))
        loading->SetVisible(false);
    if (CControlUI* play = ItemControl(item, QStringLiteral("btn_play_video")))
        play->SetVisible(true);
}

VideoItem* CMainDlg::ItemOfControl(CControlUI* control) const {
    // Up from the clicked control to the element's root, which holds the item.
    for (CControlUI* c = control; c; c = c->GetParent()) {
        if (c->GetName() == kItemRoot) {
            auto* item = static_cast<VideoItem*>(c->GetTag());
            return item && list_->Contains(item) ? item : nullptr;
        }
    }
    return nullptr;
}

CControlUI* CMainDlg::ItemControl(const VideoItem& item, const QString& name) const {
    auto* element = dynamic_cast<CControlUI*>(item.listElement.data());
    if (!element) return nullptr;
    return m_pm.FindSubControlByName(element, name);
}

// ---------------------------------------------------------------- adding

std::int32_t CMainDlg::AddVideo(const QString& path) {
    const AddResult result = list_->AddVideo(path);
    if (result.code == kAddAccepted && !list_->empty()) ShowEmptyFrame(false);
    return result.code;
}

void CMainDlg::AddVideos(const QStringList& paths) {
    for (const QString& path : paths) AddVideo(path);
}

void CMainDlg::OpenFileDialog() {
    // Full paths in the dialog's order; a folder of any length is fine.
    QStringList paths = desktop_->ChooseVideoFiles(GetHWND());
    // The dialog's text of a name that is not UTF-8 may be another file's name.
    for (QString& path : paths) path = NameOnDisk(path);
    AddVideos(paths);
}

bool CMainDlg::HandleDropEvent(QEvent* event) {
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
        auto* drag = static_cast<QDragMoveEvent*>(event);
        if (DroppedPaths(drag->mimeData()).isEmpty()) {
            drag->ignore();
        } else {
            drag->acceptProposedAction();
        }
        return true;
    }
    auto* drop = static_cast<QDropEvent*>(event);
    const QStringList paths = DroppedPaths(drop->mimeData());
    if (paths.isEmpty()) {
        drop->ignore();
        return true;
    }
    drop->acceptProposedAction();
    // The files are probed and refusals asked about after the drop has
    // ended, so the program the files came from is not kept waiting.
    QTimer::singleShot(0, eventFilter_.get(), [this, paths] { AddVideos(paths); });
    return true;
}

// ---------------------------------------------------------------- desktop

void CMainDlg::OpenOutputFolder(CControlUI* sender) {
    const QString folder = ControlText(QStringLiteral("edit_output_path"));
    VideoItem* item = ItemOfControl(sender);
    if (!item) {
        if (!desktop_->OpenLocalPath(folder)) ReportOpenFailed();
        return;
    }
    // The folder shown now, not the one the conversion wrote to; the name as
    // the converter wrote it (its extension is lower case).
    QString file =
        QDir(folder).filePath(item->newName + QLatin1Char('.') + item->outputFormat.toLower());
    // The output took a numbered name because a file took its own: that
    // one is the output.
    if (file == item->convertedOutput && !item->convertedFinal.isEmpty())
        file = item->convertedFinal;
    if (!desktop_->ShowInFileManager(file)) ReportOpenFailed();
}

void CMainDlg::PlaySource(VideoItem& item) {
    if (!desktop_->OpenLocalPath(QString::fromStdString(item.sourcePath))) ReportOpenFailed();
}

void CMainDlg::ShowConverterLog(VideoItem& item) {
    const QString log = controller_->FailureLogOf(item);
    // A start refused before the converter ran has no log: its reason is all.
    if (log.isEmpty()) return;
    if (!desktop_->OpenLocalPath(log)) ReportOpenFailed();
}

}  // namespace kiv
