#pragma once
// The welcome page of the home (section 7, QML `WelcomeState`): the greeting, the unread line, the recent
// private conversations, the member's servers, the group calls going on and the next events of their
// servers. It keeps nothing of its own: every build reads the controller. The activity panels redraw by one
// one-shot timer of the clock, set to the next instant their content goes out of date.
#include "core/clock.h"
#include "core/json.h"
#include "models/qv_room.h"
#include "models/windows_home_overview.h"

#include <QDateTime>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>
#include <vector>

class AppController;

namespace qv::shell {

// "Vous êtes à jour…", "1 message privé non lu", "3 messages privés non lus", or the failed-refresh text.
QString welcomeUnreadLine(const std::vector<QvRoom>& privateRooms, const std::optional<QString>& roomListStatus);
// The unread badge: the count, "99+" from 100 on; empty below 1.
QString welcomeBadge(qint64 count);
// Two panels side by side from 820 logical pixels of available width.
bool welcomePanelsSideBySide(double width);
// The delay of the activity panels' next redraw: the presence expiry (fetch + 30,001 ms) or an event's
// start or end, whichever comes first after now, plus 2 ms; none when nothing is ahead.
std::optional<qint64> welcomeExpiryDelayMs(const std::optional<QDateTime>& fetchedAt, const std::vector<Json>& events,
                                           const QDateTime& now);
// "En cours · 05/03/2024 à 09:07" (local time), without the running mark when not running.
QString welcomeEventWhen(const QvHomeEvent& event);
// Whether a group call may be joined from this presence: it has a participant and the fetch is at most 30 s
// old (and not in the future).
bool welcomeCallJoinable(const GroupCallPresence* presence, const std::optional<QDateTime>& fetchedAt,
                         const QDateTime& now);

// Joins the ongoing group call of a private group the member has, only while its presence is fresh:
// `CallManager::start` with the presence's call id as the expected one. The engine's refusal is thrown as a
// QvApiException with its message.
QCoro::Task<void> welcomeJoinGroupCall(AppController* controller, qv::Clock& clock, qint64 roomId);

class WelcomePageModel : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(WelcomeState)
    Q_PROPERTY(QString greeting READ greeting NOTIFY changed)
    Q_PROPERTY(QString unreadLine READ unreadLine NOTIFY changed)
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY changed)
    // [{key, type, id, name, line, badge, color, avatar}]
    Q_PROPERTY(QVariantList rooms READ rooms NOTIFY changed)
    // Servers are listed (the workspace is on and the member has some).
    Q_PROPERTY(bool serversShown READ serversShown NOTIFY changed)
    // [{key, id, name, line, icon, initials}]
    Q_PROPERTY(QVariantList servers READ servers NOTIFY changed)
    // The presence is fresh and the room list loaded: the calls are listed, else the refresh text.
    Q_PROPERTY(bool callsShown READ callsShown NOTIFY panelsChanged)
    // Presence maps with the conversation's "name", for the group-call card.
    Q_PROPERTY(QVariantList calls READ calls NOTIFY panelsChanged)
    // [{key, id, title, line, icon}]
    Q_PROPERTY(QVariantList events READ events NOTIFY panelsChanged)

public:
    explicit WelcomePageModel(QObject* parent = nullptr);
    WelcomePageModel(AppController* controller, qv::Clock& clock, QObject* parent = nullptr);
    ~WelcomePageModel() override;

    QString greeting() const;
    QString unreadLine() const;
    bool refreshing() const;
    QVariantList rooms() const;
    bool serversShown() const;
    QVariantList servers() const;
    bool callsShown() const;
    QVariantList calls() const;
    QVariantList events() const;
    bool expiryScheduled() const { return static_cast<bool>(_expiry); }

    Q_INVOKABLE static bool sideBySide(double width) { return welcomePanelsSideBySide(width); }
    // Selects a room shown here when the member still has it; false otherwise (the home then stays).
    Q_INVOKABLE bool openRoom(const QString& type, qint64 id);
    Q_INVOKABLE bool openServer(qint64 id);
    Q_INVOKABLE void openServers();
    Q_INVOKABLE void refreshAll();
    // The event of this id when it is still listed and its server still the member's; empty otherwise.
    Q_INVOKABLE QVariantMap eventOf(qint64 id) const;
    // The signed-in member's id and the session generation: a dialog opened for one shows nothing for another.
    Q_INVOKABLE QString accountKey() const;

signals:
    void changed();
    // The activity panels' content (calls, events) may have changed: a new state or an expiry.
    void panelsChanged();

private:
    void scheduleExpiry();
    QDateTime now() const;

    QPointer<AppController> _controller;
    qv::Clock& _clock;
    std::unique_ptr<qv::Timer> _expiry;
};

} // namespace qv::shell
