#pragma once
// The one object a page sees over the web channel, as "kivHost".

#include <QObject>
#include <QString>

#include <functional>

namespace kiv {

class HostChannel : public QObject {
    Q_OBJECT
public:
    // deliver gets every text a page posts and gives the answer.
    explicit HostChannel(std::function<QString(const QString&)> deliver, QObject* parent)
        : QObject(parent), deliver_(std::move(deliver)) {}

    // kivHost.postMessage(text) on the page.
    Q_INVOKABLE QString postMessage(const QString& text);

private:
    std::function<QString(const QString&)> deliver_;
};

// The script every page gets at its start: "kivHost.postMessage(text,
// answered)" exists at once and keeps what is posted until the channel is
// up; the host's answer reaches the optional callback answered. A page's own
// "new QWebChannel(qt.webChannelTransport, ready)" is handed the same
// channel: there is one per page.
QString HostStartScript();

}  // namespace kiv
