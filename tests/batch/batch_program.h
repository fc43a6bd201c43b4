#pragma once
// The real program started in its conversion mode, as a script would start
// it: standard output to a file or to a terminal of its own, standard error
// to a file, and no display in its environment.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/types.h>

namespace batchtest {

struct Ended {
    bool exited = false;  // ended by itself, not killed after the time limit
    int status = -1;
    QByteArray out;
    QByteArray err;
};

class BatchProgram {
public:
    // Starts "kiv-video-converter --convert" with these arguments. With
    // terminal set, standard output is the slave side of a new terminal.
    explicit BatchProgram(const QStringList& arguments, bool terminal = false);
    ~BatchProgram();
    BatchProgram(const BatchProgram&) = delete;
    BatchProgram& operator=(const BatchProgram&) = delete;

    pid_t pid() const { return pid_; }
    void Signal(int signalNumber);
    // Waits for the end, at most timeoutMs; a program still running then is
    // killed and counts as not exited.
    Ended Finish(int timeoutMs = 120000);

private:
    void ReadTerminal();

    QTemporaryDir dir_;
    pid_t pid_ = -1;
    int terminal_ = -1;  // master side, read while the program runs
    QByteArray terminalOut_;
};

// Runs to the end.
Ended RunConvert(const QStringList& arguments, bool terminal = false);

// The lines of a program's standard output.
QStringList Lines(const QByteArray& out);

}  // namespace batchtest
