#include "clips.h"

#include <gtest/gtest.h>

#include <QProcess>

namespace kivtest {

bool MakeClip(const QString& path, const ClipSpec& spec) {
    QStringList args{"-hide_banner", "-loglevel", "error", "-nostdin", "-y"};
    const QString secs = QString::number(spec.seconds, 'f', 3);
    if (spec.video)
        args << "-f" << "lavfi" << "-i"
             << QString("testsrc=size=%1x%2:rate=%3:duration=%4")
                    .arg(spec.width).arg(spec.height).arg(spec.rate).arg(secs);
    if (spec.audio || !spec.video)
        args << "-f" << "lavfi" << "-i" << QString("sine=frequency=440:duration=%1").arg(secs);
    args << spec.extraOutputArgs << path;
    QProcess ff;
    ff.setProcessChannelMode(QProcess::MergedChannels);
    ff.start("ffmpeg", args);
    const bool ok = ff.waitForFinished(60000) && ff.exitStatus() == QProcess::NormalExit &&
                    ff.exitCode() == 0;
    EXPECT_TRUE(ok) << "ffmpeg could not make " << path.toStdString() << ": "
                    << ff.readAll().toStdString();
    return ok;
}

}  // namespace kivtest
