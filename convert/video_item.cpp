#include "convert/video_item.h"

#include "convert/cover_worker.h"
#include "convert/media_probe.h"

namespace kiv {

VideoItem::VideoItem(const QString& path, const QString& oldName)
    : oldName(oldName), newName(oldName), sourcePath(path.toStdString()) {
    probeResult = ProbeVideo(*this);
}

VideoItem::~VideoItem() {
    // The cover converter may still run or its report be on its way.
    if (coverThread) coverThread->Cancel();
}

}  // namespace kiv
