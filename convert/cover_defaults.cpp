#include "base/app_globals.h"
#include "convert/cover_worker.h"
#include "convert/ffmpeg_program.h"

namespace kiv {

CoverOptions DefaultCoverOptions() {
    return CoverOptions{FfmpegProgram(), CAppGlobals::Instance().coverFolder()};
}

int CleanCoverFolder() { return CleanCoverFolder(CAppGlobals::Instance().coverFolder()); }

}  // namespace kiv
