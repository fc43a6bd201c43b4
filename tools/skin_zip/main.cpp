// Packs folders into one zip: the skin archive the program carries. Entries
// are sorted and carry a fixed time, so the same files give the same bytes
// and the program is relinked only when the skin really changed. libzip
// writes headers that libzip's own strict reader accepts.
//
// usage: kiv_skin_zip <output.zip> <folder>... (a later folder's file wins
// over an earlier one of the same name; missing folders are skipped)

#include <QDirIterator>
#include <QFileInfo>
#include <QMap>
#include <QString>

#include <zip.h>

#include <cstdio>

namespace {

// 2000-01-01 00:00:00 UTC.
constexpr time_t kFixedTime = 946684800;

int fail(const QString& what) {
    std::fprintf(stderr, "kiv_skin_zip: %s\n", what.toLocal8Bit().constData());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) return fail("usage: kiv_skin_zip <output.zip> <folder>...");
    QMap<QString, QString> entries;  // name inside the archive -> file
    for (int i = 2; i < argc; ++i) {
        const QString root = QFileInfo(QString::fromLocal8Bit(argv[i])).absoluteFilePath();
        if (!QFileInfo(root).isDir()) continue;
        QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            const QString name = file.mid(root.size() + 1);
            if (name == "CMakeLists.txt" || name == "pack_skin.cmake" ||
                name.startsWith("skin_archive."))
                continue;  // the build's own files, not the skin's
            entries.insert(name, file);
        }
    }
    if (entries.isEmpty()) return fail("no files to pack");

    int error = 0;
    zip_t* za = zip_open(argv[1], ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!za) return fail(QString("cannot create %1 (libzip error %2)").arg(argv[1]).arg(error));
    for (auto it = entries.cbegin(); it != entries.cend(); ++it) {
        zip_source_t* src = zip_source_file(za, it.value().toLocal8Bit().constData(), 0, -1);
        const zip_int64_t index =
            src ? zip_file_add(za, it.key().toUtf8().constData(), src, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            if (src) zip_source_free(src);
            const QString why = QString::fromUtf8(zip_strerror(za));
            zip_discard(za);
            return fail(QString("cannot add %1: %2").arg(it.value(), why));
        }
        zip_file_set_mtime(za, static_cast<zip_uint64_t>(index), kFixedTime, 0);
    }
    if (zip_close(za) != 0) {
        const QString why = QString::fromUtf8(zip_strerror(za));
        zip_discard(za);
        return fail(QString("cannot write %1: %2").arg(argv[1], why));
    }
    return 0;
}
