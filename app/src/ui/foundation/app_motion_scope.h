#pragma once
// Whether motion is allowed: off when the member chose reduced or no animations, or when the operating
// system asks to disable animations or reports accessible navigation. Every animated view and the dialog
// opener ask here, and follow changes at once, those of the system included (a dialog already open keeps
// the style it opened with).
#include "services/preferences/app_motion_service.h"
#include "ui/foundation/system_animation_setting.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// The animation of dialogs: none, or 180 ms forward and 120 ms reverse.
struct QvDialogStyle {
    int forwardMs = 0;
    int reverseMs = 0;
    bool animated() const { return forwardMs > 0 || reverseMs > 0; }
    bool operator==(const QvDialogStyle&) const = default;
};

class AppMotionScope : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool enabled READ enabled NOTIFY changed)
    Q_PROPERTY(int dialogForwardMs READ dialogForwardMs NOTIFY changed)
    Q_PROPERTY(int dialogReverseMs READ dialogReverseMs NOTIFY changed)
    Q_PROPERTY(int themeAnimationMs READ themeAnimationMs NOTIFY changed)
    Q_PROPERTY(int entranceMs READ entranceMs NOTIFY changed)
    Q_PROPERTY(int hoverMs READ hoverMs NOTIFY changed)

public:
    AppMotionScope(AppMotionService& service, SystemAnimationSetting& system, QObject* parent = nullptr);
    static AppMotionScope& instance();
    static AppMotionScope* create(QQmlEngine*, QJSEngine*);
    // Points the process-wide scope at other sources (tests, tools) and follows the system's changes.
    void setSources(AppMotionService& service, SystemAnimationSetting& system);

    bool enabled() const;
    // Re-reads both sources; notifies when motion became allowed or not. Runs on every change the system
    // reports and whenever the application becomes active again.
    Q_INVOKABLE void refresh();

    int dialogForwardMs() const { return enabled() ? 180 : 0; }
    int dialogReverseMs() const { return enabled() ? 120 : 0; }
    int themeAnimationMs() const { return enabled() ? 220 : 0; }
    int entranceMs() const { return enabled() ? 180 : 0; }
    int hoverMs() const { return enabled() ? 140 : 0; }

    // The one test of whether motion is allowed at a place of the interface.
    static bool enabledOf(QObject* context);

signals:
    void changed();

private:
    QPointer<AppMotionService> _service;
    SystemAnimationSetting* _system;
    QMetaObject::Connection _connection;
    bool _lastEnabled = true;
};

// The style dialogs open with at `context`.
QvDialogStyle qvMotionDialogStyle(QObject* context);
