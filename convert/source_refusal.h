#pragma once
// Why a file cannot be listed, told as what happened to it: gone, a folder,
// not readable by this user, no video or audio at all, or a video that is
// damaged. The window's refusal message, the batch lines and their JSON all
// take it from here.

#include <QString>

#include <string>

namespace kiv {

enum class SourceRefusal {
    None,
    Missing,
    IsFolder,
    NoPermission,
    NotMedia,
    Damaged,
    NotUtf8,  // the name cannot be passed on unchanged, so nothing is opened
};

// Looks at a file the probe could not read. Never NotUtf8: a name is
// judged before it ever becomes a path.
SourceRefusal ClassifyUnreadable(const std::string& path);

// "missing", "is_folder", "no_permission", "not_media", "damaged", "not_utf8";
// empty for None.
QString RefusalCode(SourceRefusal refusal);

// The key of the message table that tells it.
QString RefusalMessageKey(SourceRefusal refusal);

}  // namespace kiv
