#pragma once
// Takes the addresses the program asks the desktop to open, so tests see
// them and nothing is launched.

#include <QList>
#include <QObject>
#include <QUrl>

namespace uitest {

class UrlCatcher : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public Q_SLOTS:
    void open(const QUrl& url) { urls << url; }
};

}  // namespace uitest
