#include "job_harness.h"

#include "app/text_table.h"

#include <QFile>
#include <QThread>

#include <algorithm>
#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/display.h>
}

namespace kivtest {

void EnsureCoreApp() {
    if (QCoreApplication::instance()) return;
    // The texts the program ships, as the user reads them.
    const QByteArray appDir = qgetenv("KIV_APP_BIN_DIR");
    if (!appDir.isEmpty())
        kiv::SetLanguageFileOverride(QString::fromLocal8Bit(appDir) + "/language/cn.dat");
    static int argc = 1;
    static char name[] = "recode_test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
}

bool RunUntil(const std::function<bool()>& pred, int timeoutMs) {
    QElapsedTimer timer;
    timer.start();
    while (!pred()) {
        if (timer.elapsed() > timeoutMs) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

JobHarness::JobHarness() {
    EnsureCoreApp();
    port_ = kiv::MessagePort::Create(this);
}

JobHarness::~JobHarness() { port_->Detach(); }

void JobHarness::Forget(kiv::RecodeJob* job) {
    jobs_.erase(std::remove(jobs_.begin(), jobs_.end(), job), jobs_.end());
}

std::vector<Report> JobHarness::ReportsOf(std::uint64_t runId) const {
    std::vector<Report> out;
    for (const Report& r : reports_)
        if (r.runId == runId) out.push_back(r);
    return out;
}

bool JobHarness::Finished(const kiv::RecodeJob& job) const {
    for (const Report& r : reports_) {
        if (r.runId != job.runId()) continue;
        if (r.message == kiv::WM_RECODE_FAIL) return true;
        if (r.percent == 100 && job.outcome() == kiv::RecodeOutcome::Succeeded) return true;
    }
    return false;
}

kiv::LRESULT JobHarness::HandleCustomMessage(unsigned msg, kiv::WPARAM wParam,
                                             kiv::LPARAM lParam, bool& handled) {
    handled = true;
    reports_.push_back({msg, static_cast<std::uint64_t>(wParam), static_cast<long>(lParam)});
    for (kiv::RecodeJob* job : jobs_)
        if (job->runId() == wParam) job->Acknowledge();
    return 0;
}

kiv::RecodeSettings FastSettings(const QString& logFolder) {
    kiv::RecodeSettings s;
    s.ffmpegProgram = "ffmpeg";
    s.logFolder = logFolder;
    s.pollInterval = std::chrono::milliseconds(40);
    s.launchCheckInterval = std::chrono::milliseconds(20);
    s.stopGrace = std::chrono::milliseconds(1500);
    return s;
}

bool ReadVideoFacts(const QString& path, int& width, int& height, std::int64_t& duration) {
    const QByteArray name = QFile::encodeName(path);
    AVFormatContext* ctx = nullptr;
    if (avformat_open_input(&ctx, name.constData(), nullptr, nullptr) < 0) return false;
    bool ok = avformat_find_stream_info(ctx, nullptr) >= 0;
    width = height = 0;
    duration = ok ? ctx->duration : -1;
    if (ok) {
        ok = false;
        for (unsigned i = 0; i < ctx->nb_streams; ++i) {
            const AVCodecParameters* par = ctx->streams[i]->codecpar;
            if (par->codec_type != AVMEDIA_TYPE_VIDEO) continue;
            width = par->width;
            height = par->height;
            ok = true;
            break;
        }
    }
    avformat_close_input(&ctx);
    return ok;
}

namespace {

// An opened file with its stream info found, closed on scope exit.
struct OpenedFile {
    explicit OpenedFile(const QString& path) {
        const QByteArray name = QFile::encodeName(path);
        if (avformat_open_input(&ctx, name.constData(), nullptr, nullptr) < 0) return;
        if (avformat_find_stream_info(ctx, nullptr) < 0) avformat_close_input(&ctx);
    }
    ~OpenedFile() {
        if (ctx) avformat_close_input(&ctx);
    }
    OpenedFile(const OpenedFile&) = delete;
    OpenedFile& operator=(const OpenedFile&) = delete;
    AVFormatContext* ctx = nullptr;
};

bool Interlaced(AVFieldOrder order) {
    return order != AV_FIELD_UNKNOWN && order != AV_FIELD_PROGRESSIVE;
}

// Clockwise degrees the player turns the picture: 0, 90, 180 or 270.
int Rotation(const AVStream* st) {
    const auto* matrix = reinterpret_cast<const std::int32_t*>(
        av_stream_get_side_data(st, AV_PKT_DATA_DISPLAYMATRIX, nullptr));
    if (!matrix) return 0;
    // The matrix turns counter-clockwise.
    const int degrees = static_cast<int>(std::lround(-av_display_rotation_get(matrix)));
    return ((degrees % 360) + 360) % 360;
}

}  // namespace

bool ReadMediaFacts(const QString& path, kiv::MediaFacts& facts, QString* demuxer) {
    facts = {};
    OpenedFile file(path);
    if (!file.ctx) return false;
    if (demuxer) *demuxer = QString::fromLatin1(file.ctx->iformat->name);
    for (unsigned i = 0; i < file.ctx->nb_streams; ++i) {
        const AVStream* st = file.ctx->streams[i];
        const AVCodecParameters* par = st->codecpar;
        const int index = static_cast<int>(i);
        switch (par->codec_type) {
        case AVMEDIA_TYPE_VIDEO:
            if (st->disposition & AV_DISPOSITION_ATTACHED_PIC) {
                if (facts.coverStream < 0) facts.coverStream = index;
            } else if (facts.videoStream < 0) {
                facts.videoStream = index;
                const AVRational sar = st->sample_aspect_ratio.num ? st->sample_aspect_ratio
                                                                   : par->sample_aspect_ratio;
                if (sar.num > 0 && sar.den > 0) {
                    facts.sampleAspectNum = sar.num;
                    facts.sampleAspectDen = sar.den;
                }
                facts.rotation = Rotation(st);
                facts.interlaced = Interlaced(par->field_order);
            }
            break;
        case AVMEDIA_TYPE_AUDIO:
            ++facts.audioStreams;
            break;
        case AVMEDIA_TYPE_SUBTITLE: {
            const AVCodecDescriptor* d = avcodec_descriptor_get(par->codec_id);
            if (d && (d->props & AV_CODEC_PROP_BITMAP_SUB))
                ++facts.bitmapSubtitleStreams;
            else
                ++facts.textSubtitleStreams;
            break;
        }
        case AVMEDIA_TYPE_ATTACHMENT:
            ++facts.attachmentStreams;
            break;
        default:
            break;
        }
    }
    const int sized = facts.hasVideo() ? facts.videoStream : facts.coverStream;
    if (sized >= 0) {
        facts.width = file.ctx->streams[sized]->codecpar->width;
        facts.height = file.ctx->streams[sized]->codecpar->height;
    }
    return true;
}

std::vector<StreamInfo> ReadStreams(const QString& path) {
    std::vector<StreamInfo> out;
    OpenedFile file(path);
    if (!file.ctx) return out;
    for (unsigned i = 0; i < file.ctx->nb_streams; ++i) {
        const AVStream* st = file.ctx->streams[i];
        const AVCodecParameters* par = st->codecpar;
        StreamInfo s;
        const char* type = av_get_media_type_string(par->codec_type);
        s.type = QString::fromLatin1(type ? type : "unknown");
        s.codec = QString::fromLatin1(avcodec_get_name(par->codec_id));
        s.attachedPicture = (st->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
        s.width = par->width;
        s.height = par->height;
        const AVRational sar =
            st->sample_aspect_ratio.num ? st->sample_aspect_ratio : par->sample_aspect_ratio;
        s.sampleAspectNum = sar.num;
        s.sampleAspectDen = sar.den;
        s.interlaced = Interlaced(par->field_order);
        out.push_back(s);
    }
    return out;
}

}  // namespace kivtest
