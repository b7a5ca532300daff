#pragma once
// The live-stream card ("En direct sur Twitch") and the live-stream part of the "Connexions" settings. The
// card shows a member's stream while the observation is valid, with the time since it started ticking every
// second; it keeps ticking in the background and disappears at the expiry. The settings switch the sharing
// on only for a platform the server can check, as "me" tells.
#include "core/json.h"
#include "models/live_activity.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QVariant>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class AppController;

namespace qv {
class Timer;
}

namespace qv::profile {

class LiveActivityCardState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QVariant activity READ activity WRITE setActivity NOTIFY changed)
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(bool ticking READ ticking NOTIFY changed)
    Q_PROPERTY(QString platform READ platform NOTIFY changed)
    Q_PROPERTY(QString label READ label NOTIFY changed)
    Q_PROPERTY(QString icon READ icon NOTIFY changed)
    Q_PROPERTY(QString color READ color NOTIFY changed)
    // The stream's title, or the channel name when it has none.
    Q_PROPERTY(QString title READ title NOTIFY changed)
    // The time since the start ("1 h 02 min", "4:07"); empty without a start.
    Q_PROPERTY(QString elapsed READ elapsed NOTIFY changed)

public:
    static const QString openFailedMessage;

    explicit LiveActivityCardState(QObject* parent = nullptr);
    ~LiveActivityCardState() override;

    QVariant activity() const { return _raw; }
    void setActivity(const QVariant& value);
    bool shown() const { return _activity.has_value(); }
    bool ticking() const { return _tick != nullptr; }
    QString platform() const { return _activity ? _activity->channel().platform : QString(); }
    QString label() const { return _activity ? _activity->channel().label() : QString(); }
    QString icon() const { return _activity ? _activity->channel().iconAsset() : QString(); }
    QString color() const;
    QString title() const;
    QString elapsed() const;

    void classBegin() override {}
    void componentComplete() override;

    // "Regarder le direct": the channel in the browser while the observation holds, else the card goes.
    Q_INVOKABLE void open();

signals:
    void changed();
    void notice(const QString& text, int ms);

private:
    void sync();
    qv::ActivityInstant now() const;

    QVariant _raw;
    qv::Json _value;
    bool _mounted = false;
    std::optional<QvLiveActivity> _activity;
    std::unique_ptr<Timer> _tick;
    std::unique_ptr<Timer> _expiry;
};

class LiveActivitySettingsState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    Q_PROPERTY(QObject* controller READ controllerObject WRITE setControllerObject NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool saving READ saving NOTIFY changed)
    Q_PROPERTY(bool on READ on NOTIFY changed)
    Q_PROPERTY(bool switchEnabled READ switchEnabled NOTIFY changed)
    // The status line, a French key.
    Q_PROPERTY(QString status READ status NOTIFY changed)
    // The labels of the available platforms joined with ", " (for the last status line).
    Q_PROPERTY(QString availableLabels READ availableLabels NOTIFY changed)

public:
    static const QString checkingMessage;
    static const QString noChannelMessage;
    static const QString uncheckedMessage;
    static const QString unavailableMessage;
    static const QString availablePrefix;
    static const QString availableSuffix;
    static const QString enabledMessage;
    static const QString disabledMessage;

    explicit LiveActivitySettingsState(QObject* parent = nullptr);
    ~LiveActivitySettingsState() override;

    QObject* controllerObject() const;
    void setControllerObject(QObject* controller);
    bool loading() const { return _loading; }
    bool saving() const { return _saving; }
    bool on() const;
    bool switchEnabled() const;
    QString status() const;
    QString availableLabels() const;

    void classBegin() override {}
    void componentComplete() override;

    // "Vérifier la disponibilité".
    Q_INVOKABLE void load();
    // The switch moved.
    Q_INVOKABLE void save(bool on);

signals:
    void changed();
    void notice(const QString& text, int ms);

private:
    QStringList labels() const;
    bool hasChannel() const;
    std::optional<qint64> signedIn() const;
    void onAccountChanged();
    QCoro::Task<void> runLoad(qint64 owner, int id);
    QCoro::Task<void> runSave(qint64 member, bool on);

    QPointer<AppController> _controller;
    bool _mounted = false;
    std::optional<qv::Json> _availability;
    bool _loading = false;
    bool _saving = false;
    std::optional<qint64> _owner;
    int _requestId = 0;
    QMetaObject::Connection _controllerConnection;
};

} // namespace qv::profile
