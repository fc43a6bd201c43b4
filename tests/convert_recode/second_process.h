#pragma once
// Runs the tests' helper program (recode_child.cpp) as a second process,
// its output collected in a file.

#include "convert/converter_process.h"

#include <QString>
#include <QStringList>

namespace kivtest {

class SecondProcess {
public:
    // Started at once; the output goes to outputFile.
    SecondProcess(const QStringList& arguments, const QString& outputFile);
    ~SecondProcess();  // kills it when it still runs
    SecondProcess(const SecondProcess&) = delete;
    SecondProcess& operator=(const SecondProcess&) = delete;

    bool started() const { return started_; }
    QString output() const;
    // True once the output contains text, within timeoutMs.
    bool WaitForOutput(const QString& text, int timeoutMs = 30000) const;
    // Its exit status, -1 when a signal ended it.
    int Wait();
    void Kill();

private:
    kiv::ConverterProcess process_;
    QString outputFile_;
    bool started_ = false;
    bool ended_ = false;
};

}  // namespace kivtest
