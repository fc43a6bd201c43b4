#include "update/installer_fetch.h"

#include "net/transport.h"
#include "update/installer_signature.h"

#include <QFile>

namespace kiv {
namespace {

QString BaseUrl(const QString& host) {
    QString base = host;
    while (base.endsWith('/')) base.chop(1);
    return base;
}

// Ends a download once the check is asked to stop (the program is closing).
class StopSink : public DownloadProgressSink {
public:
    explicit StopSink(std::stop_token stop) : stop_(std::move(stop)) {}
    void OnStatus(int) override {}
    void OnStart(const QString&, std::uint64_t) override {}
    int OnProgress(bool, int, std::uint64_t, std::uint64_t) override {
        return stop_.stop_requested() ? 1 : 0;
    }
    void OnComplete() override {}

private:
    std::stop_token stop_;
};

QByteArray ReadSignature(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() > static_cast<qint64>(kMaxSignatureDownload))
        return {};
    return f.readAll();
}

}  // namespace

FetchResult FetchInstaller(const UpdateSettings& s, std::stop_token stop) {
    DeleteSavedInstaller(s);
    const QString url = BaseUrl(s.host) + kInstallerPath;
    StopSink sink(std::move(stop));
    if (DownloadFile(url, s.installerFile(), CreationDisposition::CreateAlways, &sink, s.net,
                     s.maxInstallerBytes) != kDownloadOk) {
        DeleteSavedInstaller(s);
        return FetchResult::DownloadFailed;
    }
    if (DownloadFile(url + kSignatureSuffix, s.signatureFile(), CreationDisposition::CreateAlways,
                     nullptr, s.net, kMaxSignatureDownload) != kDownloadOk ||
        !SavedInstallerVerifies(s)) {
        DeleteSavedInstaller(s);
        return FetchResult::SignatureRefused;
    }
    return FetchResult::Ok;
}

bool SavedInstallerVerifies(const UpdateSettings& s) {
    return VerifyInstallerSignature(s.installerFile(), ReadSignature(s.signatureFile()),
                                    s.publicKeyFile);
}

void DeleteSavedInstaller(const UpdateSettings& s) {
    for (const QString& path : {s.installerFile(), s.signatureFile()}) {
        QFile::remove(path);
        QFile::remove(path + ".upd");  // what a cut download leaves
    }
}

}  // namespace kiv
