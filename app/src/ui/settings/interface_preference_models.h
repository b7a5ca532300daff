#pragma once
// Three small panels over the device preferences: the motion drop-down, the interface-size chips and the
// streamer-mode switches. Each shows its service's current value, follows its notifications (a change made
// elsewhere shows at once) and hands every change to the service, which applies and stores it. The chips and the
// switches are list models updated by diff: a change reports the roles it changed, and the views keep their rows
// (the one under the pointer included).
#include "services/preferences/app_motion_service.h"
#include "services/preferences/interface_scale_service.h"
#include "services/preferences/streamer_mode_service.h"
#include "state/list_models/keyed_list_model.h"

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

// The four interface sizes, keyed by their label. Roles: chipScale, chipLabel, selected.
class InterfaceScaleChipsModel : public qv::KeyedListModel
{
    Q_OBJECT
public:
    explicit InterfaceScaleChipsModel(QObject* parent = nullptr);
};

class InterfaceScaleSettingsModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings page.")
    // The chips for 0.9, 1.0, 1.1 and 1.25.
    Q_PROPERTY(QObject* chips READ chips CONSTANT)

public:
    static const QString storeFailedMessage;

    explicit InterfaceScaleSettingsModel(InterfaceScaleService* service, QObject* parent = nullptr);

    InterfaceScaleChipsModel* chips() { return &_chips; }
    // "90 %" for 0.9: the scale times 100 to the nearest whole number.
    static QString chipLabel(double scale);
    // A chip was tapped, the selected one included: the service applies the scale at once and stores it.
    Q_INVOKABLE void choose(double scale);

signals:
    void changed();
    // A French key shown for 4 seconds.
    void notice(const QString& text);

private:
    void _refresh();

    QPointer<InterfaceScaleService> _service;
    InterfaceScaleChipsModel _chips;
};

// The five streamer-mode switches, in order, keyed by their flag. Roles: flag, flagTitle, flagLine (French keys
// the view translates), flagOn.
class StreamerRowsModel : public qv::KeyedListModel
{
    Q_OBJECT
public:
    explicit StreamerRowsModel(QObject* parent = nullptr);
};

class StreamerSettingsModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the settings page.")
    Q_PROPERTY(QObject* rows READ rows CONSTANT)

public:
    explicit StreamerSettingsModel(StreamerModeService* service, QObject* parent = nullptr);

    StreamerRowsModel* rows() { return &_rows; }
    // The switch `key` ("streamer-enabled", "streamer-personal", …) moved: that flag alone goes to the service.
    Q_INVOKABLE void setFlag(const QString& key, bool value);

signals:
    void changed();

private:
    void _refresh();

    QPointer<StreamerModeService> _service;
    StreamerRowsModel _rows;
};

} // namespace qv::settings
