#include "convert/video_item.h"

#include "convert/cover_worker.h"
#include "convert/media_probe.h"

#include <exception>

namespace kiv {

// Programs that never create jobs (this library's own tests) still link; the
// job runner's definition replaces this one wherever jobs can exist, so a
// job never reaches it.
[[gnu::weak]] void DestroyRecodeJob(RecodeJob* job) noexcept {
    if (job) std::terminate();
}

VideoItem::VideoItem(const QString& path, const QString& oldName,
                     std::shared_ptr<MessagePort> ownerWindow)
    : oldName(oldName),
      newName(oldName),
      sourcePath(path.toStdString()),
      ownerWindow(std::move(ownerWindow)) {
    probeResult = ProbeVideo(*this);
}

VideoItem::~VideoItem() {
    // A converter still running for this item must end before the item goes.
    job.reset();
    // The cover converter may still run or its report be on its way.
    if (coverThread) coverThread->Cancel();
}

}  // namespace kiv
