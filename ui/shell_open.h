#pragma once
// Opening a document, folder or web address with the desktop's handler.

#include <QString>

namespace kiv {

// A web address (scheme://...) or a local path; false when nothing could open it.
bool OpenDocument(const QString& target);

}  // namespace kiv
