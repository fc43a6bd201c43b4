#pragma once
// Where layouts and pictures come from: a zip archive held in memory (the one
// the executable carries) or, for tests and development, a folder on disk.

#include <QByteArray>
#include <QImage>
#include <QString>

#include <cstddef>
#include <optional>

namespace kiv {

class CResourceManager {
public:
    // Copies the archive and indexes it. A truncated or corrupt zip leaves no
    // archive set, writes a diagnostic and returns false.
    static bool SetResourceZip(const void* data, std::size_t size);
    // Reads from this folder instead (clears the zip).
    static void SetResourcePath(const QString& folder);
    // Forget every source and cached picture.
    static void Reset();

    // A file of the skin by its path inside the archive ("a/b.png", "./" and
    // "../" folded, leading '/' ignored). Empty optional when missing.
    static std::optional<QByteArray> Load(const QString& name);
    static bool Exists(const QString& name);

    // A picture of the skin, or with fullPath a file of the file system, for
    // drawing at a device pixel ratio: the @125 / @200 variant first when the
    // ratio calls for one (CDPI::PictureScale). A variant comes marked with its
    // scale as its device pixel ratio, so its logical size is the 100 % size.
    // Null image when missing or undecodable (one diagnostic per name).
    // isVariant tells which one was found.
    static QImage LoadImage(const QString& name, bool fullPath, double ratio,
                            bool* isVariant = nullptr);
    // Drop cached pictures (a cover picture rewritten under the same path).
    static void ClearImageCache();
};

}  // namespace kiv
