#pragma once
// The states of the three dialogs of the private messages page: a friend request by exact username, a
// conversation with a friend, a group with chosen members. Each lives while its dialog is open; `closed`
// asks the view to close it. Server failures show in the shared snack bar and keep the dialog open.
#include "ui/rooms/rooms_backend.h"
#include "ui/rooms/timed_notice.h"

#include <QPointer>
#include <QVariantList>

#include <functional>

namespace qv::rooms {

// A member of the directory as the views show it: {id, name, profileColor, avatar}; the picture only when
// asked for and the member has one.
QVariantMap memberEntry(const qv::Json& member, const RoomsBackend* backend, bool withPicture);
// Loads the member directory for `dialog`, then calls `loaded` while the dialog still exists; a refusal is
// already the controller's visible error, and whatever list it still holds shows.
QCoro::Task<void> loadDirectoryFor(QObject* dialog, RoomsBackend* backend, std::function<void()> loaded);
// The members a group can be made of (see groupCandidates) as the dialogs list them: memberEntry rows with
// `ticked` for those in `selection` and, when asked for, `presence` ("offline" when the member states none).
QVariantList tickableMembers(const RoomsBackend* backend, const QList<qint64>& selection, bool withPresence);
// Ticks or unticks `memberId` in `selection`, in the order the member ticked them.
void tickMember(QList<qint64>& selection, qint64 memberId, bool ticked);

class AddFriendDialogModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool sending READ sending NOTIFY changed)
public:
    static constexpr int usernameMaxLength = 40;
    AddFriendDialogModel(RoomsBackend* backend, TimedNotice* notice, QObject* parent = nullptr);
    bool sending() const { return _sending; }
    // Sends the text as typed, empty included: the server judges it.
    Q_INVOKABLE void send(const QString& username);
    QCoro::Task<void> sendRequest(QString username);
signals:
    void changed();
    void closed();

private:
    QPointer<RoomsBackend> _backend;
    TimedNotice* _notice;
    bool _sending = false;
};

class StartDirectMessageModel : public QObject
{
    Q_OBJECT
    // The friends, in directory order: {id, name, profileColor, avatar}.
    Q_PROPERTY(QVariantList friends READ friends NOTIFY changed)
public:
    StartDirectMessageModel(RoomsBackend* backend, TimedNotice* notice, QObject* parent = nullptr);
    QVariantList friends() const;
    // Rows stay tappable while a request runs.
    Q_INVOKABLE void open(qint64 memberId);
    QCoro::Task<void> start(qint64 memberId);
signals:
    void changed();
    void closed();

private:
    QPointer<RoomsBackend> _backend;
    TimedNotice* _notice;
};

class GroupDialogModel : public QObject
{
    Q_OBJECT
    // Everyone but blocked members, in directory order: {id, name, profileColor, ticked}.
    Q_PROPERTY(QVariantList members READ members NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool saving READ saving NOTIFY changed)
public:
    static constexpr int nameMaxLength = 80;
    // Starts loading the directory at once.
    GroupDialogModel(RoomsBackend* backend, TimedNotice* notice, QObject* parent = nullptr);
    QVariantList members() const;
    bool loading() const { return _loading; }
    bool saving() const { return _saving; }
    // In the order the members were ticked; ids of members who left the list stay.
    const QList<qint64>& selection() const { return _selection; }
    Q_INVOKABLE void setTicked(qint64 memberId, bool ticked);
    Q_INVOKABLE void create(const QString& name);
    QCoro::Task<void> load();
    QCoro::Task<void> save(QString name);
signals:
    void changed();
    void closed();

private:
    QPointer<RoomsBackend> _backend;
    TimedNotice* _notice;
    QList<qint64> _selection;
    bool _loading = true;
    bool _saving = false;
};

} // namespace qv::rooms
