/*
 * Passes each QML call to its function in qv::composer, so bindings and C++ code follow the same
 * size rules and no state is kept here.
 */
#include "ui/conversations/composer/composer_look.h"

#include "ui/conversations/composer/composer_rules.h"

#include <cmath>

namespace qv::conversations {

bool ComposerLook::narrowVoiceShown(double width, bool recording)
{
    return qv::composer::narrowVoiceButtonShown(width, recording);
}

double ComposerLook::fieldHeight(double viewHeight, double pixelSize)
{
    // Rounded up to whole pixels so that the last line keeps its full height: 5 lines at 14 pixels
    // give 101.5, hence 102.
    return std::ceil(qv::composer::fieldMaxLines(viewHeight) * pixelSize * 1.45);
}

double ComposerLook::chipLabelWidth(double viewWidth)
{
    return qv::composer::chipLabelWidth(viewWidth);
}

double ComposerLook::stripHeight(double viewHeight)
{
    return qv::composer::attachmentStripMaxHeight(viewHeight);
}

double ComposerLook::outboxHeight(double viewHeight)
{
    return qv::composer::outboxPanelMaxHeight(viewHeight);
}

QString ComposerLook::playbackTime(qint64 milliseconds)
{
    return qv::composer::playbackTimeLabel(milliseconds);
}

} // namespace qv::conversations
