#pragma once
// What the update tests share: Ed25519 key pairs and signatures, a view that
// records what the user would have seen, and a recorder in place of the
// package installer.

#include "update/update_view.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace updatetest {

// A fresh Ed25519 pair; the public half written as PEM to publicFile.
class KeyPair {
public:
    explicit KeyPair(const QString& publicFile);
    ~KeyPair();
    QString publicFile() const { return publicFile_; }
    QByteArray Sign(const QByteArray& message) const;

private:
    struct Key;
    std::unique_ptr<Key> key_;
    QString publicFile_;
};

QByteArray ReadFile(const QString& path);
bool WriteFile(const QString& path, const QByteArray& bytes);

// Records every call; answers the install question with yes. The progress
// of one download is one event ("progress"), its percentages kept apart.
class RecordingView : public kiv::UpdateView {
public:
    void Tell(const QString& key, bool warning) override {
        events << QString("tell %1%2").arg(key, warning ? " (warning)" : "");
    }
    bool AskToInstall(const QString& version, const QString& notes) override {
        events << "ask " + version;
        askedNotes << notes;
        return yes;
    }
    void ShowDownloading(int percent) override {
        if (events.isEmpty() || events.back() != "progress") events << "progress";
        percents << percent;
    }
    void ShowDownloadEnd(const QString& textKey, bool failed) override {
        events << QString("end %1%2").arg(textKey, failed ? " (failed)" : "");
    }
    void HideDownloading() override { events << "notice gone"; }

    QStringList events;
    QStringList askedNotes;
    QList<int> percents;
    bool yes = true;
};

// A script that appends "install <arguments>" to log; the command to run it.
QStringList MakeInstallerRecorder(const QString& folder, const QString& log);

}  // namespace updatetest
