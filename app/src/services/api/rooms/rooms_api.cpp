#include "services/api/rooms/rooms_api.h"

#include "l10n/translation_key.h"

#include "services/api/action_fields.h"
#include "services/api/rooms/known_workspace.h"
#include "services/api/transport/api_transport.h"

#include "core/clock.h"
#include "core/worker_call.h"
#include "models/model_errors.h"
#include "models/qv_models.h"
#include "models/qv_readers.h"
#include "models/server_workspace.h"

#include <QPointer>

#include <exception>
#include <memory>
#include <type_traits>

using qv::Json;
using qv::toQString;
namespace af = qv::action_fields;

namespace {

constexpr int kRoomListAttempts = 3;
constexpr qint64 kRoomListRetryDelayMs = 550;

// A server's text channel is administered through the server actions, never through the group and
// public-channel actions.
bool isServerTextChannel(const QvRoom& room)
{
    return room.type() == QLatin1String("public") && room.serverId().value_or(0) > 0;
}

QvApiException roomsMissing()
{
    return QvApiException(QStringLiteral(QV_TR_KEY("Le serveur n’a pas renvoyé les discussions attendues.")));
}

// Below this many rooms the records build in well under a frame, on the interface thread.
constexpr std::size_t kWorkerRoomCount = 1000;

std::size_t roomCount(const Json& reply)
{
    std::size_t count = 0;
    for (const char* key : {"public", "private"}) {
        const auto list = reply.find(key);
        if (list != reply.end() && list->is_array())
            count += list->size();
    }
    return count;
}

} // namespace

namespace {

// The created room; a reply without a room object is a broken server, reported as a format error.
QvRoom createdRoom(const Json& reply, const QString& type)
{
    const Json room = reply.value("room", Json());
    if (!room.is_object())
        throw QvTypeError(QStringLiteral("room"), "Map");
    return QvRoom::fromJson(room, type);
}

} // namespace

namespace {

// What a rooms reply yields: the workspace, once it reads well, even when the lists then fail.
struct RoomsReading {
    std::optional<QvServerWorkspace> workspace;
    QvRoomLists lists;
    std::exception_ptr failure;
};

// One room list read straight from the fast reader's document, with the tree reader's rules and errors.
std::vector<QvRoom> documentRoomList(const qv::DocValue& list, const QString& type)
{
    std::vector<QvRoom> rooms;
    const std::vector<qv::DocValue> items = list.items();
    rooms.reserve(items.size());
    for (const qv::DocValue& element : items) {
        if (!element.isObject())
            throw QvApiException(QStringLiteral(QV_TR_KEY("Une discussion reçue a un identifiant invalide.")));
        try {
            rooms.push_back(QvRoom::fromDocument(qv::models::DocMap(element), type));
        } catch (const QvTypeError&) {
            throw QvApiException(QStringLiteral(QV_TR_KEY("Le format des discussions reçues est invalide.")));
        }
        if (rooms.back().id() <= 0)
            throw QvApiException(QStringLiteral(QV_TR_KEY("Une discussion reçue a un identifiant invalide.")));
    }
    return rooms;
}

// Reads a reply whose lists are either in its tree (Json) or in the fast reader's document (DocValue).
template <class List>
RoomsReading readRooms(const Json& reply, const List* publicList, const List* privateList,
                       std::vector<QvRoom> (*roomList)(const List&, const QString&))
{
    RoomsReading reading;
    try {
        const auto isArray = [](const List* list) {
            if constexpr (std::is_same_v<List, Json>)
                return list && list->is_array();
            else
                return list && list->isArray();
        };
        if (!isArray(publicList) || !isArray(privateList))
            throw roomsMissing();
        try {
            // Read before the lists and kept when they fail: a good workspace survives bad lists.
            reading.workspace = QvServerWorkspace::fromRooms(reply);
        } catch (const QvFormatError&) {
            throw QvApiException(QStringLiteral(QV_TR_KEY("La liste des serveurs reçue est invalide.")));
        }
        reading.lists.publicRooms = roomList(*publicList, QStringLiteral("public"));
        reading.lists.privateRooms = roomList(*privateList, QStringLiteral("private"));
    } catch (const qv::DocNotExact&) {
        throw;
    } catch (...) {
        reading.failure = std::current_exception();
    }
    return reading;
}

} // namespace

QCoro::Task<QvRoomLists> RoomsApi::roomListsOnce()
{
    QPointer<RoomsApi> self(this);
    const std::function<bool()> sameSession = _channel.transport().sameSession();
    // A large reply is read on the transport's parsing worker, straight from the fast reader's document.
    const auto fromDocument = std::make_shared<std::optional<RoomsReading>>();
    ActionOptions options;
    options.documentLists = {"public", "private"};
    options.readDocument = [fromDocument](const qv::DocValue& reply) {
        const qv::models::DocMap map(reply);
        // The workspace is read from the reply's tree, which keeps everything but the two lists.
        Json head = Json::object();
        for (const char* key : {"capabilities", "servers"})
            if (map.find(key))
                head[key] = field(map, key);
        *fromDocument = readRooms<qv::DocValue>(head, map.find("public"), map.find("private"), documentRoomList);
        return true;
    };
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("rooms"), Json::object(), std::move(options));
    Json tree = co_await sent;

    RoomsReading reading;
    if (*fromDocument) {
        reading = std::move(**fromDocument);
    } else {
        // The reply's one tree is moved (never copied) to where the records are read from it, once.
        const auto reply = std::make_shared<const Json>(std::move(tree));
        const auto read = [reply] {
            const auto found = [&reply](const char* key) -> const Json* {
                const auto it = reply->find(key);
                return it == reply->end() ? nullptr : &*it;
            };
            return readRooms<Json>(*reply, found("public"), found("private"), RoomsApi::roomList);
        };
        if (roomCount(*reply) >= kWorkerRoomCount) {
            // Thousands of records would hold the interface: they are built on a worker.
            auto building = qv::onWorker(read);
            reading = co_await building;
            if (!self)
                throw QvApiException(ApiTransport::interruptedMessage);
            if (!sameSession())
                throw QvApiException(ApiTransport::sessionChangedMessage);
        } else {
            reading = read();
        }
    }
    // Kept in one place, the known workspace, and handed on from there.
    if (reading.workspace)
        _workspace.set(std::move(*reading.workspace));
    if (reading.failure)
        std::rethrow_exception(reading.failure);
    co_return std::move(reading.lists);
}

QCoro::Task<QvRoomLists> RoomsApi::roomLists()
{
    QPointer<RoomsApi> self(this);
    for (int attempt = 1;; ++attempt) {
        std::optional<QvApiException> failure;
        try {
            QCoro::Task<QvRoomLists> attemptTask = roomListsOnce();
            co_return co_await attemptTask;
        } catch (const QvApiException& error) {
            const auto status = error.statusCode();
            if (status == 401 || status == 403 || attempt >= kRoomListAttempts)
                throw;
            failure = error;
        }
        if (!self)
            throw *failure;
        QCoro::Task<void> pause = self->_channel.transport().actionClock().sleep(kRoomListRetryDelayMs);
        co_await pause;
        if (!self)
            throw *failure;
    }
}

std::vector<QvRoom> RoomsApi::roomList(const Json& list, const QString& type)
{
    std::vector<QvRoom> rooms;
    if (!list.is_array())
        return rooms;
    rooms.reserve(list.size());
    const auto invalidId = [] {
        return QvApiException(QStringLiteral(QV_TR_KEY("Une discussion reçue a un identifiant invalide.")));
    };
    for (const Json& element : list) {
        if (!element.is_object())
            throw invalidId();
        std::optional<QvRoom> room;
        try {
            room = QvRoom::fromJson(element, type);
        } catch (const QvTypeError&) {
            throw QvApiException(QStringLiteral(QV_TR_KEY("Le format des discussions reçues est invalide.")));
        }
        if (room->id() <= 0)
            throw invalidId();
        rooms.push_back(std::move(*room));
    }
    return rooms;
}

QCoro::Task<Json> RoomsApi::roomDetails(QvRoom room)
{
    if (isServerTextChannel(room)) {
        const qint64 serverId = *room.serverId();
        for (const Json& server : _workspace.get().servers()) {
            if (qvNullableInt(server.value("id", Json())).value_or(0) != serverId)
                continue;
            for (const Json& channel : qv::api::maps(server.value("text_channels", Json()))) {
                if (qvNullableInt(channel.value("id", Json())).value_or(0) == room.id())
                    co_return channel;
            }
        }
        throw QvApiException(QStringLiteral(QV_TR_KEY("Ce salon du serveur est indisponible.")), 404);
    }
    Json fields = Json::object();
    QString name;
    const char* replyKey;
    if (room.isGroup()) {
        fields["conversation_id"] = room.id();
        name = QStringLiteral("group_details");
        replyKey = "group";
    } else {
        fields["channel_id"] = room.id();
        name = QStringLiteral("public_channel_details");
        replyKey = "channel";
    }
    QCoro::Task<Json> sent = _channel.action(name, std::move(fields));
    const Json reply = co_await sent;
    const Json details = reply.value(replyKey, Json());
    if (!details.is_object())
        throw QvApiException(QStringLiteral(QV_TR_KEY("Les paramètres de cette discussion sont indisponibles.")));
    co_return details;
}

QCoro::Task<QvRoom> RoomsApi::createPrivate(qint64 recipientId)
{
    Json fields = Json::object();
    fields["recipient_id"] = recipientId;
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("create_private"), std::move(fields));
    const Json reply = co_await sent;
    co_return createdRoom(reply, QStringLiteral("private"));
}

QCoro::Task<QvRoom> RoomsApi::createGroup(QString name, QList<qint64> memberIds)
{
    Json fields = Json::object();
    fields["name"] = af::trimmed(name);
    fields["member_ids"] = af::ids(memberIds);
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("create_group"), std::move(fields));
    const Json reply = co_await sent;
    co_return createdRoom(reply, QStringLiteral("private"));
}

QCoro::Task<QvRoom> RoomsApi::createPublicRoom(QString name, QString accessMode, QList<qint64> memberIds,
                                                bool official)
{
    Json fields = Json::object();
    fields["name"] = af::trimmed(name);
    fields["access_mode"] = af::text(accessMode);
    fields["member_ids"] = af::ids(memberIds);
    fields["official"] = official;
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("create_public"), std::move(fields));
    const Json reply = co_await sent;
    co_return createdRoom(reply, QStringLiteral("public"));
}

QCoro::Task<void> RoomsApi::updateRoom(QvRoom room, QString accessMode, QList<qint64> memberIds, QString name)
{
    if (isServerTextChannel(room)) {
        ServerChannelOptions options;
        options.isNsfw = room.isNsfw();
        // The server answers its whole server list; the refresh loop applies it, not this call.
        QCoro::Task<MapList> sent = _servers.updateServerChannel(*room.serverId(), QStringLiteral("text"), room.id(), name,
                                                        room.categoryId(), room.icon().value_or(QString()),
                                                        accessMode, memberIds, room.channelKind(), options);
        co_await sent;
        co_return;
    }
    Json fields = Json::object();
    QString actionName;
    if (room.isGroup()) {
        actionName = QStringLiteral("update_group");
        fields["conversation_id"] = room.id();
        fields["name"] = af::trimmed(name);
        fields["member_ids"] = af::ids(memberIds);
    } else {
        actionName = QStringLiteral("update_public_channel_access");
        fields["channel_id"] = room.id();
        fields["name"] = af::trimmed(name);
        fields["member_ids"] = af::ids(memberIds);
        fields["access_mode"] = af::text(accessMode);
    }
    QCoro::Task<Json> sent = _channel.action(actionName, std::move(fields));
    co_await sent;
}

QCoro::Task<void> RoomsApi::removeRoom(QvRoom room, bool close, bool leave)
{
    if (isServerTextChannel(room)) {
        if (close || leave)
            throw QvApiException(QStringLiteral(QV_TR_KEY("Cette action concerne les discussions privées.")), 422);
        QCoro::Task<MapList> sent = _servers.deleteServerChannel(*room.serverId(), QStringLiteral("text"), room.id());
        co_await sent;
        co_return;
    }
    QString actionName;
    if (close)
        actionName = QStringLiteral("close_private_room");
    else if (room.isGroup())
        actionName = leave ? QStringLiteral("leave_group") : QStringLiteral("delete_group");
    else
        actionName = QStringLiteral("delete_public_channel");
    Json fields = Json::object();
    fields[room.type() == QLatin1String("private") ? "conversation_id" : "channel_id"] = room.id();
    QCoro::Task<Json> sent = _channel.action(actionName, std::move(fields));
    co_await sent;
}

QCoro::Task<void> RoomsApi::setRoomNotifications(QvRoom room, bool muted)
{
    Json fields = af::roomFields(room);
    fields["muted"] = muted;
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("set_room_notifications"), std::move(fields));
    co_await sent;
}

QCoro::Task<void> RoomsApi::markRoomRead(QvRoom room, qint64 lastMessageId)
{
    if (lastMessageId <= 0)
        co_return;
    Json fields = af::roomFields(room);
    fields["last_message_id"] = lastMessageId;
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("mark_room_read"), std::move(fields));
    co_await sent;
}

QCoro::Task<void> RoomsApi::setTyping(QvRoom room, bool typing)
{
    Json fields = af::roomFields(room);
    fields["typing"] = typing;
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("set_typing"), std::move(fields));
    co_await sent;
}

QCoro::Task<RoomsApi::MapList> RoomsApi::typingMembers(QvRoom room)
{
    Json fields = Json::object();
    fields["type"] = af::text(room.type());
    fields["room_id"] = room.id();
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("typing_members"), std::move(fields));
    const Json reply = co_await sent;
    co_return qv::api::maps(reply.value("members", Json()));
}

QCoro::Task<RoomsApi::MapList> RoomsApi::mentionSuggestions(QvRoom room, QString query)
{
    Json fields = af::roomFields(room);
    fields["query"] = af::text(query);
    QCoro::Task<Json> sent = _channel.action(QStringLiteral("mention_suggestions"), std::move(fields));
    const Json reply = co_await sent;
    co_return qv::api::maps(reply.value("members", Json()));
}

QCoro::Task<QString> RoomsApi::uploadGroupIcon(qint64 conversationId, QString filePath)
{
    Json fields = Json::object();
    fields["conversation_id"] = conversationId;
    QCoro::Task<QString> sent = _channel.upload(QStringLiteral("group_icon"), filePath, QStringLiteral("image"),
                                        uploadWithFields(std::move(fields)));
    co_return co_await sent;
}
