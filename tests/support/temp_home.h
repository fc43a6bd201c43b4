#pragma once
// A throw-away home for one test: HOME, the XDG folders and the machine-wide
// configuration folder point into a fresh temporary folder, so nothing a test
// does reaches the real user's files, and no installed package's settings
// reach the test.

#include <QString>
#include <QTemporaryDir>

namespace kivtest {

class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    QString path() const { return dir_.path(); }
    QString dataHome() const;    // $XDG_DATA_HOME
    QString configHome() const;  // $XDG_CONFIG_HOME
    // Writes a file below the home (folders created as needed).
    void writeFile(const QString& relativePath, const QByteArray& bytes) const;

private:
    QTemporaryDir dir_;
    QByteArray oldHome_, oldData_, oldConfig_, oldCache_, oldRuntime_, oldMachine_;
};

}  // namespace kivtest
