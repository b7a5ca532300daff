/*
 * Holds its own copy of one message and derives the dialog's texts from it. Those are constant;
 * only `shown` can change, by asking the callback again after recheck().
 */
#include "ui/notifications/notification_message_preview_model.h"

#include "core/json.h"
#include "l10n/translation_key.h"
#include "ui/conversations/conversation_text.h"

const QString NotificationMessagePreviewModel::mediaNote =
    QStringLiteral(QV_TR_KEY("Ce message contient un média ou une pièce jointe. Consultez la discussion pour le voir."));

NotificationMessagePreviewModel::NotificationMessagePreviewModel(QvMessage message, std::function<bool()> stillShown,
                                                                 QObject* parent)
    : QObject(parent), _message(std::move(message)), _stillShown(std::move(stillShown))
{
}

QString NotificationMessagePreviewModel::time() const
{
    return qv::conversations::messageTime(_message.createdAt());
}

QVariantList NotificationMessagePreviewModel::mentions() const
{
    QVariantList list;
    // Converted one by one because QML reads variants, not Json values.
    for (const qv::Json& mention : _message.mentions())
        list.append(qv::jsonToVariant(mention));
    return list;
}

QString NotificationMessagePreviewModel::fontFamily() const
{
    // An empty string tells the dialog that the author has no usable font value.
    return qv::conversations::authorMessageFontValue(_message.messageFontFamily()).value_or(QString());
}

bool NotificationMessagePreviewModel::noteShown() const
{
    // A text with one file gets the note, and so does an empty body without attachments.
    return !_message.attachments().empty() || _message.body().isEmpty();
}
