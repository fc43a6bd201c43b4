#include "convert/source_refusal.h"

#include "convert/media_probe.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

extern "C" {
#include <libavformat/avformat.h>
}

namespace kiv {
namespace {

// As much of the start as the libraries look at to guess a format.
constexpr int kProbeBytes = 4096;

// Some container's signature is there: the file means to be media and is
// broken; without one it is some other kind of file.
bool LooksLikeMedia(int fd) {
    std::vector<unsigned char> buffer(kProbeBytes + AVPROBE_PADDING_SIZE, 0);
    const ssize_t got = ::read(fd, buffer.data(), kProbeBytes);
    if (got <= 0) return false;
    AVProbeData probe{};
    probe.filename = "";
    probe.buf = buffer.data();
    probe.buf_size = static_cast<int>(got);
    int score = 0;
    const AVInputFormat* format = av_probe_input_format3(&probe, 1, &score);
    // A playlist or a list of files is no media of its own.
    return format && score > AVPROBE_SCORE_RETRY &&
           (',' + SafeDemuxerList() + ',').find(',' + std::string(format->name) + ',') !=
               std::string::npos;
}

}  // namespace

SourceRefusal ClassifyUnreadable(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0)
        return errno == EACCES ? SourceRefusal::NoPermission : SourceRefusal::Missing;
    if (S_ISDIR(st.st_mode)) return SourceRefusal::IsFolder;
    if (!S_ISREG(st.st_mode)) return SourceRefusal::NotMedia;
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return errno == EACCES ? SourceRefusal::NoPermission : SourceRefusal::Missing;
    const bool media = LooksLikeMedia(fd);
    ::close(fd);
    return media ? SourceRefusal::Damaged : SourceRefusal::NotMedia;
}

QString RefusalCode(SourceRefusal refusal) {
    switch (refusal) {
        case SourceRefusal::None:
            break;
        case SourceRefusal::Missing:
            return QStringLiteral("missing");
        case SourceRefusal::IsFolder:
            return QStringLiteral("is_folder");
        case SourceRefusal::NoPermission:
            return QStringLiteral("no_permission");
        case SourceRefusal::NotMedia:
            return QStringLiteral("not_media");
        case SourceRefusal::Damaged:
            return QStringLiteral("damaged");
        case SourceRefusal::NotUtf8:
            return QStringLiteral("not_utf8");
    }
    return QString();
}

QString RefusalMessageKey(SourceRefusal refusal) {
    switch (refusal) {
        case SourceRefusal::None:
            break;
        case SourceRefusal::Missing:
            return QStringLiteral("SourceMissing");
        case SourceRefusal::IsFolder:
            return QStringLiteral("SourceIsFolder");
        case SourceRefusal::NoPermission:
            return QStringLiteral("SourceNoPermission");
        case SourceRefusal::NotMedia:
            return QStringLiteral("SourceNotMedia");
        case SourceRefusal::Damaged:
            return QStringLiteral("SourceDamaged");
        case SourceRefusal::NotUtf8:
            return QStringLiteral("SourceNameNotUtf8");
    }
    return QString();
}

}  // namespace kiv
