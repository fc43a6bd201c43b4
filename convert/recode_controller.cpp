#include "recode_controller.h"

#include "base/app_config.h"
#include "base/app_globals.h"
#include "base/command_log.h"
#include "base/service_settings.h"
#include "base/text_table.h"
#include "convert/failure_reason.h"
#include "convert/ffmpeg_program.h"
#include "convert/item_state.h"
#include "convert/picture_fit.h"
#include "convert/recode_request.h"
#include "convert/stream_copy.h"
#include "convert/video_item.h"
#include "convert/video_list.h"

#include <QStandardPaths>

#include <algorithm>

namespace kiv {
namespace {

const QString kEditOutputPath = QStringLiteral("edit_output_path");
const QString kFormatButton = QStringLiteral("btn_menu_format");
const QString kPowerOffBox = QStringLiteral("ckb_poweroff");
const QString kFormatLabel = QStringLiteral("codec_type_new");
const QString kResolutionLabel = QStringLiteral("video_resolution_new");
const QString kOwnResolution = QStringLiteral("video_resolution");
const QString kNameEdit = QStringLiteral("edit_new_video_name");
const QString kSizeChoice = QStringLiteral("video_size_new");
const QString kCopyPathLabel = QStringLiteral("recode_path");
const QString kProgressPicture = QStringLiteral("pic_recode_progress");
const QString kTimeLeftLabel = QStringLiteral("recode_time_left");
const QString kReasonLine = QStringLiteral("recode_reason");
const QString kBatchProgressLabel = QStringLiteral("label_batch_progress");
const QString kRetryFailedButton = QStringLiteral("btn_retry_failed");

constexpr int kProgressFrames = 20;
constexpr int kProgressFrameSize = 44;
constexpr int kKeepBitRateEntry = 0;  // "自动"; "最小" lets the converter choose

const QString kFailMark = QStringLiteral("btn_recode_fail");
const QString kSuccessMark = QStringLiteral("recode_success");

}  // namespace

RecodeControllerOptions DefaultRecodeOptions() {
    RecodeControllerOptions o;
    o.job.ffmpegProgram = FfmpegProgram();
    o.job.logFolder = CAppGlobals::Instance().logFolder();
    o.job.commandLog = [](const QString& line) {
        CCommandLog& log = CCommandLog::Instance();
        if (log.IsOpened()) log.WriteLine(line);
    };
    o.powerOffCommand = ServiceSettings::Get().powerOffCommand;
    o.documentsFolder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    o.pathIni = PathIniFile();
    return o;
}

QString ProgressImage(int percent) {
    // Past 104 % (a source whose streams outlast its container duration) the
    // last frame stays: the strip has no picture beyond it.
    const int frame = std::clamp(percent / 5, 1, kProgressFrames);
    return QStringLiteral("file='../default/images/pic_recode_progress.png' source='%1,0,%2,%3'")
        .arg((frame - 1) * kProgressFrameSize)
        .arg(frame * kProgressFrameSize)
        .arg(kProgressFrameSize);
}

RecodeController::RecodeController(RecodeView* view, VideoList* list,
                                   RecodeControllerOptions options)
    : view_(view),
      list_(list),
      reports_(ReportTarget::Create()),
      options_(std::move(options)),
      powerOff_(std::make_unique<PowerOffCountdown>(
          options_.powerOffCommand, options_.powerOffSeconds, options_.powerOffTickMs)) {
    powerOff_->SetCondition([this] { return PowerOffWanted(); });
    QObject::connect(powerOff_.get(), &PowerOffCountdown::commandEnded, powerOff_.get(),
                     [this](bool succeeded) {
                         // The user walks away trusting the computer to go off.
                         if (!succeeded)
                             view_->ShowMessage(QStringLiteral("PowerOffFailed"), kMessageError,
                                                false, QString());
                     });
    // An item's job goes before the item: its converter never outlives it.
    list_->SetItemGoingHook([this](VideoItem& item) { jobs_.erase(&item); });
}

RecodeController::~RecodeController() {
    list_->SetItemGoingHook(nullptr);
    // No report reaches the controller from now on; the jobs stop.
    reports_->Detach();
    jobs_.clear();
}

RecodeJob* RecodeController::JobOf(const VideoItem& item) const {
    const auto it = jobs_.find(&item);
    return it == jobs_.end() ? nullptr : it->second.get();
}

bool RecodeController::AnyConversionActive() const {
    return std::any_of(jobs_.begin(), jobs_.end(),
                       [](const auto& entry) { return entry.second->active(); });
}

void RecodeController::StopAllConversions() { jobs_.clear(); }

void RecodeController::SelectOutputFormat(const QString& menuItemName) {
    view_->SetWindowText(kFormatButton, kiv::SelectOutputFormat(menuItemName, choice_));
    for (const auto& owned : list_->items()) {
        VideoItem& item = *owned;
        view_->SetItemText(item, kFormatLabel, OutputFormatName(choice_.formatIndex));
        // A preset is a box: each item shows the size its picture gets in it.
        view_->SetItemText(
            item, kResolutionLabel,
            choice_.resolutionIndex == 0
                ? view_->ItemText(item, kOwnResolution)
                : FitPresetText(item.facts, OutputResolutionText(choice_.resolutionIndex)));
        ShowCopyPath(item);
    }
}

void RecodeController::QualityChosen(VideoItem& item) { ShowCopyPath(item); }

void RecodeController::ShowCopyPath(VideoItem& item) {
    const bool mayCopy = view_->ItemSelectedIndex(item, kSizeChoice) == kKeepBitRateEntry;
    view_->SetItemText(
        item, kCopyPathLabel,
        CopyPathNote(item.facts, {OutputFormatName(choice_.formatIndex), item.inputFormat,
                                  choice_.resolutionIndex == 0, mayCopy}));
}

void RecodeController::InitOutputFolder() {
    view_->SetWindowText(kEditOutputPath,
                         kiv::InitOutputFolder(options_.documentsFolder, options_.pathIni));
}

void RecodeController::ChooseOutputFolder(const QString& folder) {
    if (folder.isEmpty()) return;
    SaveOutputFolder(folder, options_.pathIni);
    view_->SetWindowText(kEditOutputPath, folder);
}

void RecodeController::ToggleRename(VideoItem& item) {
    if (view_->IsItemEnabled(item, kNameEdit)) {
        view_->SetItemEnabled(item, kNameEdit, false);
    } else {
        view_->SetItemEnabled(item, kNameEdit, true);
        view_->FocusItemControl(item, kNameEdit);
    }
}

void RecodeController::LeaveNameEdit(VideoItem& item) {
    if (view_->IsItemEnabled(item, kNameEdit)) view_->SetItemEnabled(item, kNameEdit, false);
    // A name the list allows is taken as typed: a clash with a file already
    // on disk is asked about at the start.
    const QString typed = view_->ItemText(item, kNameEdit);
    if (typed == item.newName) return;
    const bool blank = typed.trimmed().isEmpty();
    const bool control = std::any_of(typed.begin(), typed.end(), [](QChar c) {
        return c.unicode() < 0x20 || c.unicode() == 0x7F;
    });
    QString refusal;
    if (blank)
        refusal = QStringLiteral("NameIsEmpty");  // the output would be a hidden ".mp4"
    else if (typed.contains(QLatin1Char('/')))
        refusal = QStringLiteral("NameHasSlash");  // it would name another folder
    else if (control)
        refusal = QStringLiteral("NameHasControl");  // a NUL cuts the name, a line break splits it
    else if (list_->NameTaken(typed, &item))
        refusal = QStringLiteral("NameExist");  // two jobs would write one file
    if (refusal.isEmpty()) {
        item.newName = typed;
        return;
    }
    view_->ShowMessage(refusal, kMessageError, false, blank || control ? item.oldName : typed);
    view_->SetItemText(item, kNameEdit, item.newName);
}

bool RecodeController::LoginGate() {
    if (!CAppGlobals::Instance().account().isEmpty()) return true;
    return view_->LogInToConvert();
}

QString RecodeController::ChoicesKey(VideoItem& item) const {
    const QStringList parts{
        view_->ItemText(item, kFormatLabel), view_->WindowText(kEditOutputPath),
        choice_.resolutionIndex != 0 ? view_->ItemText(item, kResolutionLabel) : QString(),
        QString::number(view_->ItemSelectedIndex(item, kSizeChoice)), item.newName};
    return parts.join(QLatin1Char('\n'));
}

void RecodeController::TakeChoices(VideoItem& item) {
    OutputChoices choices;
    choices.formatName = view_->ItemText(item, kFormatLabel);
    choices.outputFolder = view_->WindowText(kEditOutputPath);
    if (choice_.resolutionIndex != 0)
        choices.presetResolution = view_->ItemText(item, kResolutionLabel);
    choices.keepBitRate = view_->ItemSelectedIndex(item, kSizeChoice) == kKeepBitRateEntry;
    ApplyOutputChoices(item, choices);
}

RecodeStart RecodeController::StartJob(VideoItem& item) {
    std::unique_ptr<RecodeJob>& job = jobs_[&item];
    if (!job) job = std::make_unique<RecodeJob>(reports_, this);
    const AskUser ask = [this](const QString& key, int kind, bool wantNo, const QString& name) {
        return view_->ShowMessage(key, kind, wantNo, name);
    };
    return StartRecodeJob(*job, RequestFrom(item, *list_), options_.job, ask);
}

void RecodeController::Apply(VideoItem& item, ItemEvent event) {
    const ItemVisibility before = VisibilityOf(item.state);
    item.state = NextState(item.state, event);
    const ItemVisibility after = VisibilityOf(item.state);
    const auto& names = ItemControlNames();
    for (int c = 0; c < kItemControlCount; ++c)
        if (after[c] != before[c]) view_->SetItemVisible(item, names[c], after[c]);
    // Time left and speed belong to a converting item only.
    const bool converting = item.state == ItemState::Converting && JobOf(item);
    view_->SetItemText(item, kTimeLeftLabel,
                       converting ? RunProgressText(RunProgressOf(item)) : QString());
    ShowBatchControls();
}

RunProgress RecodeController::RunProgressOf(const VideoItem& item) const {
    RunProgress run;
    run.totalMicros = item.durationMicroseconds;
    if (const RecodeJob* job = JobOf(item)) {
        run.writtenMicros = job->writtenMicroseconds();
        run.speedThousandths = job->speedThousandths();
    }
    return run;
}

void RecodeController::ShowBatchControls() {
    std::vector<RunProgress> runs;
    bool anyFailed = false;
    for (const auto& owned : list_->items()) {
        const RecodeJob* job = JobOf(*owned);
        if (job && job->outcome() == RecodeOutcome::Active && !job->cancelled())
            runs.push_back(RunProgressOf(*owned));
        anyFailed = anyFailed || owned->state == ItemState::Failed;
    }
    view_->SetWindowText(kBatchProgressLabel, BatchProgressText(runs));
    view_->SetWindowVisible(kRetryFailedButton, anyFailed);
}

void RecodeController::RetryFailedConversions() {
    if (!LoginGate()) return;
    NoteBatchStart();
    // By index: a question below runs a nested event loop.
    for (std::size_t i = 0; i < list_->items().size(); ++i) {
        VideoItem& item = *list_->items()[i];
        if (item.state != ItemState::Failed) continue;
        TakeChoices(item);
        StartAndShow(item, ItemEvent::ReRecode);
    }
    NoteBatchStarted();
    ShowBatchControls();
}

void RecodeController::StartConversions() {
    if (!LoginGate()) return;
    NoteBatchStart();
    // By index: a question below runs a nested event loop.
    bool anyLeft = false;
    for (std::size_t i = 0; i < list_->items().size(); ++i) {
        VideoItem& item = *list_->items()[i];
        if (JobOf(item)) continue;
        // Made already, as it is chosen now: only its own button makes it again.
        if (item.state == ItemState::Succeeded && item.convertedChoices == ChoicesKey(item))
            continue;
        anyLeft = true;
        TakeChoices(item);
        view_->SetItemText(item, kNameEdit, item.newName);
        StartAndShow(item, ItemEvent::Transform);
    }
    NoteBatchStarted();
    // A click that starts nothing says why.
    if (!anyLeft && !list_->items().empty() && !AnyItemUnderWay())
        view_->ShowMessage(QStringLiteral("AllConverted"), kMessageInformation, false, QString());
}

void RecodeController::RestartConversion(VideoItem& item) {
    if (!LoginGate()) return;
    NoteBatchStart();
    TakeChoices(item);
    StartAndShow(item, ItemEvent::ReRecode);
    NoteBatchStarted();
}

void RecodeController::StartAndShow(VideoItem& item, ItemEvent startedEvent) {
    const RecodeJob* previous = JobOf(item);
    const std::uint64_t previousRun = previous ? previous->runId() : 0;
    switch (StartJob(item)) {
        case RecodeStart::Started:
            item.startedChoices = ChoicesKey(item);
            NoteStartedRun(item, previousRun);
            Apply(item, startedEvent);
            break;
        case RecodeStart::Declined:
            jobs_.erase(&item);
            break;
        case RecodeStart::Refused:
            // Counted like a started job that failed: no power-off after it.
            NoteStartedRun(item, previousRun);
            Apply(item, startedEvent);
            ShowFailure(item);
            ++batchFailed_;
            break;
    }
}

void RecodeController::StopConversion(VideoItem& item) {
    if (view_->ShowMessage(QStringLiteral("ConfirmStop"), 2, true, QString()) != kIdYes) return;
    // The question ran an event loop: the conversion may have ended
    // meanwhile, and its success or failure already shows. Marking it
    // stopped now would put the restart button beside the success mark.
    RecodeJob* job = JobOf(item);
    if (!job || !job->active()) return;
    // The converter is told to end; the item shows its stopped state once it
    // has (OnStopped), without the window waiting for it.
    StopRecodeJob(*job);
    Apply(item, ItemEvent::Stop);
}

void RecodeController::ShowFailure(VideoItem& item) {
    Apply(item, ItemEvent::Failure);
    const RecodeJob* job = JobOf(item);
    if (!job) return;
    const FailureVerdict verdict = ClassifyFailure(job->failure());
    ShowReason(item, verdict.text, verdict.detail);
    // The mark opens the converter's log when the converter ran.
    view_->SetItemAttribute(item, kFailMark, QStringLiteral("tooltip"),
                            FailureLogOf(item).isEmpty() ? verdict.text : GetText("ViewLog"));
}

void RecodeController::ShowReason(VideoItem& item, const QString& text, const QString& detail) {
    view_->SetItemText(item, kReasonLine, text);
    // The line may be cut short; its tooltip holds it whole, and the
    // converter's own words for the support desk.
    view_->SetItemAttribute(item, kReasonLine, QStringLiteral("tooltip"),
                            detail.isEmpty() ? text : text + QLatin1Char('\n') + detail);
}

QString RecodeController::FailureLogOf(const VideoItem& item) const {
    const RecodeJob* job = JobOf(item);
    if (!job || job->outcome() != RecodeOutcome::Failed || job->logPath.isEmpty()) return QString();
    return job->logPath;
}

VideoItem* RecodeController::FindRun(std::uint64_t runId) const {
    for (const auto& [item, job] : jobs_)
        if (job->runId() == runId) return const_cast<VideoItem*>(item);
    return nullptr;
}

void RecodeController::OnStopped(std::uint64_t runId) {
    VideoItem* item = FindRun(runId);
    if (!item) return;  // removed or started again since
    jobs_.erase(item);
    Apply(*item, ItemEvent::Stopped);
    ShowReason(*item, GetText("Stopped"), QString());
    NoteBatchEnd(0, 0);
}

void RecodeController::OnProgress(std::uint64_t runId, int percent) {
    VideoItem* item = FindRun(runId);
    // A report that crossed the stop: the stop has the last word.
    if (!item || JobOf(*item)->cancelled()) return;
    ShowProgress(*item, percent);
}

void RecodeController::ShowProgress(VideoItem& item, int percent) {
    Apply(item, ItemEvent::Progress);
    view_->SetItemText(item, kProgressPicture, QStringLiteral("%1%\n").arg(percent));
    view_->SetItemAttribute(item, kProgressPicture, QStringLiteral("bkimage"),
                            ProgressImage(percent));
}

void RecodeController::OnFinished(std::uint64_t runId, RecodeOutcome outcome) {
    VideoItem* item = FindRun(runId);
    if (!item || JobOf(*item)->cancelled()) return;
    if (outcome != RecodeOutcome::Succeeded) {
        // The job stays with the item for "btn_re_recode"; its run stays
        // among the unsucceeded ones.
        ShowFailure(*item);
        NoteBatchEnd(0, 1);
        return;
    }
    // Done only when the converter ended by itself and its file reads back
    // whole; a percentage alone never ends a job.
    ShowProgress(*item, 100);
    Apply(*item, ItemEvent::Success);
    // A file that took the output's name stays, and a source may have been
    // cut short: the mark tells where ours went and how much it holds.
    const RecodeJob& job = *JobOf(*item);
    const bool whole = job.shortByMicroseconds() == 0;
    view_->SetItemAttribute(*item, kSuccessMark, QStringLiteral("tooltip"),
                            SuccessNote(job.outputPath, job.finalPath(),
                                        job.convertedMicroseconds(), job.shortByMicroseconds()));
    item->convertedOutput = job.outputPath;
    item->convertedFinal = job.finalPath();
    item->convertedChoices = item->startedChoices;
    jobs_.erase(item);
    NoteBatchEnd(whole ? 1 : 0, 0, whole ? 0 : 1);
    NoteSucceededRun(runId);
}

// Started and not yet ended, as the items show it: a run whose end report
// is still on its way counts, so two runs ending together end one batch.
bool RecodeController::AnyItemUnderWay() const {
    return std::any_of(list_->items().begin(), list_->items().end(), [](const auto& item) {
        switch (item->state) {
            case ItemState::Starting:
            case ItemState::Restarting:
            case ItemState::Converting:
            case ItemState::Stopping:
            case ItemState::StoppingEarly:
                return true;
            default:
                return false;
        }
    });
}

void RecodeController::NoteBatchStart() {
    if (AnyItemUnderWay()) return;
    batchSucceeded_ = 0;
    batchFailed_ = 0;
    batchIncomplete_ = 0;
}

void RecodeController::NoteBatchStarted() {
    // Nothing ran (every start was declined or refused, which the list
    // shows): no batch to tell of later.
    if (!AnyItemUnderWay()) batchSucceeded_ = batchFailed_ = batchIncomplete_ = 0;
}

void RecodeController::NoteBatchEnd(int succeeded, int failed, int incomplete) {
    batchSucceeded_ += succeeded;
    batchFailed_ += failed;
    batchIncomplete_ += incomplete;
    if (AnyItemUnderWay()) return;
    // Once per batch; a batch the user stopped whole has nothing to tell.
    if (batchSucceeded_ + batchFailed_ + batchIncomplete_ > 0)
        view_->NotifyBatchEnded(batchSucceeded_, batchFailed_, batchIncomplete_);
    batchSucceeded_ = 0;
    batchFailed_ = 0;
    batchIncomplete_ = 0;
}

// ---------------------------------------------------------------- power-off

int RecodeController::runningJobCount() const {
    // A successful job is dropped when its end is handled; a failed one
    // stays with its item but no longer runs.
    return static_cast<int>(std::count_if(jobs_.begin(), jobs_.end(), [](const auto& entry) {
        const RecodeOutcome outcome = entry.second->outcome();
        return outcome == RecodeOutcome::Active || outcome == RecodeOutcome::Succeeded;
    }));
}

void RecodeController::PowerOffBoxChanged() {
    if (view_->IsWindowChecked(kPowerOffBox)) {
        // Runs started from now on decide; jobs still running from before
        // hold the countdown back only while they run.
        unsucceededRuns_.clear();
    } else {
        powerOff_->Cancel();
    }
}

void RecodeController::NoteStartedRun(const VideoItem& item, std::uint64_t previousRun) {
    // New work: switching off now would cut it short.
    powerOff_->Cancel();
    // A restart runs the item's job again, and how this run ends is how the
    // job ends. A stopped job is gone: its run stays unsucceeded.
    unsucceededRuns_.erase(previousRun);
    unsucceededRuns_.insert(JobOf(item)->runId());
}

void RecodeController::NoteSucceededRun(std::uint64_t runId) {
    unsucceededRuns_.erase(runId);
    if (PowerOffWanted() && !powerOff_->isRunning()) {
        powerOff_->Start();
        view_->ShowPowerOffCountdown(*powerOff_);
    }
}

bool RecodeController::PowerOffWanted() const {
    return view_->IsWindowChecked(kPowerOffBox) && unsucceededRuns_.empty() &&
           runningJobCount() == 0;
}

}  // namespace kiv
