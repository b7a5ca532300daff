#pragma once
// Community events: the panel (the events in the server's order, optionally of some servers only, and the
// create button), the card of one event (sign up with a reminder, change it, sign off, the voice channel, edit
// and delete, one action at a time) and the editor (create or change an event, its icon and banner). All data
// is the controller's; each action is one server action whose reply replaces the controller's event list.
#include "core/json.h"
#include "core/stale_guard.h"

#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>
#include <vector>

class AppController;

namespace qv::communities {

// What the event screens use of the application; `over` the controller at start-up, functions in tests.
struct CommunityEventsAccess
{
    std::function<std::vector<Json>()> events;
    std::function<std::vector<Json>()> servers;
    std::function<std::vector<Json>()> voiceChannels;
    std::function<bool()> workspaceOn;
    std::function<QCoro::Task<void>(qint64 eventId, qint64 minutes)> join;
    std::function<QCoro::Task<void>(qint64 eventId)> leave;
    std::function<QCoro::Task<void>(qint64 eventId)> remove;
    std::function<QCoro::Task<void>(Json fields, std::optional<qint64> eventId)> save;
    std::function<QCoro::Task<QString>(QString path, bool banner)> upload;
    std::function<QCoro::Task<void>(Json channel)> joinVoice;
    // The member's pick in the image dialog: its local path, none when nothing (or no local file) was picked.
    std::function<QCoro::Task<std::optional<QString>>()> pickImage;
    // A media path as the image provider's address.
    std::function<QString(QString path)> mediaImage;
    // Calls `onChange` whenever the controller's lists may have changed, until `receiver` is destroyed.
    std::function<void(QObject* receiver, std::function<void()> onChange)> watch;

    static CommunityEventsAccess over(AppController* controller);
    static void setDefault(CommunityEventsAccess access);
    static const CommunityEventsAccess& defaultAccess();
};

// The reminder menu's values, in its order (minutes; 0 = none).
const std::vector<qint64>& eventReminderValues();
// "mar. 05/03 · 18:30" in local time (a zoneless start is UTC); the text itself when it does not read.
QString eventDateLabel(const Json& startsAt);
// The signed-up chip: "Inscrit · sans rappel" for 0 or less, minutes below an hour, whole hours above.
QString eventReminderText(qint64 minutes);
// "3 participants"; 0 and 1 stay singular.
QString eventParticipantsText(qint64 count);
// The events of the servers in `serverIds` (all of them when empty), in the list's order.
std::vector<Json> eventsShown(const std::vector<Json>& events, const QList<qint64>& serverIds);
// The servers whose member may manage events, of `serverIds` only when it is not empty.
std::vector<Json> eventManagedServers(const std::vector<Json>& servers, const QList<qint64>& serverIds);

class CommunityEventsPanelModel : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(CommunityEventsPanelState)
    // The signed-in session the page has (the controller); the default access when it is none.
    Q_PROPERTY(QObject* session READ session WRITE setSession NOTIFY changed)
    Q_PROPERTY(QVariantList serverIds READ serverIds WRITE setServerIds NOTIFY changed)
    Q_PROPERTY(QVariantList events READ events NOTIFY changed)
    Q_PROPERTY(bool canCreate READ canCreate NOTIFY changed)
    // The organiser server the editor starts on: the filter's server when there is one, else 0.
    Q_PROPERTY(qint64 initialServerId READ initialServerId NOTIFY changed)

public:
    explicit CommunityEventsPanelModel(QObject* parent = nullptr);
    explicit CommunityEventsPanelModel(CommunityEventsAccess access, QObject* parent = nullptr);

    QObject* session() const { return _session; }
    void setSession(QObject* session);
    QVariantList serverIds() const;
    void setServerIds(const QVariantList& ids);
    QVariantList events() const;
    bool canCreate() const;
    qint64 initialServerId() const { return _serverIds.isEmpty() ? 0 : _serverIds.front(); }
    const CommunityEventsAccess& access() const { return _access; }

signals:
    void changed();

private:
    void bind();

    CommunityEventsAccess _access;
    QPointer<QObject> _session;
    QList<qint64> _serverIds;
    std::unique_ptr<QObject> _watcher;
};

class CommunityEventCardModel : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(CommunityEventCardState)
    Q_PROPERTY(QObject* session READ session WRITE setSession NOTIFY changed)
    Q_PROPERTY(QVariantMap event READ event WRITE setEvent NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(qint64 eventId READ eventId NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString serverName READ serverName NOTIFY changed)
    Q_PROPERTY(QString dateLabel READ dateLabel NOTIFY changed)
    Q_PROPERTY(QString description READ description NOTIFY changed)
    Q_PROPERTY(QString location READ location NOTIFY changed)
    Q_PROPERTY(QString participantsText READ participantsText NOTIFY changed)
    Q_PROPERTY(bool hasVoice READ hasVoice NOTIFY changed)
    Q_PROPERTY(QString voiceName READ voiceName NOTIFY changed)
    Q_PROPERTY(bool joined READ joined NOTIFY changed)
    Q_PROPERTY(QString reminderText READ reminderText NOTIFY changed)
    Q_PROPERTY(bool canManage READ canManage NOTIFY changed)
    Q_PROPERTY(QString iconSource READ iconSource NOTIFY changed)
    Q_PROPERTY(QString bannerSource READ bannerSource NOTIFY changed)
    // {"text", "value"} rows of the reminder menu.
    Q_PROPERTY(QVariantList reminderMenu READ reminderMenu CONSTANT)

public:
    explicit CommunityEventCardModel(QObject* parent = nullptr);
    explicit CommunityEventCardModel(CommunityEventsAccess access, QObject* parent = nullptr);
    ~CommunityEventCardModel() override;

    QObject* session() const { return _session; }
    void setSession(QObject* session);
    QVariantMap event() const { return _event; }
    void setEvent(const QVariantMap& event);
    bool busy() const { return _busy; }
    qint64 eventId() const;
    QString title() const;
    QString serverName() const;
    QString dateLabel() const;
    QString description() const;
    QString location() const;
    QString participantsText() const;
    bool hasVoice() const;
    QString voiceName() const;
    bool joined() const;
    QString reminderText() const;
    bool canManage() const;
    QString iconSource() const;
    QString bannerSource() const;
    QVariantList reminderMenu() const;

    Q_INVOKABLE void join();
    Q_INVOKABLE void leave();
    Q_INVOKABLE void setReminder(qint64 minutes);
    Q_INVOKABLE void joinVoice();
    Q_INVOKABLE void remove();
    // The card is gone: running actions finish without touching it.
    Q_INVOKABLE void dismiss() { _shown = false; }

    // Runs one action under the busy flag; a second one while it runs does nothing.
    QCoro::Task<void> run(std::function<QCoro::Task<void>()> action);

signals:
    void changed();
    // A server error to show in a transient bar.
    void notice(const QString& text);

private:
    Json entry() const;

    CommunityEventsAccess _access;
    QPointer<QObject> _session;
    QVariantMap _event;
    bool _busy = false;
    bool _shown = true;
};

class CommunityEventEditorModel : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(CommunityEventEditorState)
    Q_PROPERTY(QObject* session READ session WRITE setSession NOTIFY changed)
    Q_PROPERTY(QVariantMap event READ event WRITE setEvent NOTIFY changed)
    Q_PROPERTY(qint64 initialServerId READ initialServerId WRITE setInitialServerId NOTIFY changed)
    Q_PROPERTY(bool isNew READ isNew NOTIFY changed)
    Q_PROPERTY(QString dialogTitle READ dialogTitle NOTIFY changed)
    Q_PROPERTY(bool workspaceOn READ workspaceOn NOTIFY changed)
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY changed)
    Q_PROPERTY(QString description READ description WRITE setDescription NOTIFY changed)
    Q_PROPERTY(QString location READ location WRITE setLocation NOTIFY changed)
    Q_PROPERTY(QString startsAt READ startsAt WRITE setStartsAt NOTIFY changed)
    Q_PROPERTY(qint64 serverId READ serverId NOTIFY changed)
    Q_PROPERTY(qint64 voiceChannelId READ voiceChannelId NOTIFY changed)
    // {"text", "value"} rows; the index of the selected row, -1 when none is.
    Q_PROPERTY(QVariantList serverRows READ serverRows NOTIFY changed)
    Q_PROPERTY(int serverIndex READ serverIndex NOTIFY changed)
    Q_PROPERTY(QVariantList voiceRows READ voiceRows NOTIFY changed)
    Q_PROPERTY(int voiceIndex READ voiceIndex NOTIFY changed)
    Q_PROPERTY(QString iconButtonText READ iconButtonText NOTIFY changed)
    Q_PROPERTY(QString bannerButtonText READ bannerButtonText NOTIFY changed)
    Q_PROPERTY(bool saving READ saving NOTIFY changed)

public:
    explicit CommunityEventEditorModel(QObject* parent = nullptr);
    explicit CommunityEventEditorModel(CommunityEventsAccess access, QObject* parent = nullptr);
    ~CommunityEventEditorModel() override;

    QObject* session() const { return _session; }
    void setSession(QObject* session);
    QVariantMap event() const { return _event; }
    void setEvent(const QVariantMap& event);
    qint64 initialServerId() const { return _initialServerId; }
    void setInitialServerId(qint64 id);
    bool isNew() const { return _event.isEmpty(); }
    QString dialogTitle() const;
    bool workspaceOn() const;
    QString title() const { return _title; }
    void setTitle(const QString& text);
    QString description() const { return _description; }
    void setDescription(const QString& text);
    QString location() const { return _location; }
    void setLocation(const QString& text);
    QString startsAt() const { return _startsAt; }
    void setStartsAt(const QString& text);
    qint64 serverId() const { return _serverId; }
    qint64 voiceChannelId() const { return _voiceChannelId; }
    QVariantList serverRows() const;
    int serverIndex() const;
    QVariantList voiceRows() const;
    int voiceIndex() const;
    QString iconButtonText() const;
    QString bannerButtonText() const;
    bool saving() const { return _saving; }
    QString iconPath() const { return _iconPath; }
    QString bannerPath() const { return _bannerPath; }
    QString requestId() const { return _requestId; }

    // Fills the form from the event (or the defaults of a new one), once.
    Q_INVOKABLE void open();
    Q_INVOKABLE void chooseServer(int row);
    Q_INVOKABLE void chooseVoice(int row);
    Q_INVOKABLE void save();
    Q_INVOKABLE void pickMedia(bool banner);
    Q_INVOKABLE void dismiss() { _shown = false; }
    QCoro::Task<void> saveNow();
    QCoro::Task<void> pickMediaNow(bool banner);

signals:
    void changed();
    void notice(const QString& text);
    void saved();

private:
    std::vector<Json> managedServers() const;
    std::vector<Json> offeredChannels() const;
    // Holds while the editor exists and is shown.
    StaleGuard shownGuard();
    // One save or upload under the saving flag, its refusal shown as the notice (see runBusyStep).
    QCoro::Task<void> savingStep(StaleGuard guard, std::function<QCoro::Task<void>()> step);

    CommunityEventsAccess _access;
    QPointer<QObject> _session;
    QVariantMap _event;
    qint64 _initialServerId = 0;
    bool _opened = false;
    bool _shown = true;
    QString _title;
    QString _description;
    QString _location;
    QString _startsAt;
    qint64 _serverId = 0;
    qint64 _voiceChannelId = 0;
    QString _iconPath;
    QString _bannerPath;
    bool _saving = false;
    QString _requestId;
};

// Opens the editor on the navigator of `context` (a new event when `event` is empty).
class CommunityEventsOpener : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(CommunityEvents)
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE QObject* showEditor(QObject* context, QObject* session, const QVariantMap& event, qint64 initialServerId);
};

} // namespace qv::communities
