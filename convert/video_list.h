#pragma once
// The main window's list of videos: add (probe, refuse unreadable files and
// duplicates, start the cover, make the output name unique), remove and clear
// with their questions, and the cover reports. The list owns its items in the
// order they were added; the window shows the newest on top. Window thread only.
//
// Everything that touches controls goes through ItemListView, so the rules
// here run and are tested without a window.

#include "convert/cover_worker.h"
#include "convert/source_refusal.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

class QObject;

namespace kiv {

class VideoItem;

// Message kinds and the confirming answer of the message dialog.
constexpr int kMessageInformation = 0;
constexpr int kMessageError = 1;
constexpr int kMessageWarning = 2;
constexpr int kMessageQuestion = 3;
constexpr int kAnswerYes = 6;

// Results of AddVideo.
constexpr std::int32_t kAddAccepted = 1;
constexpr std::int32_t kAddUnreadable = -1;
constexpr std::int32_t kAddDuplicate = -2;

// The base name of a path: between the last '/' and the last '.', empty when
// no '.' follows the last '/'.
QString VideoBaseName(const QString& path);

// The duplicate rule: a video is already listed when both its size text and
// its bit rate match a listed one. Paths are not compared: a copy of one file
// in another folder is the same video.
bool IsSameVideo(const VideoItem& a, const VideoItem& b);

// The texts of a new list element, control name first. formatName is the
// format chosen in the format menu; presetResolution the chosen resolution's
// text, empty for the source's own; the item shows the size its picture
// gets inside that preset.
std::vector<std::pair<QString, QString>> ElementTexts(const VideoItem& item,
                                                      const QString& formatName,
                                                      const QString& presetResolution);

// What the list needs from the window.
class ItemListView {
public:
    virtual ~ItemListView() = default;
    // Builds the item's element from "video_info.xml", fills it with
    // ElementTexts and tags it with the item; null when it cannot be built.
    virtual QObject* BuildElement(VideoItem& item) = 0;
    virtual void InsertElementAtTop(QObject* element) = 0;
    virtual void RemoveElement(QObject* element) = 0;
    virtual void RemoveTopElement() = 0;
    // "empty_frame" shown and "no_empty_frame" hidden, or the other way round.
    virtual void ShowEmptyFrame(bool empty) = 0;
    // The item's cover is ready: picture shown, "load_cover" hidden, "btn_play_video" shown.
    virtual void ShowCover(VideoItem& item) = 0;
    // The message dialog: returns kAnswerYes when the user confirms.
    virtual int ShowMessage(const QString& key, int kind, bool wantNo,
                            const QString& videoName) = 0;
};

struct AddResult {
    std::int32_t code = kAddUnreadable;
    QString messageKey;  // "SourceMissing" …, "VideoExist", empty when accepted
    SourceRefusal refusal = SourceRefusal::None;  // why an unreadable file was refused
    QString videoName;          // the argument of the message: the file's base name
    VideoItem* item = nullptr;  // the listed item; null when refused or not shown
};

class VideoList : public CoverListener {
public:
    // Window thread; view must outlive the list. The covers report to the list.
    VideoList(ItemListView* view, CoverOptions covers);
    // Destroys every item, without asking (window destruction).
    ~VideoList() override;
    VideoList(const VideoList&) = delete;
    VideoList& operator=(const VideoList&) = delete;

    // A refused file is shown with its message before this returns.
    AddResult AddVideo(const QString& path);
    // Asks "RemoveVideo"; true when the item was removed.
    bool RemoveVideo(VideoItem* item);
    // Asks "ClearVideo"; true when the list was cleared and the cover folder emptied.
    bool ClearVideos();
    // Window destruction: every item, then the cover folder.
    void DestroyAll();
    // A cover task ended: its item's cover shows.
    void OnCoverReady(std::uint64_t taskId) override;
    // Called with each item just before the list destroys it (remove, clear,
    // destruction), so that whatever belongs to it elsewhere can go first.
    void SetItemGoingHook(std::function<void(VideoItem&)> hook) { itemGoing_ = std::move(hook); }
    // Where the covers report; for StopCoverWorkers.
    const ReportTarget* coverReports() const { return reports_.get(); }

    bool Contains(const VideoItem* item) const;
    // Whether a listed item other than except has this output name.
    bool NameTaken(const QString& name, const VideoItem* except) const;
    // Oldest first.
    const std::vector<std::unique_ptr<VideoItem>>& items() const { return items_; }
    bool empty() const { return items_.empty(); }
    const CoverOptions& coverOptions() const { return covers_; }

private:
    void MakeNameUnique(VideoItem& item) const;
    // Every item's cover task is cancelled (its converter killed, a queued
    // one never started).
    void CancelCovers();
    void Destroy(std::unique_ptr<VideoItem>& item);

    ItemListView* view_;
    std::shared_ptr<ReportTarget> reports_;
    CoverOptions covers_;
    std::function<void(VideoItem&)> itemGoing_;
    std::vector<std::unique_ptr<VideoItem>> items_;
};

}  // namespace kiv
