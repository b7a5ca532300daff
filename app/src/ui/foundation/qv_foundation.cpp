/*
 * Gives QML thin entry points to the route, theme and palette code, and wraps the streamer-mode
 * and interface-scale services as singletons that bindings can observe. The openers turn loose QML
 * arguments into calls of the qvShow functions, which look up the navigator from the context
 * object and return null when there is none. Each preference wrapper holds a replaceable service
 * and relays its change signal, so bindings run again both when a setting changes and when the
 * service is swapped.
 */
#include "ui/foundation/qv_foundation.h"

#include "core/text_cut.h"

#include <QColor>
#include <QQmlEngine>

QvFoundation* QvFoundation::create(QQmlEngine*, QJSEngine*)
{
    static auto* foundation = new QvFoundation;
    // The engine takes ownership of a singleton that create() returns and would delete it on its
    // own destruction, leaving the static pointer dangling for the next engine.
    QJSEngine::setObjectOwnership(foundation, QJSEngine::CppOwnership);
    return foundation;
}

QvRoute* QvFoundation::showDialog(QObject* context, QQmlComponent* content, const QVariantMap& options)
{
    // Without a barrierColor key the colour that QvDialogOptions starts with stays in force.
    QvDialogOptions dialog;
    if (options.contains(QStringLiteral("barrierColor")))
        dialog.barrierColor = options.value(QStringLiteral("barrierColor")).value<QColor>();
    dialog.barrierDismissible = options.value(QStringLiteral("barrierDismissible"), true).toBool();
    return qvShowDialog(context, content, dialog, options.value(QStringLiteral("properties")).toMap());
}

QvRoute* QvFoundation::showBottomSheet(QObject* context, QQmlComponent* content, const QVariantMap& properties)
{
    return qvShowBottomSheet(context, content, properties);
}

QvRoute* QvFoundation::showMenuAt(QObject* context, QQmlComponent* content, QPointF windowPoint,
                                  const QVariantMap& properties)
{
    return qvShowMenu(context, content, qvOverlayMenuPosition(context, windowPoint), properties);
}

QvRoute* QvFoundation::showMenuBelow(QQuickItem* anchor, QQmlComponent* content, const QVariantMap& properties)
{
    if (!anchor)
        return nullptr;
    // The anchor's bottom left corner in scene coordinates: an unscaled anchor 32 high at (100,
    // 40) gives (100, 72).
    return showMenuAt(anchor, content, anchor->mapToScene(QPointF(0, anchor->height())), properties);
}

QvRelativeRect QvFoundation::overlayMenuPosition(QObject* context, QPointF windowPoint) const
{
    return qvOverlayMenuPosition(context, windowPoint);
}

QvThemeAttached* QvFoundation::themeScope(QObject* item) const
{
    QvThemeAttached* scope = QvTheme::attachedTo(item);
    if (scope)
        QQmlEngine::setObjectOwnership(scope, QQmlEngine::CppOwnership);
    return scope;
}

void QvFoundation::showNotice(QObject* context, const QString& text) const
{
    if (QvNavigator* navigator = QvNavigator::of(context))
        navigator->showNotice(text);
}

QVariantList QvFoundation::themeOptions() const
{
    QVariantList list;
    for (const auto& option : QvPalette::options())
        list.push_back(QVariantMap{{QStringLiteral("key"), option.key}, {QStringLiteral("label"), option.label}});
    return list;
}

// ---------------------------------------------------------------------------------------------------------

QvStreamerMode::QvStreamerMode(StreamerModeService& service, QObject* parent) : QObject(parent)
{
    setService(service);
}

QvStreamerMode& QvStreamerMode::instance()
{
    static auto* mode = new QvStreamerMode(StreamerModeService::instance());
    return *mode;
}

QvStreamerMode* QvStreamerMode::create(QQmlEngine*, QJSEngine*)
{
    QvStreamerMode* mode = &instance();
    QJSEngine::setObjectOwnership(mode, QJSEngine::CppOwnership);
    return mode;
}

void QvStreamerMode::setService(StreamerModeService& service)
{
    // On the first call the connection is empty and this does nothing; later it stops the former
    // service from driving this object.
    disconnect(_connection);
    _service = &service;
    _connection = connect(&service, &StreamerModeService::changed, this, [this] {
        // QML cannot observe protects(), which is a method; a binding that also reads `revision`
        // runs again on each change.
        ++_revision;
        emit changed();
    });
    ++_revision;
    emit changed();
}

bool QvStreamerMode::protects(int kind) const
{
    // The service is a QPointer, so one destroyed in the meantime reads as null and nothing counts
    // as protected. A `kind` outside the enum gets the same answer.
    if (!_service)
        return false;
    switch (kind) {
    case Personal:
        return _service->protects(StreamerSensitiveKind::personal);
    case Invites:
        return _service->protects(StreamerSensitiveKind::invites);
    case Private:
        return _service->protects(StreamerSensitiveKind::private_);
    }
    return false;
}

void QvStreamerMode::disable()
{
    if (_service)
        _service->update({.enabled = false});
}

// ---------------------------------------------------------------------------------------------------------

QvInterfaceScale::QvInterfaceScale(InterfaceScaleService& service, QObject* parent) : QObject(parent)
{
    setService(service);
}

QvInterfaceScale& QvInterfaceScale::instance()
{
    static auto* scale = new QvInterfaceScale(InterfaceScaleService::instance());
    return *scale;
}

QvInterfaceScale* QvInterfaceScale::create(QQmlEngine*, QJSEngine*)
{
    QvInterfaceScale* scale = &instance();
    QJSEngine::setObjectOwnership(scale, QJSEngine::CppOwnership);
    return scale;
}

void QvInterfaceScale::setService(InterfaceScaleService& service)
{
    disconnect(_connection);
    _service = &service;
    // Forwarding the signal is enough here, without a counter, because `scale` is a property and
    // is read afresh from the service.
    _connection = connect(&service, &InterfaceScaleService::changed, this, &QvInterfaceScale::changed);
    emit changed();
}

int QvFoundation::codePointCount(const QString& text) const
{
    return int(qv::codePointCount(text));
}

void QvFoundation::limitCodePoints(QObject* field, int maxCodePoints) const
{
    // A negative limit means no limit.
    if (!field || maxCodePoints < 0)
        return;
    const QString text = field->property("text").toString();
    // With "abcdef", the cursor at 4 and a limit of 3, the excess is 3: `start` steps from 4 to 1
    // and "aef" remains. With the cursor at 1, one character goes from before it and the other two
    // from the end, leaving "bcd".
    qsizetype excess = qv::codePointCount(text) - maxCodePoints;
    if (excess <= 0)
        return;
    // One character back from `at`: two units for a whole surrogate pair.
    const auto back = [&text](qsizetype at) {
        // A lone surrogate is stepped over as a single unit.
        return at >= 2 && text.at(at - 1).isLowSurrogate() && text.at(at - 2).isHighSurrogate() ? at - 2 : at - 1;
    };
    // Clamped so that the steps below index inside `text`. A field without a cursorPosition reads
    // as 0, and the whole excess then comes off the end.
    const qsizetype cursor = qBound(qsizetype(0), qsizetype(field->property("cursorPosition").toInt()), text.size());
    qsizetype start = cursor;
    for (; excess > 0 && start > 0; --excess)
        start = back(start);
    qsizetype end = text.size();
    qsizetype tail = end;
    // Reached with something left to remove only when everything before the cursor is already
    // going; stopping at the cursor keeps the two ranges apart.
    for (; excess > 0 && tail > cursor; --excess)
        tail = back(tail);
    // The tail goes first, so that the range before the cursor keeps its place.
    if (tail < end)
        QMetaObject::invokeMethod(field, "remove", Q_ARG(int, int(tail)), Q_ARG(int, int(end)));
    if (start < cursor)
        QMetaObject::invokeMethod(field, "remove", Q_ARG(int, int(start)), Q_ARG(int, int(cursor)));
}
