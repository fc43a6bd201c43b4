#include "convert/video_list.h"

#include "convert/file_name_bytes.h"
#include "convert/picture_fit.h"
#include "convert/stream_copy.h"
#include "convert/video_item.h"

#include <algorithm>

namespace kiv {

QString VideoBaseName(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot <= slash) return QString();
    return path.mid(slash + 1, dot - slash - 1);
}

std::vector<std::pair<QString, QString>> ElementTexts(const VideoItem& item,
                                                      const QString& formatName,
                                                      const QString& presetResolution) {
    return {
        {QStringLiteral("video_old_name"), item.oldName},
        {QStringLiteral("edit_new_video_name"), item.newName},
        {QStringLiteral("codec_type"), item.codecName},
        {QStringLiteral("video_duration"), item.durationText},
        {QStringLiteral("video_resolution"), item.resolutionText},
        {QStringLiteral("video_size"), item.sizeText},
        {QStringLiteral("codec_type_new"), formatName},
        {QStringLiteral("video_duration_new"), item.durationText},
        // A new item's quality choice is "自动", which may copy.
        {QStringLiteral("recode_path"),
         CopyPathNote(item.facts,
                      {formatName, item.inputFormat, presetResolution.isEmpty(), true})},
        {QStringLiteral("video_resolution_new"), presetResolution.isEmpty()
                                                     ? item.resolutionText
                                                     : FitPresetText(item.facts, presetResolution)},
    };
}

bool IsSameVideo(const VideoItem& a, const VideoItem& b) {
    return a.sizeText == b.sizeText && a.bitRateText == b.bitRateText;
}

VideoList::VideoList(ItemListView* view, CoverOptions covers)
    : view_(view), reports_(ReportTarget::Create()), covers_(std::move(covers)) {}

VideoList::~VideoList() {
    CancelCovers();
    for (auto& item : items_) Destroy(item);
    // No report reaches the list from now on.
    reports_->Detach();
}

void VideoList::Destroy(std::unique_ptr<VideoItem>& item) {
    if (!item) return;
    if (itemGoing_) itemGoing_(*item);
    item.reset();
}

AddResult VideoList::AddVideo(const QString& path) {
    AddResult result;
    result.videoName = VideoBaseName(ShownFileName(path));
    // Its bytes are not UTF-8: any path made from the name would be another
    // file's, so nothing is opened at all.
    if (HasUndecodableBytes(path)) {
        result.code = kAddUnreadable;
        result.refusal = SourceRefusal::NotUtf8;
        result.messageKey = RefusalMessageKey(result.refusal);
        view_->ShowMessage(result.messageKey, kMessageError, false, result.videoName);
        return result;
    }
    auto item = std::make_unique<VideoItem>(path, result.videoName);

    if (item->probeResult == -1) {
        result.refusal = ClassifyUnreadable(item->sourcePath);
        item.reset();
        result.code = kAddUnreadable;
        result.messageKey = RefusalMessageKey(result.refusal);
        view_->ShowMessage(result.messageKey, kMessageError, false, result.videoName);
        return result;
    }
    for (const auto& other : items_) {
        if (IsSameVideo(*other, *item)) {
            item.reset();
            result.code = kAddDuplicate;
            result.messageKey = QStringLiteral("VideoExist");
            view_->ShowMessage(result.messageKey, kMessageError, false, result.videoName);
            return result;
        }
    }

    if (!covers_.program.isEmpty()) StartCover(*item, covers_, CoverReports{reports_, this});
    MakeNameUnique(*item);

    result.code = kAddAccepted;
    QObject* element = view_->BuildElement(*item);
    // Without an element the video is neither listed nor shown; its cover
    // report is dropped when it comes.
    if (!element) return result;
    item->listElement = element;
    result.item = item.get();
    items_.push_back(std::move(item));
    view_->InsertElementAtTop(element);
    return result;
}

void VideoList::MakeNameUnique(VideoItem& item) const {
    // Two items with one name would write one output file. Numbers count up
    // from the base name until the name is free: a listed item may hold a
    // numbered name already, its file's own or one the user typed.
    for (int n = 1; NameTaken(item.newName, &item); ++n)
        item.newName = QStringLiteral("%1(%2)").arg(item.oldName).arg(n);
}

bool VideoList::NameTaken(const QString& name, const VideoItem* except) const {
    return std::any_of(items_.begin(), items_.end(),
                       [&](const auto& p) { return p.get() != except && p->newName == name; });
}

bool VideoList::RemoveVideo(VideoItem* item) {
    auto it = std::find_if(items_.begin(), items_.end(),
                           [item](const auto& p) { return p.get() == item; });
    if (it == items_.end()) return false;
    if (view_->ShowMessage(QStringLiteral("RemoveVideo"), kMessageQuestion, true, item->oldName) !=
        kAnswerYes)
        return false;
    view_->RemoveElement(item->listElement);
    const bool wasLast = items_.size() == 1;
    std::unique_ptr<VideoItem> owned = std::move(*it);
    items_.erase(it);
    if (wasLast) view_->ShowEmptyFrame(true);
    Destroy(owned);
    return true;
}

bool VideoList::ClearVideos() {
    if (view_->ShowMessage(QStringLiteral("ClearVideo"), kMessageQuestion, true, QString()) !=
        kAnswerYes)
        return false;
    CancelCovers();
    for (auto& item : items_) {
        view_->RemoveTopElement();
        Destroy(item);
    }
    items_.clear();
    view_->ShowEmptyFrame(true);
    CleanCoverFolder(covers_.folder);
    return true;
}

void VideoList::CancelCovers() {
    // All at once, before any item goes: a pool slot that a destroyed item
    // frees would otherwise start the cover of an item about to go too.
    for (const auto& item : items_)
        if (item->coverThread) item->coverThread->Cancel();
}

void VideoList::DestroyAll() {
    CancelCovers();
    for (auto& item : items_) Destroy(item);
    items_.clear();
    CleanCoverFolder(covers_.folder);
}

void VideoList::OnCoverReady(std::uint64_t taskId) {
    // A cancelled task's report never runs; an unlisted item (its element
    // could not be built) has no cover to show.
    for (const auto& item : items_) {
        const CoverTask* task = item->coverThread.get();
        if (task && task->id() == taskId && !task->IsCancelled()) {
            view_->ShowCover(*item);
            return;
        }
    }
}

bool VideoList::Contains(const VideoItem* item) const {
    return std::any_of(items_.begin(), items_.end(),
                       [item](const auto& p) { return p.get() == item; });
}

}  // namespace kiv
