#include "models/qv_message.h"

#include "models/model_errors.h"
#include "models/qv_readers.h"

using qv::Json;
using namespace qv::models;

QvMessageReply QvMessageReply::fromJson(const Json& map)
{
    return {text(map, "author", QStringLiteral("Message supprimé")), text(map, "body", QString()),
            text(map, "kind", QStringLiteral("user"))};
}

QvPollOption QvPollOption::fromJson(const Json& map)
{
    return {qvInt(field(map, "id")), text(map, "label", QString()), qvInt(field(map, "total")),
            qvBool(field(map, "voted_by_me"))};
}

QvPoll QvPoll::fromJson(const Json& map)
{
    QvPoll p;
    p.id = qvInt(field(map, "id"));
    p.question = text(map, "question", QStringLiteral("Sondage"));
    const Json& options = field(map, "options");
    if (!options.is_null() && !options.is_array())
        throw QvTypeError(QStringLiteral("options"), "List");
    if (options.is_array())
        for (const auto& e : options)
            if (e.is_object())
                p.options.push_back(QvPollOption::fromJson(e));
    return p;
}

template <class Map>
QvMessage QvMessage::read(const Map& map)
{
    QvMessage m;
    m._id = qvInt(field(map, "id"));
    m._author = text(map, "author", QStringLiteral("Membre"));
    m._authorId = qvInt(field(map, "author_id"));
    m._body = text(map, "body", QString());
    m._createdAt = text(map, "created_at", QString());
    m._updatedAt = optText(map, "updated_at");
    m._own = qvBool(field(map, "own"));
    m._avatarPath = optText(map, "avatar_path");
    m._profileColor = text(map, "profile_color", QStringLiteral("#7c8cff"));
    m._messageFontFamily = text(map, "message_font_family", QStringLiteral("system"));
    m._presenceStatus = text(map, "presence_status", QStringLiteral("offline"));
    m._gameActivity = optText(map, "game_activity");
    m._discordId = optText(map, "discord_id");
    m._discordUsername = optText(map, "discord_username");
    m._stoatHandle = optText(map, "stoat_handle");
    m._role = optText(map, "role");
    const Json& team = field(map, "team_id");
    if (!team.is_null())
        m._teamId = qvTextForm(team);
    m._teamIconPath = optText(map, "team_icon_path");
    m._isFounder = qvBool(field(map, "is_quorvane_founder"));
    m._gifPath = optText(map, "gif_path");
    m._images = mapList(field(map, "images"));
    m._attachments = mapList(field(map, "attachments"));
    m._reactions = mapList(field(map, "reactions"));
    if (const Json& poll = field(map, "poll"); poll.is_object())
        m._poll = QvPoll::fromJson(poll);
    m._pinned = qvBool(field(map, "pinned"));
    if (const Json& reply = field(map, "reply_to"); reply.is_object())
        m._replyTo = QvMessageReply::fromJson(reply);
    m._savedByMe = qvBool(field(map, "saved_by_me"));
    m._messageKind = text(map, "message_kind", QStringLiteral("user"));
    m._callEvent = optText(map, "call_event");
    m._mentions = mapList(field(map, "mentions"));
    if (const Json& tag = field(map, "server_tag"); tag.is_object())
        m._serverTag = tag;
    return m;
}

QvMessage QvMessage::fromJson(const Json& map)
{
    return read(map);
}

QvMessage QvMessage::fromDocument(const DocMap& map)
{
    return read(map);
}

bool QvMessage::isCall() const
{
    return _messageKind == u"call" || _callEvent == u"started" || _callEvent == u"missed" || _callEvent == u"ended";
}

bool QvMessage::isEmptyLegacyCall() const
{
    return _body.isEmpty() && !_poll && (!_gifPath || _gifPath->isEmpty()) && _images.empty() && _attachments.empty();
}

QString QvMessage::callTitle() const
{
    if (_callEvent == u"started")
        return QStringLiteral("Appel en cours");
    if (_callEvent == u"missed")
        return QStringLiteral("Appel manqué de ") + _author;
    return QStringLiteral("Appel terminé");
}

QString QvMessage::callDetail() const
{
    if (_callEvent == u"started")
        return _author + QStringLiteral(" a démarré un appel.");
    if (_callEvent == u"missed")
        return QStringLiteral("Aucun membre n’a répondu à temps.");
    return QStringLiteral("Appel initié par ") + _author + u'.';
}
