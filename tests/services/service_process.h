#pragma once
// kiv-services from the build, run as a real process on 127.0.0.1 with a
// port of its own choosing, and the client side of its signed requests.

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <string>
#include <utility>
#include <vector>

namespace servicestest {

// The signing key of the build's text table.
std::string BuildSigningKey();

class ServiceProcess {
public:
    // Starts "kiv-services --listen 127.0.0.1:0 --data <dataDir> <extra>"
    // and reads its first line; dataDir empty: a fresh temporary folder.
    explicit ServiceProcess(const QStringList& extra = {}, const QString& dataDir = {});
    ~ServiceProcess();

    bool ok() const { return port_ > 0; }
    QString firstLine() const { return firstLine_; }
    int port() const { return port_; }
    QString dataDir() const { return dataDir_; }
    const QProcess& process() const { return process_; }
    // "http://127.0.0.1:<port>" + path.
    QString url(const std::string& path) const;
    // What it wrote to standard error so far.
    QByteArray errors() const;
    // SIGTERM, then the exit code (-1 when it had to be killed or crashed).
    int Terminate(int waitMs = 10000);
    void Kill();

    // Runs "kiv-services <args>" to its end; its exit code, output in *out.
    static int Admin(const QStringList& args, QByteArray* out = nullptr);
    static QString Program();

private:
    QTemporaryDir temp_;
    QString dataDir_;
    QString errorFile_;
    QProcess process_;
    QString firstLine_;
    int port_ = -1;
};

// "path?a=1&b=2&s=<md5 of "a=1&b=2" + key>"; the value of escapeName is
// %-escaped in the address as the program escapes a user name.
std::string SignedPath(const std::string& path,
                       const std::vector<std::pair<std::string, std::string>>& pairs,
                       const std::string& key, const std::string& escapeName = "username");

}  // namespace servicestest
