#include "picture_fit.h"

#include <QStringList>

#include <algorithm>
#include <cstdint>

namespace kiv {
namespace {

int EvenAtLeastTwo(std::int64_t side) {
    return static_cast<int>(std::max<std::int64_t>(2, side & ~std::int64_t{1}));
}

}  // namespace

QSize FitInsidePreset(const MediaFacts& facts, int presetWidth, int presetHeight) {
    const QSize preset(presetWidth, presetHeight);
    if (facts.width <= 0 || facts.height <= 0 || presetWidth <= 0 || presetHeight <= 0)
        return preset;
    const bool shapeKnown = facts.sampleAspectNum > 0 && facts.sampleAspectDen > 0;
    // The shown shape as a ratio of integers: width·num : height·den.
    std::int64_t shownW = std::int64_t{facts.width} * (shapeKnown ? facts.sampleAspectNum : 1);
    std::int64_t shownH = std::int64_t{facts.height} * (shapeKnown ? facts.sampleAspectDen : 1);
    if (facts.rotation == 90 || facts.rotation == 270) std::swap(shownW, shownH);
    // Wider than the box: the width fills it; otherwise the height does.
    if (shownW * presetHeight >= shownH * presetWidth)
        return QSize(EvenAtLeastTwo(presetWidth), EvenAtLeastTwo(presetWidth * shownH / shownW));
    return QSize(EvenAtLeastTwo(presetHeight * shownW / shownH), EvenAtLeastTwo(presetHeight));
}

QString FitPresetText(const MediaFacts& facts, const QString& presetText) {
    if (!facts.hasVideo()) return presetText;
    const QStringList sides = presetText.split(QLatin1Char('x'));
    if (sides.size() != 2) return presetText;
    bool okW = false, okH = false;
    const int w = sides[0].toInt(&okW), h = sides[1].toInt(&okH);
    if (!okW || !okH || w <= 0 || h <= 0) return presetText;
    const QSize fit = FitInsidePreset(facts, w, h);
    return QStringLiteral("%1x%2").arg(fit.width()).arg(fit.height());
}

}  // namespace kiv
