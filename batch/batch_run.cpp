#include "batch/batch_run.h"

#include "base/text_table.h"
#include "batch/batch_lines.h"
#include "convert/failure_reason.h"
#include "convert/output_settings.h"
#include "convert/picture_fit.h"
#include "convert/recode_request.h"
#include "convert/video_item.h"
#include "convert/video_list.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <vector>

namespace kiv {
namespace {

QString MessageText(const QString& key) {
    QString text;
    LookupText(QString::fromLatin1(kMessageSection), key, key, &text, kTextBufferChars);
    return text;
}

QString PlainText(const char* key) {
    const QString text = GetText(QString::fromLatin1(key));
    return text.isEmpty() ? QString::fromLatin1(key) : text;
}

#if defined(KIV_TEST_HOOKS)
// Lets a test stand between a converter's good end and its report: the
// report is dropped as if it were still on its way, and a file tells the
// test that it came.
bool HoldFinishedReport() {
    const QByteArray marker = qgetenv("KIV_TEST_HOLD_FINISHED");
    if (marker.isEmpty()) return false;
    QFile(QFile::decodeName(marker)).open(QIODevice::WriteOnly);
    return true;
}
#else
bool HoldFinishedReport() { return false; }
#endif

// Clears the line the cursor is on (the progress line).
constexpr char kClearLine[] = "\r\033[K";

class BatchRun : public RecodeListener, public ItemListView {
public:
    BatchRun(const BatchOptions& options, const BatchSettings& settings)
        : options_(options), settings_(settings), reports_(ReportTarget::Create()) {}

    ~BatchRun() override {
        // No report reaches the run from now on; the list's items go last.
        reports_->Detach();
        for (Entry& e : entries_) e.job.reset();
        list_.reset();
    }

    int Run();

    // The list's view: elements are plain objects, and a refusal is
    // reported from the add's result, so no question is ever answered yes.
    QObject* BuildElement(VideoItem&) override { return new QObject(&elements_); }
    void InsertElementAtTop(QObject*) override {}
    void RemoveElement(QObject*) override {}
    void RemoveTopElement() override {}
    void ShowEmptyFrame(bool) override {}
    void ShowCover(VideoItem&) override {}
    int ShowMessage(const QString&, int, bool, const QString&) override { return kIdNo; }

    void OnProgress(std::uint64_t, int) override { DrawProgress(); }
    void OnFinished(std::uint64_t runId, RecodeOutcome outcome) override;
    void OnStopped(std::uint64_t) override {}

private:
    struct Entry {
        QString source;
        VideoItem* item = nullptr;  // null when the list refused the file
        std::unique_ptr<RecodeJob> job;
        QElapsedTimer clock;
        bool started = false;
        bool ended = false;
        bool succeeded = false;
        QString reasonCode;  // why the list refused it, or why it did not convert
    };

    void Add(const QString& path);
    void StartMore();
    void Start(Entry& e);
    void End(Entry& e, FileOutcome outcome, const QString& reason);
    // Ends a file whose job was refused or failed, with the job's reason.
    void EndFailed(Entry& e, FileOutcome outcome);
    void StopEverything();
    bool AllEnded() const { return ended_ == static_cast<int>(entries_.size()); }
    void Write(const QByteArray& bytes) const {
        if (settings_.write) settings_.write(bytes);
    }
    void DrawProgress();

    const BatchOptions& options_;
    const BatchSettings& settings_;
    std::shared_ptr<ReportTarget> reports_;
    QObject elements_;
    std::unique_ptr<VideoList> list_;
    std::vector<Entry> entries_;
    std::size_t next_ = 0;
    int running_ = 0;
    int ended_ = 0;
    int failed_ = 0;
    bool looping_ = false;
    bool progressShown_ = false;
};

int BatchRun::Run() {
    // No covers: nobody sees them.
    list_ = std::make_unique<VideoList>(this, CoverOptions{});
    entries_.reserve(static_cast<std::size_t>(options_.files.size()));
    for (const QString& file : options_.files) Add(file);
    StartMore();
    QTimer redraw;
    if (settings_.terminal) {
        QObject::connect(&redraw, &QTimer::timeout, [this] { DrawProgress(); });
        redraw.start(settings_.redrawMs);
        DrawProgress();
    }
    if (!AllEnded()) {
        looping_ = true;
        QCoreApplication::exec();
        looping_ = false;
    }
    redraw.stop();
    // The loop was quit before the end: a signal asked to stop.
    if (!AllEnded()) StopEverything();
    if (progressShown_) Write(kClearLine);
    return failed_ == 0 ? kBatchAllSucceeded : kBatchSomeFailed;
}

void BatchRun::Add(const QString& path) {
    Entry& e = entries_.emplace_back();
    e.source = QFileInfo(path).absoluteFilePath();
    const AddResult added = list_->AddVideo(e.source);
    if (added.code != kAddAccepted || !added.item) {
        e.reasonCode = RefusalCode(added.refusal);
        End(e, FileOutcome::Refused, MessageText(added.messageKey));
        return;
    }
    e.item = added.item;
    // The choices of the window's format menu and the row's size box.
    OutputChoices choices;
    choices.formatName = OutputFormatName(options_.formatIndex);
    choices.outputFolder = settings_.outputFolder;
    if (options_.resolutionIndex != 0)
        choices.presetResolution =
            FitPresetText(e.item->facts, OutputResolutionText(options_.resolutionIndex));
    choices.keepBitRate = options_.keepBitRate;
    ApplyOutputChoices(*e.item, choices);
}

void BatchRun::StartMore() {
    while (running_ < settings_.jobs && next_ < entries_.size()) {
        Entry& e = entries_[next_++];
        if (!e.ended) Start(e);
    }
    if (looping_ && AllEnded()) QCoreApplication::exit(0);
}

void BatchRun::Start(Entry& e) {
    e.job = std::make_unique<RecodeJob>(reports_, this);
    e.clock.start();
    // An existing output is kept: nobody is there to be asked.
    const AskUser keep = [](const QString&, int, bool, const QString&) { return kIdNo; };
    switch (StartRecodeJob(*e.job, RequestFrom(*e.item, *list_), settings_.job, keep)) {
        case RecodeStart::Started:
            e.started = true;
            ++running_;
            break;
        case RecodeStart::Declined:
            e.reasonCode = QStringLiteral("output_kept");
            End(e, FileOutcome::Refused, PlainText("BatchOutputKept"));
            break;
        case RecodeStart::Refused:
            EndFailed(e, FileOutcome::Refused);
            break;
    }
}

void BatchRun::OnFinished(std::uint64_t runId, RecodeOutcome outcome) {
    const auto it = std::find_if(entries_.begin(), entries_.end(), [runId](const Entry& e) {
        return e.started && !e.ended && e.job && e.job->runId() == runId;
    });
    if (it == entries_.end() || HoldFinishedReport()) return;
    --running_;
    if (outcome == RecodeOutcome::Succeeded)
        End(*it, FileOutcome::Ok, QString());
    else
        EndFailed(*it, FileOutcome::Failed);
    StartMore();
}

void BatchRun::EndFailed(Entry& e, FileOutcome outcome) {
    // The window's item line and this one tell the same reason.
    const FailureFacts facts = e.job->failure();
    e.reasonCode = FailureCode(ClassifyFailure(facts).kind);
    End(e, outcome, DescribeFailure(facts));
}

void BatchRun::End(Entry& e, FileOutcome outcome, const QString& reason) {
    e.ended = true;
    e.succeeded = outcome == FileOutcome::Ok;
    ++ended_;
    if (!e.succeeded) ++failed_;
    FileResult result;
    result.source = e.source;
    result.output = e.job ? e.job->outputPath : QString();
    if (e.succeeded && e.job && !e.job->finalPath().isEmpty()) {
        // Where the output went, and whether its source was cut short.
        result.note = SuccessNote(result.output, e.job->finalPath(), e.job->convertedMicroseconds(),
                                  e.job->shortByMicroseconds());
        result.output = e.job->finalPath();
        result.shortBySeconds = static_cast<double>(e.job->shortByMicroseconds()) / 1e6;
    }
    result.outcome = outcome;
    result.reason = reason;
    result.reasonCode = e.reasonCode;
    result.seconds = e.started ? static_cast<double>(e.clock.nsecsElapsed()) / 1e9 : 0;
    const QByteArray line = options_.json ? ResultJson(result) : ResultLine(result);
    if (progressShown_) {
        // The line takes the progress line's place; the next draw puts it below.
        Write(kClearLine + line);
        progressShown_ = false;
    } else {
        Write(line);
    }
    // Its converter has ended; the job's threads finish by themselves.
    e.job.reset();
    DrawProgress();
}

void BatchRun::StopEverything() {
    for (Entry& e : entries_)
        if (e.job && !e.ended) StopRecodeJob(*e.job);
    // Every converter ended, its unfinished file removed, before the lines say so.
    WaitForStoppedJobs(kStoppedJobsWaitMs);
    const QString interrupted = PlainText("BatchInterrupted");
    for (Entry& e : entries_) {
        if (e.ended) continue;
        // A conversion that finished just before the stop keeps its file.
        const bool done = e.job && e.job->outcome() == RecodeOutcome::Succeeded;
        if (!done) e.reasonCode = FailureCode(FailureKind::Stopped);
        End(e, done ? FileOutcome::Ok : FileOutcome::Failed, done ? QString() : interrupted);
    }
}

void BatchRun::DrawProgress() {
    if (!settings_.terminal || AllEnded()) return;
    RunProgress whole;
    for (const Entry& e : entries_) {
        if (!e.item || (e.ended && !e.succeeded)) continue;
        const std::int64_t total = std::max<std::int64_t>(0, e.item->durationMicroseconds);
        whole.totalMicros += total;
        if (e.succeeded) {
            whole.writtenMicros += total;
        } else if (e.job && e.started) {
            whole.writtenMicros += std::clamp<std::int64_t>(e.job->writtenMicroseconds(), 0, total);
            whole.speedThousandths += e.job->speedThousandths();
        }
    }
    Write(kClearLine + BatchLine(whole, ended_, static_cast<int>(entries_.size())).toUtf8());
    progressShown_ = true;
}

}  // namespace

int RunBatch(const BatchOptions& options, const BatchSettings& settings) {
    BatchRun run(options, settings);
    return run.Run();
}

}  // namespace kiv
