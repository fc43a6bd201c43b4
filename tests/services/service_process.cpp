#include "service_process.h"

#include "base/language_file.h"
#include "base/md5.h"
#include "base/text_table.h"

#include <QDir>
#include <QFile>

#include <cctype>
#include <csignal>

namespace servicestest {

QString ServiceProcess::Program() {
    return qEnvironmentVariable("KIV_APP_BIN_DIR") + "/kiv-services";
}

std::string BuildSigningKey() {
    QString key;
    const QString table = qEnvironmentVariable("KIV_APP_BIN_DIR") + "/language/" +
                          kiv::LanguageFileName(kiv::kLanguageCodePage);
    kiv::LookupInLanguageFile(table, kiv::kTextSection, "SK", &key);
    return key.toStdString();
}

ServiceProcess::ServiceProcess(const QStringList& extra, const QString& dataDir)
    : dataDir_(dataDir.isEmpty() ? temp_.filePath("data") : dataDir),
      errorFile_(temp_.filePath("stderr.txt")) {
    process_.setStandardErrorFile(errorFile_);
    process_.setStandardInputFile(QProcess::nullDevice());
    process_.start(Program(), QStringList{"--listen", "127.0.0.1:0", "--data", dataDir_} + extra);
    if (!process_.waitForStarted(10000)) return;
    while (!process_.canReadLine() && process_.waitForReadyRead(10000)) {
    }
    firstLine_ = QString::fromUtf8(process_.readLine()).trimmed();
    const QString prefix = "listening on http://127.0.0.1:";
    if (firstLine_.startsWith(prefix)) port_ = firstLine_.mid(prefix.size()).toInt();
}

ServiceProcess::~ServiceProcess() { Kill(); }

QString ServiceProcess::url(const std::string& path) const {
    return QString("http://127.0.0.1:%1").arg(port_) + QString::fromStdString(path);
}

QByteArray ServiceProcess::errors() const {
    QFile f(errorFile_);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

int ServiceProcess::Terminate(int waitMs) {
    if (process_.state() == QProcess::NotRunning) return -1;
    ::kill(static_cast<pid_t>(process_.processId()), SIGTERM);
    if (!process_.waitForFinished(waitMs)) {
        Kill();
        return -1;
    }
    return process_.exitStatus() == QProcess::NormalExit ? process_.exitCode() : -1;
}

void ServiceProcess::Kill() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.kill();
    process_.waitForFinished(10000);
}

int ServiceProcess::Admin(const QStringList& args, QByteArray* out) {
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(Program(), args);
    if (!p.waitForFinished(30000)) return -1;
    if (out) *out = p.readAll();
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

std::string SignedPath(const std::string& path,
                       const std::vector<std::pair<std::string, std::string>>& pairs,
                       const std::string& key, const std::string& escapeName) {
    std::string text, query;
    for (const auto& [k, v] : pairs) {
        const std::string sep = text.empty() ? "" : "&";
        text += sep + k + "=" + v;
        std::string sent = v;
        if (k == escapeName) {
            sent.clear();
            for (unsigned char c : v) {
                if (std::isalnum(c) ||
                    std::string("!'()*-./:_~%").find(static_cast<char>(c)) != std::string::npos) {
                    sent += static_cast<char>(c);
                } else {
                    static constexpr char kHex[] = "0123456789abcdef";
                    sent += '%';
                    sent += kHex[c >> 4];
                    sent += kHex[c & 15];
                }
            }
        }
        query += sep + k + "=" + sent;
    }
    return path + "?" + query + "&s=" + kiv::Md5Hex(text + key);
}

}  // namespace servicestest
