#pragma once
// The frame size a size preset gives a source: its picture as the player
// shows it (stored size times pixel shape, turned for a quarter rotation)
// scaled to fit inside the preset's box, with square pixels.

#include "convert/media_facts.h"

#include <QSize>
#include <QString>

namespace kiv {

// Largest size of the picture's shape inside presetWidth × presetHeight,
// each side rounded down to even (4:2:0 encoders take no odd sizes) and at
// least 2. The preset itself when the facts know no picture size.
QSize FitInsidePreset(const MediaFacts& facts, int presetWidth, int presetHeight);

// The same for a preset written "1280x720", as "960x720". An empty or
// unreadable preset, or a source without a video stream, comes back unchanged.
QString FitPresetText(const MediaFacts& facts, const QString& presetText);

}  // namespace kiv
