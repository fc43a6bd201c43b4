// The conversion side of the main window: starting, restarting and stopping
// jobs, the jobs' reports, and the item's look after each event.

#include "app/app_globals.h"
#include "convert/video_item.h"
#include "mainwnd/main_dlg.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <algorithm>

namespace kiv {
namespace {

// The progress picture: a strip of 20 frames of 44 x 44 pixels, one frame
// per 5 %.
constexpr int kProgressFrameSize = 44;
constexpr int kProgressFrames = 20;
constexpr int kPercentPerFrame = 5;
constexpr char kProgressImage[] =
    "file='../default/images/pic_recode_progress.png' source='%1,0,%2,44'";

std::int64_t SourceDurationMicroseconds(const VideoItem& item) {
    if (!item.formatContext || item.formatContext->duration == AV_NOPTS_VALUE) return 0;
    return item.formatContext->duration;
}

}  // namespace

void CMainDlg::ApplyEvent(VideoItem& item, ItemEvent event) {
    const auto& names = ItemControlNames();
    std::array<CControlUI*, kItemControlCount> controls{};
    ItemVisibility visible{};
    for (int i = 0; i < kItemControlCount; ++i) {
        controls[i] = ItemControl(item, names[i]);
        visible[i] = controls[i] && controls[i]->IsVisible();
    }
    const ItemVisibility next = ApplyItemEvent(event, visible);
    for (int i = 0; i < kItemControlCount; ++i)
        if (controls[i] && next[i] != visible[i]) controls[i]->SetVisible(next[i]);
}

RecodeJob* CMainDlg::JobOfRun(WPARAM runId) const {
    // A report names its run; one that comes after its job was stopped or
    // deleted finds nothing and is dropped.
    for (const auto& item : list_->items())
        if (item->job && item->job->runId() == runId) return item->job.get();
    return nullptr;
}

void CMainDlg::FillRequest(VideoItem& item) {
    if (CControlUI* format = ItemControl(item, QStringLiteral("codec_type_new")))
        item.outputFormat = format->GetText();
    item.outputFolder = ControlText(QStringLiteral("edit_output_path"));
    // With the source's own size an earlier choice stays, as does an earlier
    // bit rate under "最小".
    if (resolutionIndex_ != 0) {
        if (CControlUI* res = ItemControl(item, QStringLiteral("video_resolution_new")))
            item.targetResolution = res->GetText();
    }
    auto* size = dynamic_cast<CComboUI*>(ItemControl(item, QStringLiteral("video_size_new")));
    if (!size || size->GetCurSel() == 0) item.targetBitRate = item.bitRateText;
}

bool CMainDlg::StartJob(VideoItem& item, ItemEvent event) {
    if (!item.job) item.job = std::make_unique<RecodeJob>(&item, port());
    RecodeRequest request;
    request.sourcePath = QString::fromStdString(item.sourcePath);
    request.outputFolder = item.outputFolder;
    request.newName = item.newName;
    request.outputFormat = item.outputFormat;
    request.targetBitRate = item.targetBitRate;
    request.targetResolution = item.targetResolution;
    request.durationMicroseconds = SourceDurationMicroseconds(item);

    const AskUser ask = [this](const QString& key, int kind, bool withNo, const QString& name) {
        return ShowMessage(key, kind, withNo, name);
    };
    switch (StartRecodeJob(*item.job, request, options_.recode, ask)) {
        case RecodeStart::Started:
            ++runningJobCount_;
            ApplyEvent(item, event);
            return true;
        case RecodeStart::Declined:
            // The existing output stays; the item looks as before.
            item.job.reset();
            return false;
        case RecodeStart::Refused:
            // Too short to measure: shown as failed, ready to be tried again.
            ApplyEvent(item, ItemEvent::Failure);
            return false;
    }
    return false;
}

void CMainDlg::StartConversions() {
    if (CAppGlobals::Instance().account().isEmpty()) {
        // A login does not start the conversions by itself.
        OpenLoginDialog();
        return;
    }
    // By index: a question about an existing output lets reports of other
    // jobs through, but no item is added or removed meanwhile.
    const auto& items = list_->items();
    for (std::size_t i = 0; i < items.size(); ++i) {
        VideoItem& item = *items[i];
        if (item.job) continue;
        FillRequest(item);
        if (CControlUI* edit = ItemControl(item, QStringLiteral("edit_new_video_name")))
            edit->SetText(item.newName);
        StartJob(item, ItemEvent::Transform);
    }
}

void CMainDlg::RestartConversion(VideoItem& item) {
    if (CAppGlobals::Instance().account().isEmpty()) {
        OpenLoginDialog();
        return;
    }
    FillRequest(item);
    StartJob(item, ItemEvent::ReRecode);
}

void CMainDlg::StopConversion(VideoItem& item) {
    if (ShowMessage(QStringLiteral("ConfirmStop"), kMessageWarning, true, QString()) != kAnswerYes)
        return;
    // A job that is launching or running goes; a failed one stays for a restart.
    if (item.job && item.job->active()) item.job.reset();
    ApplyEvent(item, ItemEvent::Stopped);
}

void CMainDlg::OnRecodeProgress(RecodeJob& job, int percent) {
    VideoItem* item = job.item;
    if (!item) return;
    ApplyEvent(*item, ItemEvent::Progress);
    if (CControlUI* label = ItemControl(*item, QStringLiteral("pic_recode_progress"))) {
        label->SetText(QStringLiteral("%1%").arg(percent));
        // Past 100 % (a longer output than its source) the last frame stays.
        const int frame = std::clamp(percent / kPercentPerFrame, 1, kProgressFrames);
        label->SetBkImage(QString::fromLatin1(kProgressImage)
                              .arg((frame - 1) * kProgressFrameSize)
                              .arg(frame * kProgressFrameSize));
    }
    // Only a converter that ended well and left a complete output is done;
    // its report is the run's last.
    if (job.outcome() == RecodeOutcome::Succeeded) {
        OnConversionSucceeded(*item);
        return;
    }
    job.Acknowledge();
}

void CMainDlg::OnConversionSucceeded(VideoItem& item) {
    ApplyEvent(item, ItemEvent::Success);
    item.job.reset();
    --runningJobCount_;
    auto* powerOff = dynamic_cast<COptionUI*>(FindControl(QStringLiteral("ckb_poweroff")));
    if (powerOff && powerOff->IsSelected() && runningJobCount_ == 0) desktop_->PowerOff();
}

void CMainDlg::OnRecodeFail(RecodeJob& job) {
    VideoItem* item = job.item;
    if (!item) return;
    // The job stays with its item, so "btn_re_recode" can run it again.
    ApplyEvent(*item, ItemEvent::Failure);
    job.Acknowledge();
}

}  // namespace kiv
