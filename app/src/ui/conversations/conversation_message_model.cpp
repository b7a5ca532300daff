#include "ui/conversations/conversation_message_model.h"

#include "models/message_grouping.h"
#include "models/qv_readers.h"
#include "ui/conversations/conversation_text.h"
#include "ui/conversations/message_markup.h"
#include "ui/conversations/media/message_media_rules.h"

namespace qv::conversations {

namespace {

QVariantList listValue(const std::vector<Json>& items)
{
    QVariantList list;
    list.reserve(static_cast<qsizetype>(items.size()));
    for (const Json& item : items)
        list.append(jsonToVariant(item));
    return list;
}

using qv::models::textOf;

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
    return {{QStringLiteral("id"), poll.id},
            {QStringLiteral("question"), poll.question},
            {QStringLiteral("options"), options},
            {QStringLiteral("totalLabel"), pollTotalLabel(total)}};
}

// The reaction chips: "emoji total" with the member's own mark.
QVariantList reactionValues(const std::vector<Json>& reactions)
{
    QVariantList chips;
    for (const Json& reaction : reactions) {
        if (!reaction.is_object())
            continue;
        const QString emoji = textOf(reaction, "emoji");
        const auto total = reaction.find("total");
        const auto mine = reaction.find("reacted_by_me");
        chips.append(QVariantMap{
            {QStringLiteral("emoji"), emoji},
            {QStringLiteral("label"),
             emoji + QLatin1Char(' ') + QString::number(total == reaction.end() ? 0 : qvInt(*total))},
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
        if (!source.isEmpty())
            values.append(source);
    }
    return values;
}

// Authors' font keys repeat from one message to the next: the last answer is kept.
QString conversationRowFont(const QString& key)
{
    static std::optional<std::pair<QString, QString>> last;
    if (!last || last->first != key)
        last.emplace(key, authorMessageFontValue(key).value_or(QString()));
    return last->second;
}

bool anySpoiler(const std::vector<Json>& images)
{
    for (const Json& image : images)
        if (image.is_object() && image.contains("is_spoiler") && qvBool(image["is_spoiler"]))
            return true;
    return false;
}

} // namespace

ConversationMessageModel::ConversationMessageModel(QObject* parent)
    : KeyedListModel({"messageId",   "cardKey",     "grouped",     "callCard",    "callTitle",   "callDetail",
                      "author",      "authorId",    "body",        "hasText",     "time",        "edited",
                      "own",         "avatarSource", "profileColor", "presenceStatus", "fontFamily", "pinned",
                      "savedByMe",   "gifSource",   "images",      "spoilerImages", "attachments", "reactions",
                      "poll",        "hasReply",    "replyAuthor", "replyPreview", "mentions",   "gameActivity",
                      "canDelete",   "linkPreview", "badges",
                      "callMessage",
                      // The message media views.
                      "media",
                      // Server tag: the author's tag map for the badge after the name.
                      "serverTag"},
                     parent),
      _timeRole(role("time")), _mentionsRole(role("mentions")), _linkPreviewRole(role("linkPreview"))
{
}

QVariant ConversationMessageModel::data(const QModelIndex& index, int role) const
{
    QVariant stored = KeyedListModel::data(index, role);
    if (!stored.isValid())
        return stored;
    if (role == _timeRole)
        return messageTime(stored.toString());
    if (role == _mentionsRole)
        return listValue(stored.value<std::vector<Json>>());
    if (role == _linkPreviewRole) {
        const auto link = firstHttpUrl(stored.toString());
        return link ? link->toString(QUrl::FullyEncoded) : QString();
    }
    return stored;
}

QString ConversationMessageModel::cardKey(const QString& scope, qint64 messageId)
{
    return QStringLiteral("message-") + scope + QLatin1Char('-') + QString::number(messageId);
}

KeyedListModel::Row ConversationMessageModel::rowOf(const QvMessage& message, const QvMessage* previous,
                                                    const Context& context, const QString& keyPrefix,
                                                    const std::optional<QDateTime>& previousTime,
                                                    const std::optional<QDateTime>& time)
{
    const bool callCard = message.isCall() || (context.privateRoom && message.isEmptyLegacyCall());
    const bool edited = message.updatedAt() && !message.updatedAt()->isEmpty() && *message.updatedAt() != message.createdAt();
    QString replyAuthor;
    QString replyPreview;
    if (message.replyTo()) {
        replyAuthor = message.replyTo()->author;
        replyPreview = messagePreview(message.replyTo()->body, message.replyTo()->kind == u"call"
                                                                    ? QStringLiteral("Événement d’appel")
                                                                    : QStringLiteral("Message sans texte"));
    }
    const auto media = [&](const std::optional<QString>& path) {
        return path && !path->isEmpty() && context.media ? context.media(*path) : QUrl();
    };
    const bool badges = message.isFounder() || (message.teamId() && !message.teamId()->isEmpty())
        || message.role() == u"admin" || (message.discordId() && !message.discordId()->isEmpty())
        || (message.discordUsername() && !message.discordUsername()->isEmpty())
        || (message.stoatHandle() && !message.stoatHandle()->isEmpty());
    QString key = keyPrefix;
    key += QString::number(message.id());
    return Row{key,
               {message.id(), key,
                messagesShareIdentity(previous, message, context.privateRoom, previousTime, time), callCard,
                callCard ? message.callTitle() : QString(), callCard ? message.callDetail() : QString(), message.author(), message.authorId(), message.body(),
                !message.body().trimmed().isEmpty(),
                message.createdAt(), edited, message.own(),
                media(message.avatarPath()), message.profileColor(), message.presenceStatus(),
                conversationRowFont(message.messageFontFamily()), message.pinned(),
                message.savedByMe(), media(message.gifPath()), imageValues(message.images(), context.media),
                anySpoiler(message.images()), attachmentValues(message.attachments(), context.media),
                reactionValues(message.reactions()), message.poll() ? QVariant(pollValue(*message.poll())) : QVariant(),
                message.replyTo().has_value(), replyAuthor, replyPreview, QVariant::fromValue(message.mentions()),
                message.gameActivity().value_or(QString()), message.own() || context.memberIsAdmin,
                message.body(), badges,
                // The call event card reads the message's call fields.
                callCard ? QVariant(QVariantMap{{QStringLiteral("id"), message.id()},
                                                {QStringLiteral("author"), message.author()},
                                                {QStringLiteral("call_event"), message.callEvent().value_or(QString())},
                                                {QStringLiteral("created_at"), message.createdAt()}})
                         : QVariant(),
                // The message media views.
                media::messageMediaValue(message),
                // Server tag: the author's tag map for the badge after the name.
                message.serverTag() ? qv::jsonToVariant(*message.serverTag()) : QVariant()}};
}

void ConversationMessageModel::setMessages(const std::vector<QvMessage>& messages, const Context& context)
{
    std::vector<Row> rows;
    rows.reserve(messages.size());
    const QvMessage* previous = nullptr;
    std::optional<QDateTime> previousTime;
    const QString keyPrefix = cardKey(context.scope, 0).chopped(1);
    for (const QvMessage& message : messages) {
        std::optional<QDateTime> time = serverTimeUtc(message.createdAt());
        if (!time)
            time = messageGroupingTime(message.createdAt());
        rows.push_back(rowOf(message, previous, context, keyPrefix, previousTime, time));
        previous = &message;
        previousTime = std::move(time);
    }
    applyRows(std::move(rows));
}

} // namespace qv::conversations
