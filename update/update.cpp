#include "update/update.h"

#include "report/machine_identity.h"
#include "report/statistics_client.h"
#include "update/daily_check.h"
#include "update/handed_update_view.h"
#include "update/update_check.h"

#include <QDate>
#include <QtGlobal>

#include <exception>

namespace kiv {
namespace {

// What the worker writes when a body ends in an exception: the source file
// and the line of each body's handler.
constexpr char kSourceName[] = "update";
constexpr int kExceptionType = 5;
constexpr int kAutomaticLine = 333;
constexpr int kOnDemandLine = 485;

}  // namespace

CUpdate& CUpdate::Instance() {
    static CUpdate update;
    return update;
}

// Fixed once per process: statistics and account requests copy it from here.
CUpdate::CUpdate()
    : machineCode_(GetMachineIdentifier()),
      settings_(&UpdateSettings::FromProgram),
      stats_(&CStatisticsClient::Instance()) {}

CUpdate::~CUpdate() { Stop(); }

void CUpdate::Stop() {
    if (!worker_.joinable()) return;
    worker_.request_stop();
    worker_.join();
}

void CUpdate::SetSources(std::function<UpdateSettings()> settings, CStatisticsClient* stats) {
    settings_ = std::move(settings);
    stats_ = stats;
}

bool CUpdate::StartAutomaticCheck() {
    if (running_) return false;
    const QDate today = QDate::currentDate();
    if (!DailyCheckDue(today)) return false;
    MarkDailyCheck(today);
    Start(true, nullptr, nullptr);
    return true;
}

void CUpdate::StartCheckOnDemand(std::shared_ptr<ReportTarget> target, UpdateView* view) {
    if (running_) {
        if (view) view->Tell(kMsgUpdating, false);
        return;
    }
    Start(false, std::move(target), view);
}

void CUpdate::Start(bool automatic, std::shared_ptr<ReportTarget> target, UpdateView* view) {
    // The previous check has ended (running_ is false); collect its thread.
    if (worker_.joinable()) worker_.join();
    running_ = true;
    UpdateSettings settings = settings_();
    CStatisticsClient* stats = stats_;
    worker_ = std::jthread([this, automatic, target = std::move(target), view,
                            settings = std::move(settings), stats](std::stop_token stop) {
        HandedUpdateView handed(target, view, stop);
        UpdateCheck check(settings, *stats, handed, stop);
        try {
            if (automatic)
                check.RunAutomatic();
            else
                check.RunOnDemand();
        } catch (...) {
            // Nothing of a failed check may reach the window or end the program.
            qWarning("Type=%d File=%s Line=%d", kExceptionType, kSourceName,
                     automatic ? kAutomaticLine : kOnDemandLine);
        }
        running_ = false;
    });
}

}  // namespace kiv
