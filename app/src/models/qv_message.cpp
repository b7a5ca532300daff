/*
 * Builds message records from two kinds of map through one reader, and derives call texts from
 * them. A message points to constant fields, which point to an author record and, when needed, to
 * a block of seldom-set fields; default records stand in for an absent block. Reads given the same
 * QvMessageAuthors share author records that are equal. Call texts start as French keys with
 * {name}, which the title and detail methods fill in.
 */
#include "models/qv_message.h"

#include "l10n/translation_key.h"
#include "models/model_errors.h"
#include "models/qv_readers.h"
#include "models/qv_user.h"

#include <tuple>

using qv::Json;
using namespace qv::models;

QvMessageReply QvMessageReply::fromJson(const Json& map)
{
    return {text(map, "author", QStringLiteral(QV_TR_KEY("Message supprimé"))), text(map, "body", QString()),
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
    p.question = text(map, "question", QStringLiteral(QV_TR_KEY("Sondage")));
    const Json& options = field(map, "options");
    // Null counts as no options, but any other non-list throws, and the error passes through the
    // message reader too. Entries that are not objects are skipped.
    if (!options.is_null() && !options.is_array())
        throw QvTypeError(QStringLiteral("options"), "List");
    if (options.is_array())
        for (const auto& e : options)
            if (e.is_object())
                p.options.push_back(QvPollOption::fromJson(e));
    return p;
}

std::shared_ptr<const QvMessageAuthor> QvMessageAuthors::share(QvMessageAuthor author)
{
    // One id can hold several records, since an author's name, avatar or presence can differ
    // between messages. The whole record is compared, so a changed author gets a new record and
    // earlier messages keep theirs.
    std::vector<std::shared_ptr<const QvMessageAuthor>>& known = _byId[author.authorId];
    for (const auto& record : known)
        if (*record == author)
            return record;
    known.push_back(std::make_shared<const QvMessageAuthor>(std::move(author)));
    return known.back();
}

bool QvMessage::Fields::operator==(const Fields& other) const
{
    // The tuple holds references, so nothing is copied, and comparing stops at the first
    // difference, starting with the id.
    const auto ownFields = [](const Fields& f) {
        return std::tie(f.id, f.body, f.createdAt, f.images, f.attachments, f.reactions, f.mentions, f.messageKind,
                        f.own, f.pinned, f.savedByMe);
    };
    if (ownFields(*this) != ownFields(other))
        return false;
    // An absent block equals one whose fields are all at their defaults; equal pointers skip the
    // comparison.
    if (rare != other.rare) {
        static const RareFields none;
        if ((rare ? *rare : none) != (other.rare ? *other.rare : none))
            return false;
    }
    // Equal pointers cover a shared record and two absent ones. Unlike the rare block, an absent
    // author does not equal a default one.
    if (author == other.author)
        return true;
    return author && other.author && *author == *other.author;
}

namespace {

// The kinds nearly every message has, held once rather than in every record.
QString sharedKind(QString kind)
{
    // QString copies share their text, so messages of these kinds do not each keep their own copy.
    static const QString user = QStringLiteral("user");
    static const QString call = QStringLiteral("call");
    if (kind == user)
        return user;
    if (kind == call)
        return call;
    return kind;
}

} // namespace

// Serves both map types, so they follow the same rules. Three local structs are filled first, then
// moved behind pointers to const; the rare block and the author must be attached before the main
// fields are moved.
template <class Map>
QvMessage QvMessage::read(const Map& map, QvMessageAuthors* authors)
{
    // The fields are read in the order they always were: a map with several bad fields names the same one.
    Fields m;
    QvMessageAuthor a;
    RareFields r;
    m.id = qvInt(field(map, "id"));
    a.author = text(map, "author", QvUser::defaultUsername());
    a.authorId = qvInt(field(map, "author_id"));
    m.body = text(map, "body", QString());
    m.createdAt = text(map, "created_at", QString());
    r.updatedAt = optText(map, "updated_at");
    m.own = qvBool(field(map, "own"));
    a.avatarPath = optText(map, "avatar_path");
    a.profileColor = text(map, "profile_color", QStringLiteral("#7c8cff"));
    a.messageFontFamily = text(map, "message_font_family", QStringLiteral("system"));
    a.presenceStatus = text(map, "presence_status", QStringLiteral("offline"));
    a.gameActivity = optText(map, "game_activity");
    a.discordId = optText(map, "discord_id");
    a.discordUsername = optText(map, "discord_username");
    a.stoatHandle = optText(map, "stoat_handle");
    a.role = optText(map, "role");
    const Json& team = field(map, "team_id");
    // Null leaves teamId unset; any other value goes through qvTextForm instead of the text
    // readers used for the neighbouring fields.
    if (!team.is_null())
        a.teamId = qvTextForm(team);
    a.teamIconPath = optText(map, "team_icon_path");
    a.isFounder = qvBool(field(map, "is_quorvane_founder"));
    r.gifPath = optText(map, "gif_path");
    m.images = mapList(field(map, "images"));
    m.attachments = mapList(field(map, "attachments"));
    m.reactions = mapList(field(map, "reactions"));
    // A poll that is not an object is ignored, yet an object with bad options still throws and
    // ends the whole read.
    if (const Json& poll = field(map, "poll"); poll.is_object())
        r.poll = QvPoll::fromJson(poll);
    m.pinned = qvBool(field(map, "pinned"));
    if (const Json& reply = field(map, "reply_to"); reply.is_object())
        r.replyTo = QvMessageReply::fromJson(reply);
    m.savedByMe = qvBool(field(map, "saved_by_me"));
    m.messageKind = sharedKind(text(map, "message_kind", QStringLiteral("user")));
    r.callEvent = optText(map, "call_event");
    m.mentions = mapList(field(map, "mentions"));
    if (const Json& tag = field(map, "server_tag"); tag.is_object())
        a.serverTag = tag;
    // The block is allocated only when one of these is set. A field added to it must also be
    // tested here, or a message with only that field would lose it.
    if (r.updatedAt || r.gifPath || r.poll || r.replyTo || r.callEvent)
        m.rare = std::make_shared<const RareFields>(std::move(r));
    // Must follow the last write to the author, the server tag, because the record is moved from
    // and compared whole when shared. Without a sharing table the message gets a record of its
    // own.
    m.author = authors ? authors->share(std::move(a)) : std::make_shared<const QvMessageAuthor>(std::move(a));
    QvMessage message;
    message._fields = std::make_shared<const Fields>(std::move(m));
    return message;
}

QvMessage QvMessage::fromJson(const Json& map, QvMessageAuthors* authors)
{
    return read(map, authors);
}

QvMessage QvMessage::fromDocument(const DocMap& map, QvMessageAuthors* authors)
{
    return read(map, authors);
}

const QvMessage::Fields& QvMessage::empty()
{
    static const Fields none;
    return none;
}

const QvMessage::RareFields& QvMessage::rareFields() const
{
    // A static default lets callers hold a reference even when the message has no rare block.
    static const RareFields none;
    const Fields& m = fields();
    return m.rare ? *m.rare : none;
}

const QvMessageAuthor& QvMessage::authorFields() const
{
    static const QvMessageAuthor none;
    const Fields& m = fields();
    return m.author ? *m.author : none;
}

bool QvMessage::isCall() const
{
    const std::optional<QString>& event = callEvent();
    // The event alone is enough: a message of kind "user" with the event "missed" is a call. An
    // unset event equals none of these texts.
    return messageKind() == u"call" || event == u"started" || event == u"missed" || event == u"ended";
}

bool QvMessage::isEmptyLegacyCall() const
{
    const Fields& m = fields();
    const RareFields& r = rareFields();
    // An empty GIF path counts like an unset one. Reactions, mentions and a reply do not stop a
    // message from being empty here.
    return m.body.isEmpty() && !r.poll && (!r.gifPath || r.gifPath->isEmpty()) && m.images.empty() && m.attachments.empty();
}

QString QvMessage::callTitleKey() const
{
    const std::optional<QString>& event = callEvent();
    if (event == u"started")
        return QStringLiteral(QV_TR_KEY("Appel en cours"));
    if (event == u"missed")
        return QStringLiteral(QV_TR_KEY("Appel manqué de {name}"));
    // Reached for "ended", for an unknown event and for none, so a call without an event reads as
    // finished.
    return QStringLiteral(QV_TR_KEY("Appel terminé"));
}

QString QvMessage::callDetailKey() const
{
    const std::optional<QString>& event = callEvent();
    if (event == u"started")
        return QStringLiteral(QV_TR_KEY("{name} a démarré un appel."));
    // This key has no {name}, so filling in the name leaves it unchanged.
    if (event == u"missed")
        return QStringLiteral(QV_TR_KEY("Aucun membre n’a répondu à temps."));
    return QStringLiteral(QV_TR_KEY("Appel initié par {name}."));
}

QString QvMessage::callTitle() const
{
    // The replacement works on the temporary string the key method returns. The result is French;
    // a translated line has to start from the key.
    return callTitleKey().replace(QStringLiteral("{name}"), author());
}

QString QvMessage::callDetail() const
{
    return callDetailKey().replace(QStringLiteral("{name}"), author());
}
