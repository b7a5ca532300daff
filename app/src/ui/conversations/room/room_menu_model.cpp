/*
 * Works out what the menu of one room shows and carries out the entry chosen in it. QML names the
 * room by type and id or asks for the open one, and room looks it up anew for shape, entries and
 * the other readers. choose either keeps a question for confirm or dismiss to settle, starts a
 * controller operation through run, or emits a signal asking for a call or a dialog. Dialogs that
 * belong to a server are requested on the shared RoomServerDialogs object instead.
 */
#include "ui/conversations/room/room_menu_model.h"

#include "core/detached_task.h"
#include "core/stale_guard.h"
#include "services/api/qv_api_exception.h"
#include "state/app_controller.h"
#include "ui/conversations/room/room_tools_context.h"
#include "ui/profile/member_profile_opener.h"

#include <QQmlEngine>

namespace qv::conversations {

RoomMenuModel::RoomMenuModel(QObject* parent) : QObject(parent)
{
    // The connection is made here and nowhere else, so the controller must already be in roomTools
    // when the model is constructed for its changes to refresh the menu.
    if (AppController* app = roomTools().controller.data())
        connect(app, &AppController::changed, this, &RoomMenuModel::changed);
}

void RoomMenuModel::setRoomType(const QString& type)
{
    // As in the setters below, writing the same value again emits nothing, so a repeated write
    // does not make QML read the whole menu again.
    if (_type != type) {
        _type = type;
        emit changed();
    }
}

void RoomMenuModel::setRoomId(qint64 id)
{
    if (_id != id) {
        _id = id;
        emit changed();
    }
}

void RoomMenuModel::setOpenRoom(bool on)
{
    if (_openRoom != on) {
        _openRoom = on;
        emit changed();
    }
}

void RoomMenuModel::setTools(bool on)
{
    if (_flags.tools != on) {
        _flags.tools = on;
        emit changed();
    }
}

void RoomMenuModel::setCompact(bool on)
{
    if (_flags.compact != on) {
        _flags.compact = on;
        emit changed();
    }
}

void RoomMenuModel::setCloseOnly(bool on)
{
    if (_flags.closeOnly != on) {
        _flags.closeOnly = on;
        emit changed();
    }
}

void RoomMenuModel::setStartCall(bool on)
{
    if (_flags.startCall != on) {
        _flags.startCall = on;
        emit changed();
    }
}

std::optional<QvRoom> RoomMenuModel::room() const
{
    // With _openRoom set, the type and id are ignored and the menu follows the controller's
    // current room; without a controller there is no room.
    if (_openRoom) {
        const AppController* app = roomTools().controller.data();
        return app ? app->currentRoom() : std::nullopt;
    }
    return roomToolsFindRoom(_type, _id);
}

RoomMenuFlags RoomMenuModel::currentFlags() const
{
    // callActive is filled into a copy at each read, so _flags keeps what QML set and the call
    // state is not remembered from an earlier read.
    RoomMenuFlags flags = _flags;
    AppController* app = roomTools().controller.data();
    flags.callActive = app && app->callManager().call().has_value();
    return flags;
}

QString RoomMenuModel::shape() const
{
    const std::optional<QvRoom> shown = room();
    // A room that cannot be found gives the same "none" as a room without a menu, so QML has one
    // case to handle for both.
    if (!shown)
        return QStringLiteral("none");
    const AppController* app = roomTools().controller.data();
    const QvUser* user = app && app->user() ? &*app->user() : nullptr;
    switch (roomMenuShape(*shown, user, currentFlags())) {
    case RoomMenuShape::closeButton:
        return QStringLiteral("close");
    case RoomMenuShape::none:
        return QStringLiteral("none");
    // Leaves the switch for the return below. Without a default label, a compiler can warn when a
    // new shape is not handled.
    case RoomMenuShape::menu:
        break;
    }
    return QStringLiteral("menu");
}

QString RoomMenuModel::roomName() const
{
    const std::optional<QvRoom> shown = room();
    return shown ? shown->name() : QString();
}

QString RoomMenuModel::currentType() const
{
    const std::optional<QvRoom> shown = room();
    return shown ? shown->type() : QString();
}

qint64 RoomMenuModel::currentId() const
{
    const std::optional<QvRoom> shown = room();
    return shown ? shown->id() : 0;
}

QVariantList RoomMenuModel::entries() const
{
    QVariantList list;
    const std::optional<QvRoom> shown = room();
    if (!shown)
        return list;
    const AppController* app = roomTools().controller.data();
    const QvUser* user = app && app->user() ? &*app->user() : nullptr;
    // The same room, user and flags feed roomMenuShape in shape, so the form of the menu and its
    // entries rest on the same state.
    for (const RoomMenuEntry& entry : roomMenuEntries(*shown, user, currentFlags()))
        list.append(QVariantMap{{QStringLiteral("value"), entry.value},
                                {QStringLiteral("label"), entry.label},
                                {QStringLiteral("enabled"), entry.enabled},
                                {QStringLiteral("danger"), entry.danger}});
    return list;
}

QVariantMap RoomMenuModel::confirmation() const
{
    // An empty map means that no question is pending.
    if (!_asked)
        return {};
    return {{QStringLiteral("title"), _asked->title},
            {QStringLiteral("text"), _asked->text},
            {QStringLiteral("button"), _asked->button},
            {QStringLiteral("name"), _asked->name}};
}

void RoomMenuModel::choose(const QString& value)
{
    const std::optional<QvRoom> shown = room();
    AppController* app = roomTools().controller.data();
    if (!shown || !app)
        return;
    // Confirmations are looked up before the other branches, so a value that needs one is not
    // carried out here; the question is stored and confirm does the work.
    if (std::optional<RoomConfirmation> asked = roomConfirmation(*shown, value)) {
        _asked = std::move(asked);
        // The room is kept with its question, so confirm acts on the room that was asked about
        // even if the open room changes meanwhile.
        _askedRoom = shown;
        emit changed();
    } else if (value == u"audio" || value == u"video") {
        emit callRequested(value);
    } else if (value == u"mute") {
        run(app->toggleRoomNotifications());
    } else if (value == u"refresh") {
        run(app->refreshMessages());
    } else if (value == u"manage") {
        // A public room with server id 7 gives 7 and opens the channel editor; a private room, or
        // a public one without a server, gives 0 and opens the room settings.
        const qint64 server = shown->type() == u"public" ? shown->serverId().value_or(0) : 0;
        if (server > 0) {
            // An absent category or icon travels as an invalid QVariant, which keeps "none"
            // distinct from an id of 0 or an empty text.
            const QVariantMap channel{
                {QStringLiteral("id"), shown->id()},
                {QStringLiteral("name"), shown->name()},
                {QStringLiteral("category_id"), shown->categoryId() ? QVariant(*shown->categoryId()) : QVariant()},
                {QStringLiteral("icon"), shown->icon() ? QVariant(*shown->icon()) : QVariant()},
                {QStringLiteral("channel_kind"), shown->channelKind()},
                {QStringLiteral("is_nsfw"), shown->isNsfw()},
                {QStringLiteral("access_mode"), shown->isWhitelist() ? QStringLiteral("whitelist") : QStringLiteral("public")}};
            emit RoomServerDialogs::instance().channelEditorRequested(server, channel);
        } else {
            emit dialogRequested(QStringLiteral("settings"));
        }
    } else if (value == u"directory") {
        // Unlike "manage", this also needs server workspaces to be enabled: with them off, a
        // channel of server 7 gives 0 and the room directory opens.
        const qint64 server = app->serverWorkspacesEnabled() && shown->type() == u"public" ? shown->serverId().value_or(0) : 0;
        if (server > 0)
            emit RoomServerDialogs::instance().membersRequested(server);
        else
            emit dialogRequested(QStringLiteral("directory"));
    } else if (value == u"pins" || value == u"saved" || value == u"media_library") {
        // These values double as dialog names and are passed on unchanged. A value that matches no
        // branch is ignored.
        emit dialogRequested(value);
    }
}

void RoomMenuModel::confirm()
{
    if (!_asked || !_askedRoom)
        return;
    // The question is copied and cleared before the removal starts, so a second confirm during the
    // request finds nothing pending and does not remove the room twice.
    const RoomConfirmation asked = *_asked;
    const QvRoom target = *_askedRoom;
    _asked.reset();
    _askedRoom.reset();
    emit changed();
    run(remove(target, asked.close, asked.leave));
}

void RoomMenuModel::dismiss()
{
    if (!_asked)
        return;
    _asked.reset();
    _askedRoom.reset();
    emit changed();
}

// The room is taken by value because confirm and its local copy are gone while the removal is
// still waiting.
QCoro::Task<void> RoomMenuModel::remove(QvRoom target, bool close, bool leave)
{
    AppController* app = roomTools().controller.data();
    if (app)
        co_await app->removeRoom(std::move(target), close, leave);
}

void RoomMenuModel::run(QCoro::Task<void> operation)
{
    // The operation is moved into the runner's frame, which keeps it alive after run returns. The
    // QPointer is tested because the model may be destroyed before a failure arrives; the notice
    // is then dropped.
    auto runner = [](QPointer<RoomMenuModel> self, QCoro::Task<void> task) -> QCoro::Task<void> {
        try {
            co_await task;
        } catch (const QvApiException& error) {
            if (self)
                emit self->notice(error.message());
        }
    };
    qv::startDetached(runner(QPointer<RoomMenuModel>(this), std::move(operation)));
}

RoomServerDialogs& RoomServerDialogs::instance()
{
    // Built on first use and shared by C++ and QML, so the signals emitted in choose reach the
    // handlers QML has connected.
    static RoomServerDialogs dialogs;
    return dialogs;
}

RoomServerDialogs* RoomServerDialogs::create(QQmlEngine*, QJSEngine*)
{
    // The object is a static, so the QML engine must not delete it; C++ ownership prevents that.
    QQmlEngine::setObjectOwnership(&instance(), QQmlEngine::CppOwnership);
    return &instance();
}

void RoomMenuModel::openMemberProfile(QObject* context, qint64 userId)
{
    if (roomTools().controller)
        qv::profile::showMemberProfile(context, roomTools().controller.data(), userId);
}

} // namespace qv::conversations
