// Picture descriptions of any shape: parsing and drawing must not crash.

#include "ui/engine/image.h"
#include "ui/fuzz/fuzz_support.h"

#include <QImage>
#include <QPainter>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    kiv::fuzz::SetUpOnce();
    if (size == 0) return 0;
    // The first byte picks the canvas's device pixel ratio, so the paths of
    // the @125 / @200 pictures are reached too.
    const double ratio = data[0] % 4 == 0   ? 1.0
                         : data[0] % 4 == 1 ? 1.25
                         : data[0] % 4 == 2 ? 1.5
                                            : 2.0;
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data + 1),
                                           static_cast<qsizetype>(size - 1));
    kiv::ImageDescription desc;
    if (kiv::ParseImageDescription(text, &desc)) {
        QImage canvas(48, 32, QImage::Format_ARGB32_Premultiplied);
        canvas.setDevicePixelRatio(ratio);
        QPainter painter(&canvas);
        kiv::DrawImageDescription(painter, canvas.rect(), desc);
    }
    return 0;
}
