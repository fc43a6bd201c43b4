#pragma once
// The update checker. It exists once per process; its construction fixes
// the machine code that statistics and account requests carry. It runs at
// most one check at a time on a worker thread of its own: the daily run
// when the main window opens, or a run the user asked for. What the user
// sees goes through the window's UpdateView on the window thread.

#include "update/update_settings.h"

#include <QString>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace kiv {

class CStatisticsClient;
class ReportTarget;
class UpdateView;

class CUpdate {
public:
    // Created on first use; start-up asks for it before it fills the
    // statistics client.
    static CUpdate& Instance();
    // Stops a running check and waits for it.
    ~CUpdate();

    // The 16-character machine code, or empty when none could be fixed.
    QString MachineCode() const { return machineCode_; }

    // True while a check thread runs.
    bool IsRunning() const { return running_; }

    // Window thread. The daily check: nothing when one runs or when today's
    // already ran; otherwise today is remembered and the check starts. True
    // when it started.
    bool StartAutomaticCheck();
    // Window thread. "Updating" while a check runs; otherwise the check on
    // demand starts, reporting to view through target.
    void StartCheckOnDemand(std::shared_ptr<ReportTarget> target, UpdateView* view);

    // Asks a running check to stop and waits for its end.
    void Stop();

    // Tests: where the settings and the statistics client come from
    // (default: UpdateSettings::FromProgram and the process's client).
    void SetSources(std::function<UpdateSettings()> settings, CStatisticsClient* stats);

private:
    CUpdate();
    void Start(bool automatic, std::shared_ptr<ReportTarget> target, UpdateView* view);

    const QString machineCode_;
    std::function<UpdateSettings()> settings_;
    CStatisticsClient* stats_ = nullptr;
    std::atomic<bool> running_{false};
    std::jthread worker_;
};

}  // namespace kiv
