#include "power_off.h"

#include "convert/run_program.h"

#include <mutex>
#include <thread>

namespace kiv {

struct PowerOffCountdown::Relay {
    std::mutex mutex;
    PowerOffCountdown* owner = nullptr;  // cleared when the countdown goes
};

int RunPowerOffCommand(const QStringList& command) {
    if (command.isEmpty() || command.first().isEmpty()) return -1;
    return RunProgramQuietly(command.first(), command.mid(1));
}

PowerOffCountdown::PowerOffCountdown(QStringList command, int seconds, int tickMs, QObject* parent)
    : QObject(parent),
      command_(std::move(command)),
      seconds_(seconds),
      relay_(std::make_shared<Relay>()) {
    relay_->owner = this;
    timer_.setInterval(tickMs);
    connect(&timer_, &QTimer::timeout, this, &PowerOffCountdown::OnTick);
}

PowerOffCountdown::~PowerOffCountdown() {
    std::lock_guard lock(relay_->mutex);
    relay_->owner = nullptr;
}

void PowerOffCountdown::SetCondition(std::function<bool()> stillWanted) {
    condition_ = std::move(stillWanted);
}

void PowerOffCountdown::Start() {
    if (timer_.isActive()) return;
    left_ = seconds_;
    timer_.start();
    Q_EMIT started(left_);
}

void PowerOffCountdown::Cancel() {
    if (!timer_.isActive()) return;
    timer_.stop();
    left_ = 0;
    Q_EMIT cancelled();
}

void PowerOffCountdown::OnTick() {
    if (--left_ > 0) {
        Q_EMIT tick(left_);
        return;
    }
    timer_.stop();
    left_ = 0;
    // Things may have changed in the minute the countdown ran.
    if (condition_ && !condition_()) {
        Q_EMIT cancelled();
        return;
    }
    Q_EMIT fired();
    RunCommand();
}

void PowerOffCountdown::RunCommand() {
    // Waiting for the command's end would freeze the window; a thread waits
    // and hands the result back to the window thread.
    std::thread([relay = relay_, command = command_] {
        const bool succeeded = RunPowerOffCommand(command) == 0;
        std::lock_guard lock(relay->mutex);
        // Under the lock the owner cannot be destroyed meanwhile; a queued
        // call to it is dropped if it goes before the call is delivered.
        // By name, so that Qt itself copies the result into the queued call:
        // a functor built here would be read on the window thread through
        // Qt's event queue, whose locks the thread checker cannot see.
        if (PowerOffCountdown* owner = relay->owner)
            QMetaObject::invokeMethod(owner, "commandEnded", Qt::QueuedConnection,
                                      Q_ARG(bool, succeeded));
    }).detach();
}

}  // namespace kiv
