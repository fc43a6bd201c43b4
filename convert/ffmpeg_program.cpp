#include "convert/ffmpeg_program.h"

#include "base/app_globals.h"
#include "base/service_settings.h"

#include <QFileInfo>

namespace kiv {

QString FfmpegProgram() {
    const QString configured = ServiceSettings::Get().ffmpegProgram;
    if (!configured.isEmpty()) return configured;
    const QString beside =
        AppPathJoin(CAppGlobals::Instance().appFolder(), QStringLiteral("ffmpeg"));
    const QFileInfo info(beside);
    if (info.isFile() && info.isExecutable()) return beside;
    return QStringLiteral("ffmpeg");
}

}  // namespace kiv
