#pragma once
// Opening a document, folder or web address with the desktop's handler.

#include <QString>

#include <functional>

class QObject;

namespace kiv {

// Starts the desktop's opener (xdg-open, looked up on PATH) on one argument.
// False when it cannot be started. When it starts but ends with an error
// soon after (nothing on the desktop opens such a thing, or the file is
// gone), onFailure runs on the event loop, unless context is gone by then.
bool StartOpener(const QString& argument, QObject* context = nullptr,
                 std::function<void()> onFailure = {});

// A web address (scheme://...) or a local path, through Qt's desktop
// services (which tests can catch); false when nothing could open it.
bool OpenDocument(const QString& target);

}  // namespace kiv
