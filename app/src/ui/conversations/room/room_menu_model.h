#pragma once
// The options menu of one room or private conversation (QML `RoomMenuState`): the entries the member may use,
// the confirmation of closing, leaving or deleting, and what each entry does. Dialogs are asked for by name.
#include "ui/conversations/room/room_tools_rules.h"

#include <QObject>
#include <QVariantList>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;
#include <qcoro/qcorotask.h>

namespace qv::conversations {

class RoomMenuModel : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(RoomMenuState)
    Q_PROPERTY(QString roomType READ roomType WRITE setRoomType NOTIFY changed)
    Q_PROPERTY(qint64 roomId READ roomId WRITE setRoomId NOTIFY changed)
    // The menu follows the room the controller has open (the conversation header) instead of type and id.
    Q_PROPERTY(bool openRoom READ openRoom WRITE setOpenRoom NOTIFY changed)
    Q_PROPERTY(bool tools READ tools WRITE setTools NOTIFY changed)
    Q_PROPERTY(bool compact READ compact WRITE setCompact NOTIFY changed)
    Q_PROPERTY(bool closeOnly READ closeOnly WRITE setCloseOnly NOTIFY changed)
    Q_PROPERTY(bool startCall READ startCall WRITE setStartCall NOTIFY changed)
    // "close" (a close button), "none" or "menu".
    Q_PROPERTY(QString shape READ shape NOTIFY changed)
    Q_PROPERTY(QString roomName READ roomName NOTIFY changed)
    // The room the menu stands for now (the open one in the header).
    Q_PROPERTY(QString currentType READ currentType NOTIFY changed)
    Q_PROPERTY(qint64 currentId READ currentId NOTIFY changed)
    // [{value, label (a translation key), enabled, danger}]
    Q_PROPERTY(QVariantList entries READ entries NOTIFY changed)
    // {title, text, button} while a confirmation is asked, else empty.
    Q_PROPERTY(QVariantMap confirmation READ confirmation NOTIFY changed)

public:
    explicit RoomMenuModel(QObject* parent = nullptr);

    const QString& roomType() const { return _type; }
    void setRoomType(const QString& type);
    qint64 roomId() const { return _id; }
    void setRoomId(qint64 id);
    bool openRoom() const { return _openRoom; }
    void setOpenRoom(bool on);
    bool tools() const { return _flags.tools; }
    void setTools(bool on);
    bool compact() const { return _flags.compact; }
    void setCompact(bool on);
    bool closeOnly() const { return _flags.closeOnly; }
    void setCloseOnly(bool on);
    bool startCall() const { return _flags.startCall; }
    void setStartCall(bool on);
    QString shape() const;
    QString roomName() const;
    QString currentType() const;
    qint64 currentId() const;
    QVariantList entries() const;
    QVariantMap confirmation() const;

    // The entry chosen: runs it, asks for its dialog, or asks for its confirmation.
    Q_INVOKABLE void choose(const QString& value);
    // The filled button of the confirmation: the only yes.
    Q_INVOKABLE void confirm();
    // "Annuler" or the dialog dismissed.
    Q_INVOKABLE void dismiss();
    // A member's profile asked for by a dialog of the menu (the member directory), in `context`'s navigator.
    Q_INVOKABLE void openMemberProfile(QObject* context, qint64 userId);

    // The removal of a confirmed close, leave or delete; its refusal becomes a notice while the menu exists.
    QCoro::Task<void> remove(QvRoom room, bool close, bool leave);

signals:
    void changed();
    // "settings", "pins", "saved", "directory" or "media_library"; a server channel's editor and its
    // server's members go through `RoomServerDialogs`.
    void dialogRequested(const QString& kind);
    // "audio" or "video": the header's own start-call operation.
    void callRequested(const QString& kind);
    void notice(const QString& text);

private:
    std::optional<QvRoom> room() const;
    RoomMenuFlags currentFlags() const;
    void run(QCoro::Task<void> operation);

    QString _type;
    qint64 _id = 0;
    bool _openRoom = false;
    RoomMenuFlags _flags;
    std::optional<RoomConfirmation> _asked;
    std::optional<QvRoom> _askedRoom;
};

// Where the room menu hands a server channel's own dialogs (its editor, its server's members): the shell, which
// knows the servers module, listens, so that conversations never depend on servers.
class RoomServerDialogs : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    static RoomServerDialogs& instance();
    static RoomServerDialogs* create(QQmlEngine*, QJSEngine*);

signals:
    // `channel`: {id, name, category_id, icon, channel_kind, is_nsfw, access_mode}, a text channel.
    void channelEditorRequested(qint64 serverId, const QVariantMap& channel);
    void membersRequested(qint64 serverId);

private:
    // Not constructible outside: Qt 6.4 builds a singleton of its own for QML from a public default
    // constructor (ahead of `create`), and the shell would listen to an instance nobody emits on.
    RoomServerDialogs() = default;
};

} // namespace qv::conversations
