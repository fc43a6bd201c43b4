#include "report/crash_upload.h"

#include <QFile>
#include <QFileInfo>

namespace kiv {

bool CrashFileSizeUploadable(std::int64_t size) { return size >= 1 && size <= kCrashFileMaxBytes; }

CrashFileCheck CheckCrashFile(const QString& path,
                              const std::function<bool(const QString& path)>& upload) {
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile()) return CrashFileCheck::NoFile;
    if (!CrashFileSizeUploadable(info.size())) return CrashFileCheck::SizeRefused;
    if (!upload || !upload(path)) return CrashFileCheck::UploadFailed;
    QFile::remove(path);
    return CrashFileCheck::Uploaded;
}

}  // namespace kiv
