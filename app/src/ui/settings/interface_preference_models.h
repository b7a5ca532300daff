#pragma once
// Three small panels over the device preferences: the motion drop-down, the interface-size chips and the
// streamer-mode switches. Each shows its service's current value, follows its notifications (a change made
// elsewhere shows at once) and hands every change to the service, which applies and stores it.
#include "services/preferences/app_motion_service.h"
#include "services/preferences/interface_scale_service.h"
#include "services/preferences/streamer_mode_service.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

namespace qv::settings {

class MotionSettingsModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings page.")
    // The current preference's name: the drop-down is keyed with it, so that it is made anew on a change.
    Q_PROPERTY(QString preference READ preference NOTIFY changed)
    // [{value, text}] in the panel's order; the texts are French keys the view translates.
    Q_PROPERTY(QVariantList options READ options CONSTANT)
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY changed)

public:
    explicit MotionSettingsModel(AppMotionService* service, QObject* parent = nullptr);

    QString preference() const;
    QVariantList options() const;
    int currentIndex() const;
    // An entry of the list; an empty or unknown choice is ignored.
    Q_INVOKABLE void choose(const QString& value);

signals:
    void changed();

private:
    QPointer<AppMotionService> _service;
};

class InterfaceScaleSettingsModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings page.")
    // [{value, label, selected}] for 0.9, 1.0, 1.1 and 1.25.
    Q_PROPERTY(QVariantList chips READ chips NOTIFY changed)

public:
    static const QString storeFailedMessage;

    explicit InterfaceScaleSettingsModel(InterfaceScaleService* service, QObject* parent = nullptr);

    QVariantList chips() const;
    // "90 %" for 0.9: the scale times 100 to the nearest whole number.
    static QString chipLabel(double scale);
    // A chip was tapped, the selected one included: the service applies the scale at once and stores it.
    Q_INVOKABLE void choose(double scale);

signals:
    void changed();
    // A French key shown for 4 seconds.
    void notice(const QString& text);

private:
    QPointer<InterfaceScaleService> _service;
};

class StreamerSettingsModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings page.")
    // [{key, title, line, checked}] for the five switches, in order.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)

public:
    explicit StreamerSettingsModel(StreamerModeService* service, QObject* parent = nullptr);

    QVariantList rows() const;
    // The switch `key` ("streamer-enabled", "streamer-personal", …) moved: that flag alone goes to the service.
    Q_INVOKABLE void setFlag(const QString& key, bool value);

signals:
    void changed();

private:
    QPointer<StreamerModeService> _service;
};

} // namespace qv::settings
