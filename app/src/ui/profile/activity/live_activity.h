#pragma once
// The live-stream card ("En direct sur Twitch") and the live-stream part of the "Connexions" settings. The
// card shows a member's stream while the observation is valid, with the time since it started ticking every
// second; it keeps ticking in the background and disappears at the expiry. The settings switch the sharing
// on only for a platform the server can check, as "me" tells.
#include "models/live_activity.h"
#include "ui/profile/activity/activity_view.h"

#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <optional>

namespace qv::profile {

class LiveActivityCardState : public ActivityCardState
{
    Q_OBJECT
    QML_ELEMENT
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

    explicit LiveActivityCardState(QObject* parent = nullptr) : ActivityCardState(parent) {}

    bool shown() const override { return _activity.has_value(); }
    QString platform() const { return _activity ? _activity->channel().platform : QString(); }
    QString label() const { return _activity ? _activity->channel().label() : QString(); }
    QString icon() const { return _activity ? _activity->channel().iconAsset() : QString(); }
    QString color() const;
    QString title() const;
    QString elapsed() const;

    // "Regarder le direct": the channel in the browser while the observation holds, else the card goes.
    Q_INVOKABLE void open();

private:
    void sync() override;
    void forget() override { _activity.reset(); }

    std::optional<QvLiveActivity> _activity;
};

class LiveActivitySettingsState : public AccountPanelState
{
    Q_OBJECT
    QML_ELEMENT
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

    explicit LiveActivitySettingsState(QObject* parent = nullptr) : AccountPanelState(parent) {}

    bool loading() const { return _loading; }
    bool saving() const { return _saving; }
    bool on() const;
    bool switchEnabled() const;
    QString status() const;
    QString availableLabels() const;

    // "Vérifier la disponibilité".
    Q_INVOKABLE void load();
    // The switch moved.
    Q_INVOKABLE void save(bool on);

signals:
    void notice(const QString& text, int ms);

private:
    void mounting() override { _owner = signedIn(); }
    void mounted() override { load(); }
    void controllerChanged() override;
    QStringList labels() const;
    bool hasChannel() const;
    QCoro::Task<void> runLoad(qint64 owner, int id);
    QCoro::Task<void> runSave(qint64 member, bool on);

    std::optional<qv::Json> _availability;
    bool _loading = false;
    bool _saving = false;
    std::optional<qint64> _owner;
};

} // namespace qv::profile
