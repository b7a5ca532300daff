#pragma once
// Scheduled messages: the editor that schedules one text for a conversation or changes a pending one, and the
// list of the member's scheduled messages. Both bind to the member and the session generation of their
// opening: a request is refused before it is sent, and its reply dropped, once either changed, and the dialog
// goes at the next change it hears of. Times are taken in the machine's zone and sent in UTC.
#include "core/clock.h"
#include "ui/communities/community_access.h"
#include "ui/foundation/qv_navigator.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>

namespace qv::communities {

inline constexpr int kScheduledBodyMax = 2000;
inline constexpr qint64 kScheduledMinSeconds = 60;
inline constexpr qint64 kScheduledMaxSeconds = 2592000;

// The label of a status ("pending" → "En attente"…); any other value is shown as it is.
QString scheduledStatusLabel(const QString& status);
// Not blank once trimmed, and at most 2000 characters as typed.
bool scheduledBodyAccepted(const QString& body);
// From one minute to 30 days ahead of `now`, both bounds included.
bool scheduledDelayAccepted(const QDateTime& now, const QDateTime& at);
// 12 bytes of the system's secure random source as 24 lower-case hexadecimal digits.
QString newScheduledRequestId();
// "lun. 2 mars · 18:30": the local medium date (weekday, day, month) and the 24-hour time.
QString scheduledDateLabel(const QDateTime& local);

class ScheduledMessageEditorModel : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(ScheduledMessageEditorState)
    // The conversation the message goes to ("public"/"private" and its id; none when editing from the list).
    Q_PROPERTY(QString roomType READ roomType WRITE setRoomType NOTIFY changed)
    Q_PROPERTY(qint64 roomId READ roomId WRITE setRoomId NOTIFY changed)
    Q_PROPERTY(QString initialBody READ initialBody WRITE setInitialBody NOTIFY changed)
    Q_PROPERTY(QVariantMap existing READ existing WRITE setExisting NOTIFY changed)
    Q_PROPERTY(QString body READ body WRITE setBody NOTIFY changed)
    Q_PROPERTY(int bodyLength READ bodyLength NOTIFY changed)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(QString dateLabel READ dateLabel NOTIFY changed)
    // The pickers: the chosen local date and time, the first and last selectable days.
    Q_PROPERTY(QDateTime date READ date NOTIFY changed)
    Q_PROPERTY(QDate firstDay READ firstDay NOTIFY changed)
    Q_PROPERTY(QDate lastDay READ lastDay NOTIFY changed)
    Q_PROPERTY(QDate initialDay READ initialDay NOTIFY changed)

public:
    explicit ScheduledMessageEditorModel(QObject* parent = nullptr);
    // With the access and clock of its own (tests); QML's use the default access and its clock (the system's
    // when it has none).
    ScheduledMessageEditorModel(CommunityAccess access, Clock& clock, QObject* parent = nullptr);
    ~ScheduledMessageEditorModel() override;

    QString roomType() const { return _roomType; }
    void setRoomType(const QString& type);
    qint64 roomId() const { return _roomId; }
    void setRoomId(qint64 id);
    QString initialBody() const { return _initialBody; }
    void setInitialBody(const QString& body);
    QVariantMap existing() const { return _existing; }
    void setExisting(const QVariantMap& entry);
    QString body() const { return _body; }
    void setBody(const QString& body);
    int bodyLength() const;
    bool busy() const { return _busy; }
    QString errorText() const { return _error; }
    QString dateLabel() const;
    QDateTime date() const { return _date; }
    QDate firstDay() const;
    QDate lastDay() const;
    QDate initialDay() const;
    QString requestId() const { return _requestId; }

    // Takes the member and session, fills the form, listens for changes (once).
    Q_INVOKABLE void open();
    // The pickers' choice: that local day at that hour and minute, zero seconds.
    Q_INVOKABLE void setPicked(const QDate& day, int hour, int minute);
    Q_INVOKABLE void save();
    Q_INVOKABLE void dismiss() { _shown = false; }
    QCoro::Task<void> saveNow();

    bool current() const;

signals:
    void changed();
    void saved();
    void removeRequested();

private:
    QCoro::Task<void> send();

    CommunityAccess _access;
    Clock* _clock;
    QString _roomType;
    qint64 _roomId = 0;
    QString _initialBody;
    QVariantMap _existing;
    bool _opened = false;
    bool _shown = true;
    CommunityAccountPin _account;
    bool _busy = true;
    QString _error;
    QString _body;
    QDateTime _date;
    QString _requestId;
};

class ScheduledMessagesModel : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(ScheduledMessagesState)
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
    Q_PROPERTY(bool empty READ empty NOTIFY changed)
    // One row per entry: id, sendTime, body, statusLabel, lastError ("" when none), hasError, pending, entry.
    Q_PROPERTY(QVariantList rows READ rows NOTIFY changed)

public:
    explicit ScheduledMessagesModel(QObject* parent = nullptr);
    explicit ScheduledMessagesModel(CommunityAccess access, QObject* parent = nullptr);
    ~ScheduledMessagesModel() override;

    bool busy() const { return _busy; }
    QString errorText() const { return _error; }
    bool empty() const { return !_busy && _entries.empty(); }
    QVariantList rows() const;

    Q_INVOKABLE void open();
    Q_INVOKABLE void reload();
    Q_INVOKABLE void cancel(qint64 id);
    Q_INVOKABLE void dismiss() { _shown = false; }
    QCoro::Task<void> load();
    QCoro::Task<void> cancelNow(qint64 id);

    bool current() const;

signals:
    void changed();
    void removeRequested();

private:
    CommunityAccess _access;
    bool _opened = false;
    bool _shown = true;
    CommunityAccountPin _account;
    bool _busy = true;
    QString _error;
    std::vector<Json> _entries;
};

// Opens the editor on the navigator of `context` and completes with true when it closed after a save.
QCoro::Task<bool> showScheduledMessageEditor(QObject* context, QString body = {}, QVariantMap existing = {},
                                             QString roomType = {}, qint64 roomId = 0);
// Opens the list of the member's scheduled messages; none when `context` is in no navigator.
QvRoute* showScheduledMessages(QObject* context);

// QML's openers: `ScheduledMessages.showList(context)` and `ScheduledMessages.showEditor(context, existing)`.
class ScheduledMessagesOpener : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(ScheduledMessages)
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE QvRoute* showList(QObject* context);
    Q_INVOKABLE QvRoute* showEditor(QObject* context, const QVariantMap& existing);
};

} // namespace qv::communities
