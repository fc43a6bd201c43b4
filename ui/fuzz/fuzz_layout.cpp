// Layout text of any shape: building, laying out and drawing it must not crash.

#include "ui/engine/ui_engine.h"
#include "ui/fuzz/fuzz_support.h"

#include <QImage>
#include <QPainter>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kiv::fuzz::SetUpOnce();
    kiv::CPaintManagerUI pm;
    kiv::CDialogBuilder builder;
    const QByteArray text(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    kiv::CControlUI* root = builder.CreateFromText(text, nullptr, &pm);
    if (root) {
        pm.AttachDialog(root);
        root->SetPos(QRect(0, 0, 320, 200));
        QImage canvas(320, 200, QImage::Format_ARGB32_Premultiplied);
        root->render(&canvas);
        pm.DetachRoot();
        delete root;
    }
    return 0;
}
