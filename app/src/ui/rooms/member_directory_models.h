#pragma once
// The community dialogs of the room views: public room creation (ordinary or official), the member directory
// with the friend actions each relationship allows and the site administrators' account bans, and the ban
// dialog. Each lives while its dialog is open; `closed` asks the view to close it. Server failures show in the
// shared snack bar in the server's words and keep the dialog as it was.
#include "ui/rooms/rooms_backend.h"
#include "ui/rooms/timed_notice.h"

#include <QPointer>
#include <QVariantList>

namespace qv::rooms {

class PublicRoomDialogModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool official READ official CONSTANT)
    // "public" or "whitelist"; an official room is always "public".
    Q_PROPERTY(QString accessMode READ accessMode NOTIFY changed)
    // Everyone but blocked members, in directory order: {id, name, profileColor, presence, ticked}.
    Q_PROPERTY(QVariantList members READ members NOTIFY changed)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool saving READ saving NOTIFY changed)
public:
    static constexpr int nameMaxLength = 40;
    // Starts loading the directory at once.
    PublicRoomDialogModel(RoomsBackend* backend, TimedNotice* notice, bool official, QObject* parent = nullptr);
    bool official() const { return _official; }
    QString accessMode() const { return _accessMode; }
    QVariantList members() const;
    bool loading() const { return _loading; }
    bool saving() const { return _saving; }
    // In the order the members were ticked.
    const QList<qint64>& selection() const { return _selection; }
    // Any other value than "whitelist" counts as "public"; every change empties the selection.
    Q_INVOKABLE void setAccessMode(const QString& mode);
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
    bool _official = false;
    QString _accessMode = QStringLiteral("public");
    QList<qint64> _selection;
    bool _loading = true;
    bool _saving = false;
};

// The controls of one directory member: the buttons in their order (each {control, label, icon}), whether
// the more-actions menu is offered and its entries ({control, label}). Controls: "write", "add", "accept",
// "remove", "unblock", "block", "unban", "ban", "permaban". Labels are translation keys.
struct DirectoryControls
{
    QVariantList buttons;
    bool menu = false;
    QVariantList menuEntries;
};
DirectoryControls directoryControls(const qv::Json& member, bool siteAdmin);

class DirectoryDialogModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    // The directory in its order: {id, name, menuName, label, profileColor, avatar, buttons, menu, menuEntries}.
    Q_PROPERTY(QVariantList members READ members NOTIFY changed)
public:
    DirectoryDialogModel(RoomsBackend* backend, TimedNotice* notice, QObject* parent = nullptr);
    bool loading() const { return _loading; }
    QVariantList members() const;
    // One control of a member's row or menu; see DirectoryControls.
    Q_INVOKABLE void act(qint64 memberId, const QString& control);
    // The ban dialog closed (in any way): the rows are built again from the controller's list.
    Q_INVOKABLE void banDialogClosed() { emit changed(); }
    QCoro::Task<void> load();
    QCoro::Task<void> run(qint64 memberId, QString control);
signals:
    void changed();
    // "Écrire" opened the conversation: the directory closes.
    void closed();
    // The ban dialog for this member map (see MemberBanDialogModel).
    void banRequested(const QVariantMap& member, bool permanent);

private:
    std::optional<qv::Json> memberOf(qint64 memberId) const;
    QPointer<RoomsBackend> _backend;
    TimedNotice* _notice;
    bool _loading = true;
};

class MemberBanDialogModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(bool permanent READ permanent CONSTANT)
    // The username, or the key "ce membre" (the view translates it).
    Q_PROPERTY(QString memberName READ memberName CONSTANT)
    Q_PROPERTY(int hours READ hours WRITE setHours NOTIFY changed)
    Q_PROPERTY(bool saving READ saving NOTIFY changed)
    // The duration choices: {hours, label} (labels are translation keys).
    Q_PROPERTY(QVariantList durations READ durations CONSTANT)
public:
    static constexpr int reasonMaxLength = 255;
    static constexpr int defaultHours = 24;
    MemberBanDialogModel(RoomsBackend* backend, TimedNotice* notice, const QVariantMap& member, bool permanent,
                         QObject* parent = nullptr);
    bool permanent() const { return _permanent; }
    QString memberName() const;
    int hours() const { return _hours; }
    void setHours(int hours);
    bool saving() const { return _saving; }
    QVariantList durations() const;
    Q_INVOKABLE void confirm(const QString& reason);
    QCoro::Task<void> save(QString reason);
signals:
    void changed();
    void closed();

private:
    QPointer<RoomsBackend> _backend;
    TimedNotice* _notice;
    qint64 _memberId = 0;
    QString _username;
    bool _permanent = false;
    int _hours = defaultHours;
    bool _saving = false;
};

} // namespace qv::rooms
