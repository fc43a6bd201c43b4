#include "ui/fuzz/fuzz_support.h"

#include "ui/engine/resources.h"

#include <QApplication>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>

namespace kiv::fuzz {

namespace {
void Silent(QtMsgType, const QMessageLogContext&, const QString&) {}

void Write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
}
}  // namespace

void SetUpOnce() {
    static bool done = false;
    if (done) return;
    done = true;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
    qInstallMessageHandler(Silent);
    static QTemporaryDir dir;
    Write(dir.filePath("inc.xml"),
          R"(<Window><Font id="1" size="14"/><Default name="Button" value="height=&quot;20&quot;"/>
             <HorizontalLayout><Label text="x"/></HorizontalLayout></Window>)");
    QImage img(8, 8, QImage::Format_ARGB32);
    img.fill(Qt::red);
    img.save(dir.filePath("p.png"));
    img.save(dir.filePath("p@125.png"));
    CResourceManager::SetResourcePath(dir.path());
}

}  // namespace kiv::fuzz
