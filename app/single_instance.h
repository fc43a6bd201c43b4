#pragma once
// One running copy per user. The first copy holds a lock file and listens on
// a local socket, both in a folder only this user can enter; a later start
// hands it the files it was given, asks it to show and raise its main window
// and then ends. Either side checks that the other end of the socket belongs
// to the same user.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QLocalServer;

namespace kiv {

// The folder for the socket and the lock: $XDG_RUNTIME_DIR when it is ours
// and closed to others, else <temporary folder>/KIVVideoConvert-<uid>,
// created with mode 0700 when missing. A folder that belongs to someone else,
// is a link or is open to others is refused; empty when none is usable.
QString InstanceFolder();

// InstanceFolder() + "/KIVVideoConvertWindowClass-<uid>"; empty without a folder.
QString InstanceSocketPath();

// The files among a start's arguments: every argument that names an
// existing file, made absolute (the running copy has another working
// folder). Switches (a leading '-') are left out; the rest go to missing.
// Arguments are as DecodeFileName gives them, and so are the files: a name
// that is not UTF-8 stays itself, for the list to refuse.
QStringList FilesFromArguments(const QStringList& arguments, QStringList* missing = nullptr);

// Hands the files (absolute paths) to a running copy and asks it to show
// its main window. True when a copy of this user took the request. Creates
// nothing, reads no settings.
bool HandOverToRunningCopy(const QStringList& files = {}, int timeoutMs = 3000);

// The lock that makes a start the first copy, held until the process ends
// (or the object goes). Its file sits beside the socket.
class CInstanceLock {
public:
    CInstanceLock() = default;
    ~CInstanceLock();
    CInstanceLock(const CInstanceLock&) = delete;
    CInstanceLock& operator=(const CInstanceLock&) = delete;
    enum class Result { Taken, HeldElsewhere, Unusable };
    // Unusable: no private folder, or its lock file cannot be opened.
    Result Take();
    bool Held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

enum class InstanceRole {
    First,       // the lock is ours: build the window and listen
    HandedOver,  // a running copy took the request: end
    Unguarded,   // no private folder: run, but nothing keeps a second copy out
    Busy,        // another copy holds the lock and never answered
};

// Takes the lock or hands over to the copy that holds it. A copy that holds
// the lock but does not listen yet is still starting: ask again until
// waitMs has passed.
InstanceRole ClaimInstance(CInstanceLock& lock, int waitMs, const QStringList& files = {});

// The first copy's side: for each request, hands its files to onFiles (from
// the event loop, after the request was answered) and shows and raises the
// window.
class CInstanceServer : public QObject {
    Q_OBJECT
public:
    using FilesHandler = std::function<void(const QStringList& files)>;
    explicit CInstanceServer(QWidget* window, FilesHandler onFiles = {}, QObject* parent = nullptr);
    ~CInstanceServer() override;
    // False when another live copy already listens or the socket cannot be made.
    bool Listen();

private:
    void onNewConnection();

    QPointer<QWidget> window_;
    FilesHandler onFiles_;
    QLocalServer* server_;
};

}  // namespace kiv
