#pragma once
// What both fuzz targets need: an offscreen application, silent
// diagnostics, and a small skin folder (an include and a picture).

namespace kiv::fuzz {

void SetUpOnce();

}  // namespace kiv::fuzz
