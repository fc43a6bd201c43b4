#pragma once
// A stand-in for the main window in job tests: it takes the jobs' reports on
// this thread through a real ReportTarget and records them.

#include "convert/media_facts.h"
#include "convert/recode_job.h"
#include "tests/support/run_until.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace kivtest {

// One application object per test program, made on first use.
void EnsureCoreApp();

// Processes events until pred holds or timeoutMs passed; returns pred().
using kivtest::RunUntil;

enum class ReportKind { Progress, Succeeded, Failed, Stopped };

struct Report {
    ReportKind kind;
    std::uint64_t runId;
    long percent;  // 100 for a success, 0 for a failure or stop
};

class JobHarness : public kiv::RecodeListener {
public:
    JobHarness();
    ~JobHarness() override;

    // A job that reports here.
    std::unique_ptr<kiv::RecodeJob> MakeJob() {
        return std::make_unique<kiv::RecodeJob>(target_, this);
    }
    std::shared_ptr<kiv::ReportTarget> target() const { return target_; }

    const std::vector<Report>& reports() const { return reports_; }
    std::vector<Report> ReportsOf(std::uint64_t runId) const;
    // The run ended with a success or a failure report.
    bool Finished(const kiv::RecodeJob& job) const;

    void OnProgress(std::uint64_t runId, int percent) override;
    void OnFinished(std::uint64_t runId, kiv::RecodeOutcome outcome) override;
    void OnStopped(std::uint64_t runId) override;

private:
    std::shared_ptr<kiv::ReportTarget> target_;
    std::vector<Report> reports_;
};

// Settings for tests: short intervals, progress files in logFolder.
kiv::RecodeSettings FastSettings(const QString& logFolder);

// Width and height of the first video stream and the duration in
// microseconds, read with the media libraries; false when unreadable.
bool ReadVideoFacts(const QString& path, int& width, int& height, std::int64_t& duration);

// The stream facts of a file as the program's probe gives them; the
// demuxer's name goes to demuxer when given. False when unreadable.
bool ReadMediaFacts(const QString& path, kiv::MediaFacts& facts, QString* demuxer = nullptr);

// One output stream as read back.
struct StreamInfo {
    QString type;   // "video", "audio", "subtitle", "attachment", "data"
    QString codec;  // "h264", "png" …
    QString tag;    // the container's four letters for it ("hvc1" …)
    bool attachedPicture = false;
    int width = 0, height = 0;
    int sampleAspectNum = 0, sampleAspectDen = 0;  // 0:0 when unset
    bool interlaced = false;                       // the field order says fields
};
// Every stream of a file in order; empty when unreadable.
std::vector<StreamInfo> ReadStreams(const QString& path);

}  // namespace kivtest
