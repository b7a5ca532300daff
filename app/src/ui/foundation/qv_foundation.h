#pragma once
// What QML reaches of the foundation: the dialog, sheet and menu openers, notices, palettes by name, and
// the streamer-mode and interface-scale preferences as observable singletons.
#include "services/preferences/interface_scale_service.h"
#include "services/preferences/streamer_mode_service.h"
#include "ui/foundation/qv_navigator.h"
#include "ui/foundation/qv_palette.h"
#include "ui/foundation/qv_theme.h"

#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

class QvFoundation : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Qv)
    QML_SINGLETON

public:
    using QObject::QObject;
    static QvFoundation* create(QQmlEngine*, QJSEngine*);

    // options: barrierColor, barrierDismissible (default true), properties (of the content).
    Q_INVOKABLE QvRoute* showDialog(QObject* context, QQmlComponent* content, const QVariantMap& options = {});
    Q_INVOKABLE QvRoute* showBottomSheet(QObject* context, QQmlComponent* content, const QVariantMap& properties = {});
    // A menu at a point in window coordinates (a pointer position), placed in the scaled overlay.
    Q_INVOKABLE QvRoute* showMenuAt(QObject* context, QQmlComponent* content, QPointF windowPoint,
                                    const QVariantMap& properties = {});
    // A menu under an item (a combo box, a menu button).
    Q_INVOKABLE QvRoute* showMenuBelow(QQuickItem* anchor, QQmlComponent* content, const QVariantMap& properties = {});
    Q_INVOKABLE QvRelativeRect overlayMenuPosition(QObject* context, QPointF windowPoint) const;
    Q_INVOKABLE void showNotice(QObject* context, const QString& text) const;
    Q_INVOKABLE QvNavigator* navigatorOf(QObject* context) const { return QvNavigator::of(context); }
    // The theme scope of an item (made on demand), to theme an item that QML cannot attach to directly: the
    // window's content item, say.
    Q_INVOKABLE QvThemeAttached* themeScope(QObject* item) const;
    // Text lengths as the interface counts them: in characters (code points), never splitting one.
    Q_INVOKABLE int codePointCount(const QString& text) const;
    // Removes from a text field (anything with `text`, `cursorPosition` and `remove(start, end)`) what it holds
    // beyond `maxCodePoints` characters: the characters just typed or pasted, before the cursor, go first.
    Q_INVOKABLE void limitCodePoints(QObject* field, int maxCodePoints) const;

    Q_INVOKABLE QvPalette palette(const QString& name) const { return QvPalette::fromName(name); }
    // Keys and labels of the built-in palettes, in display order ([{key, label}]).
    Q_INVOKABLE QVariantList themeOptions() const;
    Q_INVOKABLE double effectiveInterfaceScale(double chosen, double availableWidth) const
    {
        return qvEffectiveInterfaceScale(chosen, availableWidth);
    }
};

class QvStreamerMode : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool enabled READ enabled NOTIFY changed)
    Q_PROPERTY(int revision READ revision NOTIFY changed)

public:
    enum Kind { Personal, Invites, Private };
    Q_ENUM(Kind)

    explicit QvStreamerMode(StreamerModeService& service, QObject* parent = nullptr);
    static QvStreamerMode& instance();
    static QvStreamerMode* create(QQmlEngine*, QJSEngine*);
    void setService(StreamerModeService& service);

    bool enabled() const { return _service && _service->config().enabled; }
    int revision() const { return _revision; }
    Q_INVOKABLE bool protects(int kind) const;
    // Switches streamer mode off, keeping what it hides for the next time.
    Q_INVOKABLE void disable();

signals:
    void changed();

private:
    QPointer<StreamerModeService> _service;
    QMetaObject::Connection _connection;
    int _revision = 0;
};

class QvInterfaceScale : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(double scale READ scale NOTIFY changed)

public:
    explicit QvInterfaceScale(InterfaceScaleService& service, QObject* parent = nullptr);
    static QvInterfaceScale& instance();
    static QvInterfaceScale* create(QQmlEngine*, QJSEngine*);
    void setService(InterfaceScaleService& service);
    InterfaceScaleService* service() const { return _service; }

    double scale() const { return _service ? _service->scale() : 1.0; }

signals:
    void changed();

private:
    QPointer<InterfaceScaleService> _service;
    QMetaObject::Connection _connection;
};
