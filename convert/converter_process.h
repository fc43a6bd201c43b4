#pragma once
// One run of the converter program as a child process: never through a
// shell, stdin from /dev/null (the converter would otherwise read keys from
// the terminal and stop in the background), its output to /dev/null.
// Signals are only sent while the child has not been reaped, so a recycled
// process id can never be hit.

#include <QString>
#include <QStringList>

#include <mutex>
#include <sys/types.h>

namespace kiv {

class ConverterProcess {
public:
    ConverterProcess() = default;
    ConverterProcess(const ConverterProcess&) = delete;
    ConverterProcess& operator=(const ConverterProcess&) = delete;

    // A program with a '/' is run as it is; a bare name is looked up on PATH.
    // False when the program could not be started.
    // With outputLog, the child's output and messages go to that file.
    bool Spawn(const QString& program, const QStringList& arguments,
               const QString& outputLog = QString());

    // Blocks until the child has ended and reaps it. The exit status, or -1
    // when it was ended by a signal or never started.
    int Wait();

    // Any thread. Does nothing when no child runs.
    void Signal(int signalNumber);

private:
    std::mutex mutex_;
    pid_t pid_ = -1;   // set while the child exists (until reaped)
};

}  // namespace kiv
