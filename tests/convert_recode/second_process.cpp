#include "second_process.h"

#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <csignal>

namespace kivtest {

SecondProcess::SecondProcess(const QStringList& arguments, const QString& outputFile)
    : outputFile_(outputFile) {
    started_ = process_.Spawn(QStringLiteral(KIV_RECODE_CHILD), arguments, outputFile);
}

SecondProcess::~SecondProcess() {
    if (started_ && !ended_) {
        Kill();
        Wait();
    }
}

QString SecondProcess::output() const {
    QFile f(outputFile_);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

bool SecondProcess::WaitForOutput(const QString& text, int timeoutMs) const {
    QElapsedTimer clock;
    clock.start();
    while (!output().contains(text)) {
        if (clock.elapsed() > timeoutMs) return false;
        QThread::msleep(10);
    }
    return true;
}

int SecondProcess::Wait() {
    ended_ = true;
    return process_.Wait();
}

void SecondProcess::Kill() { process_.Signal(SIGKILL); }

}  // namespace kivtest
