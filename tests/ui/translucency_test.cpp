// Skin windows draw their shadow only where the display blends it: on a bare
// X server (Xvfb, no compositing manager) they get none.
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <gtest/gtest.h>

namespace {

QString Probe(const QString& platform, const QStringList& probeArgs) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", platform);
    p.setProcessEnvironment(env);
    if (platform == "xcb")
        p.start("xvfb-run", QStringList{"-a", KIV_TRANSLUCENCY_PROBE} + probeArgs);
    else
        p.start(KIV_TRANSLUCENCY_PROBE, probeArgs);
    if (!p.waitForFinished(60000)) return "<timed out>";
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

}  // namespace

TEST(Translucency, NoShadowWithoutACompositor) {
    if (QStandardPaths::findExecutable("xvfb-run").isEmpty()) GTEST_SKIP() << "no xvfb-run";
    const struct {
        const char* what;
        QString platform;
        QStringList args;
        QString expected;  // blended, then the shadow's width
    } cases[] = {
        {"bare X server", "xcb", {}, "0 0"},
        {"X server with a compositor", "xcb", {"--compositor"}, "1 5"},
        {"offscreen pictures keep their alpha", "offscreen", {}, "1 5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Probe(c.platform, c.args).toStdString(), c.expected.toStdString());
    }
}
