#include "ui/engine/resources.h"

#include "ui/engine/attributes.h"
#include "ui/engine/dpi.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <QStringList>

#include <zip.h>

namespace kiv {

namespace {

// Entries larger than this are not read: a skin never needs them and a
// hostile archive could claim gigabytes.
constexpr zip_uint64_t kMaxEntrySize = 64u << 20;

struct Store {
    bool hasZip = false;
    QHash<QString, QByteArray> files;    // normalised path -> bytes
    QHash<QString, QString> lowerNames;  // lower-case path -> normalised path
    QString folder;
    QHash<QString, QImage> images;  // cache key -> picture (null when missing)
    QHash<QString, bool> imageVariant;
};

Store& S() {
    static Store s;
    return s;
}

// Folds "./", "../", doubled and leading slashes of a path inside the skin.
QString Normalise(const QString& name) {
    QString n = name;
    n.replace(QLatin1Char('\\'), QLatin1Char('/'));
    QStringList out;
    for (const QString& part : n.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String(".")) continue;
        if (part == QLatin1String("..")) {
            if (!out.isEmpty()) out.removeLast();
            continue;
        }
        out << part;
    }
    return out.join(QLatin1Char('/'));
}

QString ZipErrorText(zip_error_t* error) { return QString::fromUtf8(zip_error_strerror(error)); }

}  // namespace

bool CResourceManager::SetResourceZip(const void* data, std::size_t size) {
    Reset();
    Store& s = S();
    if (!data || size == 0) {
        attr::Warn(QStringLiteral("the skin archive is empty"));
        return false;
    }
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* src = zip_source_buffer_create(data, size, 0, &error);
    if (!src) {
        attr::Warn(QStringLiteral("the skin archive cannot be read: %1").arg(ZipErrorText(&error)));
        zip_error_fini(&error);
        return false;
    }
    zip_t* za = zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (!za) {
        attr::Warn(QStringLiteral("the skin archive is truncated or corrupt: %1")
                       .arg(ZipErrorText(&error)));
        zip_source_free(src);
        zip_error_fini(&error);
        return false;
    }
    zip_error_fini(&error);
    const zip_int64_t count = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st) != 0 || !st.name) continue;
        const QString name = Normalise(QString::fromUtf8(st.name));
        if (name.isEmpty() || QString::fromUtf8(st.name).endsWith(QLatin1Char('/'))) continue;
        if (!(st.valid & ZIP_STAT_SIZE) || st.size > kMaxEntrySize) {
            attr::Warn(QStringLiteral("skin archive entry %1 is too large, skipped").arg(name));
            continue;
        }
        zip_file_t* f = zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0);
        if (!f) {
            attr::Warn(QStringLiteral("skin archive entry %1 cannot be opened: %2")
                           .arg(name, QString::fromUtf8(zip_strerror(za))));
            continue;
        }
        QByteArray bytes(static_cast<qsizetype>(st.size), Qt::Uninitialized);
        const zip_int64_t got = st.size ? zip_fread(f, bytes.data(), st.size) : 0;
        const bool ok = got == static_cast<zip_int64_t>(st.size);
        if (!ok)
            attr::Warn(QStringLiteral("skin archive entry %1 is damaged: %2")
                           .arg(name, QString::fromUtf8(zip_file_strerror(f))));
        zip_fclose(f);
        if (!ok) continue;
        s.files.insert(name, bytes);
        s.lowerNames.insert(name.toLower(), name);
    }
    zip_close(za);  // also frees the source
    s.hasZip = true;
    return true;
}

void CResourceManager::SetResourcePath(const QString& folder) {
    Reset();
    S().folder = folder;
}

void CResourceManager::Reset() {
    Store& s = S();
    s.hasZip = false;
    s.files.clear();
    s.lowerNames.clear();
    s.folder.clear();
    s.images.clear();
    s.imageVariant.clear();
}

std::optional<QByteArray> CResourceManager::Load(const QString& name) {
    Store& s = S();
    const QString n = Normalise(name);
    if (n.isEmpty()) return std::nullopt;
    if (s.hasZip) {
        auto it = s.files.constFind(n);
        if (it != s.files.constEnd()) return *it;
        // Layouts written on Windows do not always match the archive's case.
        auto lower = s.lowerNames.constFind(n.toLower());
        if (lower != s.lowerNames.constEnd()) return s.files.value(*lower);
        return std::nullopt;
    }
    if (s.folder.isEmpty()) return std::nullopt;
    QFile file(s.folder + QLatin1Char('/') + n);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    return file.readAll();
}

bool CResourceManager::Exists(const QString& name) { return Load(name).has_value(); }

QImage CResourceManager::LoadImage(const QString& name, bool fullPath, double ratio,
                                   bool* isVariant) {
    Store& s = S();
    const QString suffix = QString::fromLatin1(CDPI::ImageSuffix(ratio));
    const QString key =
        (fullPath ? QStringLiteral("F|") : QStringLiteral("S|")) + suffix + QLatin1Char('|') + name;
    auto cached = s.images.constFind(key);
    if (cached != s.images.constEnd()) {
        if (isVariant) *isVariant = s.imageVariant.value(key);
        return *cached;
    }
    auto read = [&](const QString& path) -> std::optional<QByteArray> {
        if (!fullPath) return Load(path);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
        return file.readAll();
    };
    bool variant = false;
    std::optional<QByteArray> bytes;
    if (!suffix.isEmpty()) {
        // "name@125.png" beside "name.png".
        const int dot = name.lastIndexOf(QLatin1Char('.'));
        const int slash = name.lastIndexOf(QLatin1Char('/'));
        const QString variantName =
            dot > slash ? name.left(dot) + suffix + name.mid(dot) : name + suffix;
        bytes = read(variantName);
        variant = bytes.has_value();
    }
    if (!bytes) bytes = read(name);
    QImage image;
    if (!bytes) {
        attr::Warn(QStringLiteral("picture %1 is missing").arg(name));
    } else if (!image.loadFromData(*bytes)) {
        attr::Warn(QStringLiteral("picture %1 cannot be decoded").arg(name));
        image = QImage();
    }
    if (!image.isNull() && image.format() != QImage::Format_ARGB32_Premultiplied)
        image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Qt then draws the variant's pixels one to one on a screen of its scale.
    if (!image.isNull() && variant) image.setDevicePixelRatio(CDPI::PictureScale(ratio));
    s.images.insert(key, image);
    s.imageVariant.insert(key, variant);
    if (isVariant) *isVariant = variant;
    return image;
}

void CResourceManager::ClearImageCache() {
    S().images.clear();
    S().imageVariant.clear();
}

}  // namespace kiv
