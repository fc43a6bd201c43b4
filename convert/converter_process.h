#pragma once
// One run of the converter program as a child process: never through a
// shell, stdin from /dev/null (the converter would otherwise read keys from
// the terminal and stop in the background), its output to a log file or to
// /dev/null. Signals are only sent while the child has not been reaped, so a
// recycled process id can never be hit.
//
// The child is killed when the thread that started it ends (the kernel's
// parent-death signal follows the forking thread, not the process), so a
// converter never outlives a program that crashed or was killed. Start it
// from the thread that waits for it, and keep that thread until Wait returns.

#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <mutex>

namespace kiv {

class ConverterProcess {
public:
    ConverterProcess() = default;
    ConverterProcess(const ConverterProcess&) = delete;
    ConverterProcess& operator=(const ConverterProcess&) = delete;

    // A program with a '/' is run as it is; a bare name is looked up on PATH.
    // With an output log, the child's stdout and stderr go to that file
    // (created or truncated, readable by the user only); when it cannot be
    // opened they go to /dev/null as without one. False when the program
    // could not be started.
    bool Spawn(const QString& program, const QStringList& arguments,
               const QString& outputLog = QString());

    // Blocks until the child has ended and reaps it. The exit status, or -1
    // when it was ended by a signal or never started.
    int Wait();

    // Any thread. Does nothing when no child runs.
    void Signal(int signalNumber);

private:
    std::mutex mutex_;
    pid_t pid_ = -1;  // set while the child exists (until reaped)
};

}  // namespace kiv
