#include "job_harness.h"

#include "base/text_table.h"
#include "convert/video_item.h"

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

JobHarness::JobHarness() {
    EnsureCoreApp();
    target_ = kiv::ReportTarget::Create();
}

JobHarness::~JobHarness() { target_->Detach(); }

std::vector<Report> JobHarness::ReportsOf(std::uint64_t runId) const {
    std::vector<Report> out;
    for (const Report& r : reports_)
        if (r.runId == runId) out.push_back(r);
    return out;
}

bool JobHarness::Finished(const kiv::RecodeJob& job) const {
    for (const Report& r : reports_)
        if (r.runId == job.runId() &&
            (r.kind == ReportKind::Succeeded || r.kind == ReportKind::Failed))
            return true;
    return false;
}

void JobHarness::OnProgress(std::uint64_t runId, int percent) {
    reports_.push_back({ReportKind::Progress, runId, percent});
}

void JobHarness::OnFinished(std::uint64_t runId, kiv::RecodeOutcome outcome) {
    const bool ok = outcome == kiv::RecodeOutcome::Succeeded;
    reports_.push_back({ok ? ReportKind::Succeeded : ReportKind::Failed, runId, ok ? 100 : 0});
}

void JobHarness::OnStopped(std::uint64_t runId) {
    reports_.push_back({ReportKind::Stopped, runId, 0});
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

}  // namespace

bool ReadMediaFacts(const QString& path, kiv::MediaFacts& facts, QString* demuxer) {
    // The program's own probe, as adding the file to the list runs it.
    const kiv::VideoItem item(path, QString());
    if (item.probeResult != 1) return false;
    facts = item.facts;
    if (demuxer) *demuxer = item.inputFormat;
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
        char tag[AV_FOURCC_MAX_STRING_SIZE] = {};
        s.tag = QString::fromLatin1(av_fourcc_make_string(tag, par->codec_tag));
        s.attachedPicture = (st->disposition & AV_DISPOSITION_ATTACHED_PIC) != 0;
        s.width = par->width;
        s.height = par->height;
        const AVRational sar =
            st->sample_aspect_ratio.num ? st->sample_aspect_ratio : par->sample_aspect_ratio;
        s.sampleAspectNum = sar.num;
        s.sampleAspectDen = sar.den;
        s.interlaced =
            par->field_order != AV_FIELD_UNKNOWN && par->field_order != AV_FIELD_PROGRESSIVE;
        out.push_back(s);
    }
    return out;
}

}  // namespace kivtest
