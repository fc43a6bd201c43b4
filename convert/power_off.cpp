#include "power_off.h"

#include "convert/run_program.h"

namespace kiv {

bool RunPowerOffCommand(const QStringList& command) {
    if (command.isEmpty() || command.first().isEmpty()) return false;
    return StartProgramQuietly(command.first(), command.mid(1));
}

PowerOffCountdown::PowerOffCountdown(QStringList command, int seconds, int tickMs,
                                     QObject* parent)
    : QObject(parent), command_(std::move(command)), seconds_(seconds) {
    timer_.setInterval(tickMs);
    connect(&timer_, &QTimer::timeout, this, &PowerOffCountdown::OnTick);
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
    Q_EMIT fired(RunPowerOffCommand(command_));
}

}  // namespace kiv
