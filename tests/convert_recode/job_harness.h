#pragma once
// A stand-in for the main window's message loop in job tests: it receives
// the jobs' reports through a real MessagePort, records them and
// acknowledges them the way the window does.

#include "convert/media_facts.h"
#include "convert/recode_job.h"
#include "ui/engine/window_message.h"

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
bool RunUntil(const std::function<bool()>& pred, int timeoutMs = 30000);

struct Report {
    unsigned message;
    std::uint64_t runId;
    long percent;
};

class JobHarness : public kiv::MessageHandler {
public:
    JobHarness();
    ~JobHarness() override;

    std::shared_ptr<kiv::MessagePort> port() const { return port_; }
    // Jobs whose reports are acknowledged; others' reports are only recorded.
    void Watch(kiv::RecodeJob* job) { jobs_.push_back(job); }
    void Forget(kiv::RecodeJob* job);

    const std::vector<Report>& reports() const { return reports_; }
    std::vector<Report> ReportsOf(std::uint64_t runId) const;
    // The run ended with a success (100 and Succeeded) or a failure report.
    bool Finished(const kiv::RecodeJob& job) const;

    kiv::LRESULT HandleCustomMessage(unsigned msg, kiv::WPARAM wParam, kiv::LPARAM lParam,
                                     bool& handled) override;

private:
    std::shared_ptr<kiv::MessagePort> port_;
    std::vector<kiv::RecodeJob*> jobs_;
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
    bool attachedPicture = false;
    int width = 0, height = 0;
    int sampleAspectNum = 0, sampleAspectDen = 0;  // 0:0 when unset
    bool interlaced = false;                       // the field order says fields
};
// Every stream of a file in order; empty when unreadable.
std::vector<StreamInfo> ReadStreams(const QString& path);

}  // namespace kivtest
