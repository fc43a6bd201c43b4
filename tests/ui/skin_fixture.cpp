#include "tests/ui/skin_fixture.h"

#include "ui/engine/ui_engine.h"

#include <QApplication>
#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QMutex>
#include <QPainter>

#include <zip.h>

namespace uitest {

void EnsureApp() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "ui_tests";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
}

QByteArray MakeZip(const SkinFiles& files) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &error);
    EXPECT_NE(src, nullptr);
    zip_t* za = zip_open_from_source(src, ZIP_TRUNCATE, &error);
    EXPECT_NE(za, nullptr);
    zip_source_keep(src);
    for (auto it = files.constBegin(); it != files.constEnd(); ++it) {
        // libzip reads the bytes when the archive is closed; keep a copy alive.
        void* copy = malloc(static_cast<size_t>(it.value().size()) + 1);
        memcpy(copy, it.value().constData(), static_cast<size_t>(it.value().size()));
        zip_source_t* file =
            zip_source_buffer(za, copy, static_cast<zip_uint64_t>(it.value().size()), 1);
        EXPECT_GE(zip_file_add(za, it.key().toUtf8().constData(), file, ZIP_FL_ENC_UTF_8), 0);
    }
    EXPECT_EQ(zip_close(za), 0);
    QByteArray out;
    EXPECT_EQ(zip_source_open(src), 0);
    zip_source_seek(src, 0, SEEK_END);
    const zip_int64_t size = zip_source_tell(src);
    zip_source_seek(src, 0, SEEK_SET);
    out.resize(static_cast<qsizetype>(size));
    EXPECT_EQ(zip_source_read(src, out.data(), static_cast<zip_uint64_t>(size)), size);
    zip_source_close(src);
    zip_source_free(src);
    zip_error_fini(&error);
    return out;
}

QByteArray SolidPng(int w, int h, const QColor& color) { return StripPng(w, h, {color}); }

QByteArray StripPng(int fw, int h, const QList<QColor>& colors) {
    QImage img(fw * static_cast<int>(colors.size()), h, QImage::Format_ARGB32);
    QPainter p(&img);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    for (int i = 0; i < colors.size(); ++i) p.fillRect(QRect(i * fw, 0, fw, h), colors[i]);
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return bytes;
}

namespace {
QMutex g_mutex;
QStringList g_lines;
int g_captures = 0;
QtMessageHandler g_previous = nullptr;

void Handler(QtMsgType type, const QMessageLogContext& ctx, const QString& msg) {
    {
        QMutexLocker lock(&g_mutex);
        g_lines << msg;
    }
    if (g_previous) g_previous(type, ctx, msg);
}
}  // namespace

CaptureWarnings::CaptureWarnings() {
    QMutexLocker lock(&g_mutex);
    if (g_captures++ == 0) {
        g_lines.clear();
        g_previous = qInstallMessageHandler(Handler);
    }
}

CaptureWarnings::~CaptureWarnings() {
    QMutexLocker lock(&g_mutex);
    if (--g_captures == 0) qInstallMessageHandler(g_previous);
}

QStringList CaptureWarnings::lines() const {
    QMutexLocker lock(&g_mutex);
    return g_lines;
}

bool CaptureWarnings::contains(const QString& text) const {
    for (const QString& l : lines())
        if (l.contains(text)) return true;
    return false;
}

void SkinTest::SetUp() {
    EnsureApp();
    kiv::CDPI::OverrideMainMonitorDPI(96);
    kiv::CPaintManagerUI::ResetShared();
    kiv::CWindowWnd::SetWorkAreaForTesting(QRect());
}

void SkinTest::TearDown() {
    kiv::CMenuWnd::DestroyAllMenus();
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (kiv::CWindowWnd* wnd = kiv::CWindowWnd::FromWidget(w)) wnd->DestroyWindow();
    }
    Pump();
    kiv::CResourceManager::Reset();
}

void SkinTest::UseSkin(const SkinFiles& files) {
    const QByteArray zip = MakeZip(files);
    ASSERT_TRUE(
        kiv::CPaintManagerUI::SetResourceZip(zip.constData(), static_cast<size_t>(zip.size())));
}

void SkinTest::Pump(int ms) {
    QElapsedTimer t;
    t.start();
    do {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    } while (t.elapsed() < ms);
}

}  // namespace uitest
