#pragma once
// The composer's sizes for QML (`ComposerLook`): the rules of composer_rules.h, reachable from bindings.
#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace qv::conversations {

class ComposerLook : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    Q_INVOKABLE static bool narrowVoiceShown(double width, bool recording);
    // The field's greatest text height: 5 lines in a view at least 400 high, else 3.
    Q_INVOKABLE static double fieldHeight(double viewHeight, double pixelSize);
    Q_INVOKABLE static double chipLabelWidth(double viewWidth);
    Q_INVOKABLE static double stripHeight(double viewHeight);
    Q_INVOKABLE static double outboxHeight(double viewHeight);
    Q_INVOKABLE static QString playbackTime(qint64 milliseconds);
};

} // namespace qv::conversations
