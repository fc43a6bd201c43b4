#include "update/installer_fetch.h"

#include "net/transport.h"
#include "update/installer_signature.h"
#include "update/release_notes.h"

#include <QFile>

namespace kiv {
namespace {

QString BaseUrl(const QString& host) {
    QString base = host;
    while (base.endsWith('/')) base.chop(1);
    return base;
}

// Ends a download once the check is asked to stop (the program is closing),
// and tells the progress in whole steps: a notice per piece would flood the
// window thread, which waits on each.
class FetchSink : public DownloadProgressSink {
public:
    FetchSink(std::stop_token stop, const FetchProgress& progress)
        : stop_(std::move(stop)), progress_(progress) {}
    void OnStatus(int) override {}
    void OnStart(const QString&, std::uint64_t) override { Report(0); }
    int OnProgress(bool, int, std::uint64_t done, std::uint64_t total) override {
        if (total > 0) Report(static_cast<int>(done * 100 / total));
        return stop_.stop_requested() ? 1 : 0;
    }
    void OnComplete() override { Report(100); }

private:
    void Report(int percent) {
        const int step = percent == 100 ? 100 : percent - percent % kProgressStepPercent;
        if (!progress_ || step <= reported_) return;
        reported_ = step;
        progress_(step);
    }

    std::stop_token stop_;
    const FetchProgress& progress_;
    int reported_ = -1;
};

QByteArray ReadAtMost(const QString& path, qint64 limit) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.size() > limit) return {};
    return f.read(limit);
}

void RemoveWithPartial(const QString& path) {
    QFile::remove(path);
    QFile::remove(path + ".upd");  // what a cut download leaves
}

}  // namespace

FetchResult FetchInstaller(const UpdateSettings& s, std::stop_token stop,
                           const FetchProgress& progress) {
    DeleteSavedInstaller(s);
    const QString url = BaseUrl(s.host) + kInstallerPath;
    FetchSink sink(stop, progress);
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
    // Optional: a server without notes (404), or with notes over the cap or
    // not UTF-8, leaves the question with the version alone.
    const FetchProgress none;
    FetchSink notesSink(std::move(stop), none);
    if (DownloadFile(BaseUrl(s.host) + kNotesPath, s.notesFile(), CreationDisposition::CreateAlways,
                     &notesSink, s.net, kMaxNotesDownload) != kDownloadOk ||
        !DecodeNotes(ReadAtMost(s.notesFile(), static_cast<qint64>(kMaxNotesDownload))))
        RemoveWithPartial(s.notesFile());
    return FetchResult::Ok;
}

QString SavedReleaseNotes(const UpdateSettings& s) {
    return DecodeNotes(ReadAtMost(s.notesFile(), static_cast<qint64>(kMaxNotesDownload)))
        .value_or(QString());
}

bool SavedInstallerVerifies(const UpdateSettings& s) {
    return VerifyInstallerSignature(
        s.installerFile(),
        ReadAtMost(s.signatureFile(), static_cast<qint64>(kMaxSignatureDownload)), s.publicKeyFile);
}

void DeleteSavedInstaller(const UpdateSettings& s) {
    for (const QString& path : {s.installerFile(), s.signatureFile(), s.notesFile()})
        RemoveWithPartial(path);
}

}  // namespace kiv
