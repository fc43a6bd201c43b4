/*
 * Polls pred between short event-loop runs and 2 ms sleeps; pred is tested before the time, so a
 * condition already true passes even with timeout 0.
 */
#include "tests/support/run_until.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

namespace kivtest {

bool RunUntil(const std::function<bool()>& pred, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!pred()) {
        if (timer.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

}  // namespace kivtest
