/*
 * Presents the messages of the open room to QML as list rows keyed by message id. setMessages
 * compares the incoming list with the rows shown, then leaves them alone, replaces them in one
 * reset when the scope is another, or has them updated row by row. Texts, addresses and maps are
 * not stored: value() works them out from the message and the current _context whenever a view
 * reads a role. changedRoles() goes through the same value(), so what is announced matches what is
 * read. Because both depend on _context, the order in which context and rows are replaced matters.
 */
#include "ui/conversations/conversation_message_model.h"

#include "l10n/app_language.h"
#include "l10n/stand_in_names.h"
#include "l10n/translation_key.h"
#include "models/message_grouping.h"
#include "models/qv_readers.h"
#include "ui/calls/group_call_views.h"
#include "ui/conversations/conversation_text.h"
#include "ui/conversations/message_markup.h"
#include "ui/conversations/media/message_media_rules.h"
#include "ui/profile/profile_blocks.h"

#include <QSet>

#include <algorithm>

namespace qv::conversations {

namespace {

// The roles, in the order of their names below.
enum ConversationRole : int {
    // Each value is a column, the position of its name in conversationRoleNames(), and the role
    // number is Qt::UserRole + 1 + column: CardKeyRole is column 1, so Qt::UserRole + 2. A new
    // role goes at the same position in both lists. ConversationRoleCount stays last, as it bounds
    // the loops and checks below.
    MessageIdRole, CardKeyRole, GroupedRole, CallCardRole, CallTitleRole, CallDetailRole, AuthorRole, AuthorIdRole,
    BodyRole, HasTextRole, TimeRole, EditedRole, OwnRole, AvatarSourceRole, ProfileColorRole, PresenceStatusRole,
    FontFamilyRole, PinnedRole, SavedByMeRole, GifSourceRole, ImagesRole, SpoilerImagesRole, AttachmentsRole,
    ReactionsRole, PollRole, HasReplyRole, ReplyAuthorRole, ReplyPreviewRole, MentionsRole, GameActivityRole,
    CanDeleteRole, LinkPreviewRole, BadgesRole, CallMessageRole, MediaRole, ServerTagRole, ConversationRoleCount
};

const QList<QByteArray>& conversationRoleNames()
{
    static const QList<QByteArray> names{
        "messageId",   "cardKey",     "grouped",     "callCard",    "callTitle",   "callDetail",
        "author",      "authorId",    "body",        "hasText",     "time",        "edited",
        "own",         "avatarSource", "profileColor", "presenceStatus", "fontFamily", "pinned",
        "savedByMe",   "gifSource",   "images",      "spoilerImages", "attachments", "reactions",
        "poll",        "hasReply",    "replyAuthor", "replyPreview", "mentions",   "gameActivity",
        "canDelete",   "linkPreview", "badges",
        "callMessage",
        // The message media views.
        "media",
        // Server tag: the author's tag map for the badge after the name.
        "serverTag"};
    return names;
}

// The roles whose value also depends on the room kind or the member's role.
const QList<int> kConversationContextRoles{Qt::UserRole + 1 + CallCardRole,    Qt::UserRole + 1 + CallTitleRole,
                                           Qt::UserRole + 1 + CallDetailRole,  Qt::UserRole + 1 + CallMessageRole,
                                           Qt::UserRole + 1 + CanDeleteRole};

QVariantList listValue(const std::vector<Json>& items)
{
    QVariantList list;
    list.reserve(static_cast<qsizetype>(items.size()));
    for (const Json& item : items)
        list.append(jsonToVariant(item));
    return list;
}

using qv::models::textOf;

// The options' totals are added up for the label: options with 3 and 2 votes give
// pollTotalLabel(5).
QVariantMap pollValue(const QvPoll& poll)
{
    QVariantList options;
    qint64 total = 0;
    for (const QvPollOption& option : poll.options) {
        total += option.total;
        options.append(QVariantMap{{QStringLiteral("id"), option.id},
                                   {QStringLiteral("label"), option.label},
                                   {QStringLiteral("total"), option.total},
                                   {QStringLiteral("votedByMe"), option.votedByMe}});
    }
    // A poll without its question shows the model's stand-in ("Sondage") in the member's language.
    static const QString standIn = QStringLiteral(QV_TR_KEY("Sondage"));
    return {{QStringLiteral("id"), poll.id},
            {QStringLiteral("question"), poll.question == standIn ? AppLanguage::current().text(standIn) : poll.question},
            {QStringLiteral("options"), options},
            {QStringLiteral("totalLabel"), pollTotalLabel(total)}};
}

// The reaction chips: "emoji total" with the member's own mark.
QVariantList reactionValues(const std::vector<Json>& reactions)
{
    QVariantList chips;
    for (const Json& reaction : reactions) {
        // Entries that are no JSON object are skipped, so the lookups below run on objects only.
        if (!reaction.is_object())
            continue;
        const QString emoji = textOf(reaction, "emoji");
        const auto total = reaction.find("total");
        const auto mine = reaction.find("reacted_by_me");
        // A missing total reads 0. The count is handed over as text, not as a number.
        const QString count = QString::number(total == reaction.end() ? 0 : qvInt(*total));
        chips.append(QVariantMap{
            {QStringLiteral("emoji"), emoji},
            {QStringLiteral("total"), count},
            {QStringLiteral("reactedByMe"), mine != reaction.end() && qvBool(*mine)}});
    }
    return chips;
}

QVariantList attachmentValues(const std::vector<Json>& attachments, const ConversationMessageModel::MediaSource& media)
{
    QVariantList values;
    for (const Json& attachment : attachments) {
        const QString name = textOf(attachment, "name");
        const QString type = textOf(attachment, "mime_type");
        const QString url = textOf(attachment, "url");
        // Only an object is searched; otherwise end() leads to the size 0 below.
        const auto size = attachment.is_object() ? attachment.find("size") : attachment.end();
        values.append(QVariantMap{
            {QStringLiteral("name"), name.isEmpty() ? QStringLiteral("Document") : name},
            {QStringLiteral("size"), size == attachment.end() ? 0 : qvInt(*size)},
            {QStringLiteral("voiceNote"), isAudioAttachment(name.isEmpty() ? QStringLiteral("Document") : name, type)},
            {QStringLiteral("source"), url.isEmpty() || !media ? QUrl() : media(url)},
            // The voice-note card asks for the transcription and the playback copy with the raw path.
            {QStringLiteral("url"), url},
            {QStringLiteral("transcription"), textOf(attachment, "transcription")}});
    }
    return values;
}

QVariantList imageValues(const std::vector<Json>& images, const ConversationMessageModel::MediaSource& media)
{
    QVariantList values;
    for (const Json& image : images) {
        const QString url = textOf(image, "url");
        const QUrl source = url.isEmpty() || !media ? QUrl() : media(url);
        // An image without a usable address is left out, so positions in this list need not match
        // those in message.images().
        if (!source.isEmpty())
            values.append(source);
    }
    return values;
}

// Authors' font keys repeat from one message to the next: the last answer is kept.
QString conversationRowFont(const QString& key)
{
    // A single entry shared by all models: a run of messages with one key asks
    // authorMessageFontValue once, and another key replaces the entry. A key without a font is
    // remembered as an empty text.
    static std::optional<std::pair<QString, QString>> last;
    if (!last || last->first != key)
        last.emplace(key, authorMessageFontValue(key).value_or(QString()));
    return last->second;
}

// One marked image is enough: the role is a single yes or no for the whole message.
bool anySpoiler(const std::vector<Json>& images)
{
    for (const Json& image : images)
        if (image.is_object() && image.contains("is_spoiler") && qvBool(image["is_spoiler"]))
            return true;
    return false;
}

// The author's fields the compact badge row reads, as the profile's badge rule takes them.
Json badgeFields(const QvMessage& message)
{
    // An absent value becomes a JSON null rather than a missing key, so the object has the same
    // keys for every message.
    const auto text = [](const std::optional<QString>& value) { return value ? Json(value->toStdString()) : Json(nullptr); };
    return Json{{"team_id", text(message.teamId())},   {"is_quorvane_founder", message.isFounder()},
                {"role", text(message.role())},        {"discord_id", text(message.discordId())},
                {"discord_username", text(message.discordUsername())}, {"stoat_handle", text(message.stoatHandle())}};
}

} // namespace

ConversationMessageModel::ConversationMessageModel(QObject* parent) : KeyedRowsModel(parent)
{
    // The roles with translated texts: the call cards, the stand-ins of a missing author or poll question,
    // the reply preview of a message without text.
    connect(&AppLanguage::current(), &AppLanguage::changed, this, [this] {
        // With no rows the last index below would be row -1.
        if (_rows.empty())
            return;
        QList<int> roles;
        for (const int column : {CallTitleRole, CallDetailRole, CallMessageRole, AuthorRole, PollRole, ReplyAuthorRole,
                                 ReplyPreviewRole})
            roles.append(Qt::UserRole + 1 + column);
        // Announcing the roles is enough: the texts are made on each read, so the views get them
        // in the new language.
        emit dataChanged(index(0), index(static_cast<int>(_rows.size()) - 1), roles);
    });
}

int ConversationMessageModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : static_cast<int>(_rows.size());
}

QHash<int, QByteArray> ConversationMessageModel::roleNames() const
{
    QHash<int, QByteArray> names;
    const QList<QByteArray>& roles = conversationRoleNames();
    // Numbering starts above Qt::UserRole, clear of Qt's own roles such as Qt::DisplayRole.
    for (int i = 0; i < roles.size(); ++i)
        names.insert(Qt::UserRole + 1 + i, roles[i]);
    return names;
}

// Gives the number under which data() answers a role name, or -1 for an unknown name.
int ConversationMessageModel::role(const QByteArray& name) const
{
    const int index = static_cast<int>(conversationRoleNames().indexOf(name));
    return index < 0 ? -1 : Qt::UserRole + 1 + index;
}

// Scope "a" and id 42 give "message-a-42". The scope keeps the cards of two rooms apart even when
// their ids are equal.
QString ConversationMessageModel::cardKey(const QString& scope, qint64 messageId)
{
    return QStringLiteral("message-") + scope + QLatin1Char('-') + QString::number(messageId);
}

QString ConversationMessageModel::keyAt(int row) const
{
    // at() throws on a row out of range, unlike the unchecked access in data(), which has tested
    // its index before.
    return cardKey(_context.scope, _rows.at(static_cast<std::size_t>(row)).key);
}

QVariant ConversationMessageModel::data(const QModelIndex& index, int role) const
{
    // Refuses indexes of another model, rows out of range and child indexes, which makes the
    // unchecked access to _rows below valid.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row& row = _rows[static_cast<std::size_t>(index.row())];
    if (role == Qt::DisplayRole)
        return cardKey(_context.scope, row.key);
    // The reverse of the numbering in roleNames(): Qt::UserRole + 1 is column 0. Qt's other
    // built-in roles come out negative and get an empty answer.
    const int column = role - Qt::UserRole - 1;
    if (column < 0 || column >= ConversationRoleCount)
        return {};
    return value(row, column);
}

// Works out one column for any row, shown or not: changedRoles() also passes rows that are not in
// the model yet. The result depends on _context as well as on the row.
QVariant ConversationMessageModel::value(const Row& row, int column) const
{
    const QvMessage& message = row.message;
    // An empty message of the older kind counts as a call only in a private room. The call roles
    // therefore change with the room kind even when the message does not, which is why
    // kConversationContextRoles lists them.
    const auto callCard = [&] { return message.isCall() || (_context.privateRoom && message.isEmptyLegacyCall()); };
    // A missing or empty path, or a context without a media function, gives an empty QUrl.
    const auto media = [&](const std::optional<QString>& path) {
        return path && !path->isEmpty() && _context.media ? _context.media(*path) : QUrl();
    };
    // There is no default case, so a compiler with switch warnings on can point out a role added
    // without its case.
    switch (static_cast<ConversationRole>(column)) {
    case MessageIdRole: return message.id();
    case CardKeyRole: return cardKey(_context.scope, row.key);
    case GroupedRole: return row.grouped;
    case CallCardRole: return callCard();
    case CallTitleRole: return callCard() ? qv::calls::callEventTitle(message) : QString();
    case CallDetailRole: return callCard() ? qv::calls::callEventDetail(message) : QString();
    case AuthorRole: return qv::l10n::shownAuthor(message);
    case AuthorIdRole: return message.authorId();
    case BodyRole: return message.body();
    case HasTextRole: return !message.body().trimmed().isEmpty();
    case TimeRole: return messageTime(message.createdAt());
    case EditedRole:
        // The two times are compared as text: a message whose update time merely repeats its
        // creation time does not count as edited.
        return message.updatedAt() && !message.updatedAt()->isEmpty() && *message.updatedAt() != message.createdAt();
    case OwnRole: return message.own();
    case AvatarSourceRole: return media(message.avatarPath());
    case ProfileColorRole: return message.profileColor();
    case PresenceStatusRole: return message.presenceStatus();
    case FontFamilyRole: return conversationRowFont(message.messageFontFamily());
    case PinnedRole: return message.pinned();
    case SavedByMeRole: return message.savedByMe();
    case GifSourceRole: return media(message.gifPath());
    case ImagesRole: return imageValues(message.images(), _context.media);
    case SpoilerImagesRole: return anySpoiler(message.images());
    case AttachmentsRole: return attachmentValues(message.attachments(), _context.media);
    case ReactionsRole: return reactionValues(message.reactions());
    // Without a poll the answer is an invalid QVariant, not an empty map, so QML can tell the two
    // apart.
    case PollRole: return message.poll() ? QVariant(pollValue(*message.poll())) : QVariant();
    case HasReplyRole: return message.replyTo().has_value();
    case ReplyAuthorRole: {
        // A reply to a deleted message names no author: the model's stand-in, in the member's language.
        static const QString deleted = QStringLiteral(QV_TR_KEY("Message supprimé"));
        if (!message.replyTo())
            return QString();
        return message.replyTo()->author == deleted ? AppLanguage::current().text(deleted) : message.replyTo()->author;
    }
    case ReplyPreviewRole:
        if (!message.replyTo())
            return QString();
        return messagePreview(message.replyTo()->body,
                              AppLanguage::current().text(message.replyTo()->kind == u"call"
                                                              ? QStringLiteral(QV_TR_KEY("Événement d’appel"))
                                                              : QStringLiteral(QV_TR_KEY("Message sans texte"))));
    case MentionsRole: return listValue(message.mentions());
    case GameActivityRole: return message.gameActivity().value_or(QString());
    case CanDeleteRole: return message.own() || _context.memberIsAdmin;
    case LinkPreviewRole: {
        const auto link = firstHttpUrl(message.body());
        return link ? link->toString(QUrl::FullyEncoded) : QString();
    }
    case BadgesRole: return profile::profileBadges(badgeFields(message), media(message.teamIconPath()));
    // The call event card reads the message's call fields.
    case CallMessageRole:
        // Other messages get an invalid QVariant, so the map below exists only where a call card
        // is shown.
        if (!callCard())
            return QVariant();
        return QVariantMap{{QStringLiteral("id"), message.id()},
                           {QStringLiteral("author"), message.author()},
                           {QStringLiteral("call_event"), message.callEvent().value_or(QString())},
                           {QStringLiteral("created_at"), message.createdAt()}};
    case MediaRole: return media::messageMediaValue(message);
    // Server tag: the author's tag map for the badge after the name.
    case ServerTagRole: return message.serverTag() ? qv::jsonToVariant(*message.serverTag()) : QVariant();
    case ConversationRoleCount: break;
    }
    return {};
}

// Lists the roles to announce when a row's content is replaced. Both rows are read under the
// current _context, so a new room kind or member role does not show up here; setMessages announces
// those itself.
QList<int> ConversationMessageModel::changedRoles(const Row& before, const Row& after) const
{
    QList<int> changed;
    // With equal messages only the grouping can differ, typically because the message above came
    // or went. This also spares building every value twice.
    if (before.message == after.message) {
        if (before.grouped != after.grouped)
            changed.append(Qt::UserRole + 1 + GroupedRole);
        return changed;
    }
    for (int column = 0; column < ConversationRoleCount; ++column) {
        const QVariant was = value(before, column);
        const QVariant now = value(after, column);
        // The types are compared too, because QVariant can call values of different numeric types
        // equal, such as the integer 1 and the double 1.0.
        if (was.typeId() != now.typeId() || was != now)
            changed.append(Qt::UserRole + 1 + column);
    }
    return changed;
}

// The wanted list is empty but _context stays, so a later setMessages for the same scope updates
// the rows instead of resetting the model.
void ConversationMessageModel::clear()
{
    applyKeyedRows(_rows, {}, [this](const Row& shown, const Row& wanted) { return changedRoles(shown, wanted); });
}

void ConversationMessageModel::setMessages(const std::vector<QvMessage>& messages, const Context& context)
{
    // Both comparisons need the old _context, so they come before any assignment to it.
    const bool sameScope = context.scope == _context.scope;
    const bool contextChanged = context.privateRoom != _context.privateRoom || context.memberIsAdmin != _context.memberIsAdmin;
    // Most refreshes bring the list shown: nothing to copy or to read again.
    const bool unchanged = sameScope && !contextChanged && messages.size() == _rows.size()
        && std::equal(messages.begin(), messages.end(), _rows.begin(),
                      [](const QvMessage& message, const Row& row) { return message == row.message; });
    if (unchanged) {
        // Stored even though no row changes: the media function is not part of the comparison, and
        // later reads should use the one just handed in.
        _context = context;
        return;
    }

    std::vector<Row> rows;
    rows.reserve(messages.size());
    const QvMessage* previous = nullptr;
    MessageGroupingTime previousTime;
    MessageGroupingTime::readZone();
    for (const QvMessage& message : messages) {
        // Each time is read once, for this message and as the next one's predecessor.
        MessageGroupingTime time(message.createdAt());
        // Grouping looks at the message just above; the first one has none and passes null. If
        // message 2 of 1, 2, 3 is deleted, 3 is compared with 1, so its grouping may change while
        // the message itself stays equal.
        rows.push_back(Row{message.id(), message, messagesShareIdentity(previous, message, context.privateRoom, previousTime, time)});
        previous = &message;
        previousTime = std::move(time);
    }
    // Rows are keyed by message id within one scope: another room's rows replace the old ones in one reset, so
    // the list lays the new room out afresh from its start (the old room's cards and position all go).
    if (!sameScope) {
        // A repeated id keeps its first row, as the diff does.
        QSet<qint64> seen;
        seen.reserve(static_cast<qsizetype>(rows.size()));
        // The first row of an id wins: ids 5, 6, 5 leave 5 and 6. Two rows with one key would
        // share a card key.
        std::erase_if(rows, [&seen](const Row& row) {
            if (seen.contains(row.key))
                return true;
            seen.insert(row.key);
            return false;
        });
        // Taken before the move below, which replaces the old rows. Going from a room with 20 rows
        // to another with 20 emits no countChanged.
        const bool countChanges = rows.size() != _rows.size();
        beginResetModel();
        // Context and rows change together inside the reset. Outside it a view could read the old
        // messages with the new room's scope, and so with wrong card keys.
        _context = context;
        _rows = std::move(rows);
        endResetModel();
        if (countChanges)
            emit countChanged();
        return;
    }
    // Set before the rows are updated, so that the views read new and changed rows under the new
    // context. Kept rows whose message is equal go unreported by changedRoles() in that case,
    // hence the separate announcement of the context roles afterwards.
    _context = context;
    applyKeyedRows(_rows, std::move(rows), [this](const Row& shown, const Row& wanted) { return changedRoles(shown, wanted); });
    // Rows kept from before read the new room kind or member role too.
    if (sameScope && contextChanged && !_rows.empty())
        emit dataChanged(index(0), index(count() - 1), kConversationContextRoles);
}

} // namespace qv::conversations
