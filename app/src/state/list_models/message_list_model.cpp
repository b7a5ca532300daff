/*
 * Flattens each message into one row of seventeen values and lets the keyed diff find what
 * changed. No earlier list is kept for comparison, so each `setMessages` call rebuilds the rows.
 */
#include "state/list_models/message_list_model.h"

#include "core/json.h"

namespace qv {

namespace {

// Converted to plain variants so that QML can read the items and the diff can compare them by
// value.
QVariant listValue(const std::vector<Json>& items)
{
    QVariantList list;
    list.reserve(static_cast<qsizetype>(items.size()));
    for (const Json& item : items)
        list.append(jsonToVariant(item));
    return list;
}

} // namespace

MessageListModel::MessageListModel(QObject* parent)
    : KeyedListModel({"messageId", "author", "authorId", "body", "createdAt", "updatedAt", "own", "avatarPath",
                      "profileColor", "presenceStatus", "messageKind", "pinned", "savedByMe", "gifPath", "images",
                      "attachments", "reactions"},
                     parent)
{
}

KeyedListModel::Row MessageListModel::rowOf(const QvMessage& message)
{
    // The row key is the id as text, while the `messageId` role keeps the number. The values must
    // follow the order of the constructor's role names.
    return Row{QString::number(message.id()),
               {message.id(), message.author(), message.authorId(), message.body(), message.createdAt(),
                optionalVariant(message.updatedAt()), message.own(), optionalVariant(message.avatarPath()),
                message.profileColor(), message.presenceStatus(), message.messageKind(), message.pinned(),
                message.savedByMe(), optionalVariant(message.gifPath()), listValue(message.images()),
                listValue(message.attachments()), listValue(message.reactions())}};
}

void MessageListModel::setMessages(const std::vector<QvMessage>& messages)
{
    applyRecords(messages, &rowOf);
}

} // namespace qv
