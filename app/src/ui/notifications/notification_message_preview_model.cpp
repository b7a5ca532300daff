#include "ui/notifications/notification_message_preview_model.h"

#include "models/qv_readers.h"
#include "ui/notifications/notification_center_panel_model.h"

const QString NotificationMessagePreviewModel::mediaNote =
    QStringLiteral("Ce message contient un média ou une pièce jointe. Consultez la discussion pour le voir.");

NotificationMessagePreviewModel::NotificationMessagePreviewModel(QvMessage message, std::function<bool()> stillShown,
                                                                 QObject* parent)
    : QObject(parent), _message(std::move(message)), _stillShown(std::move(stillShown))
{
}

QString NotificationMessagePreviewModel::time() const
{
    // The server writes message times with a blank and without a zone ("2026-12-15 04:57:37", UTC).
    const std::optional<QDateTime> at = qvActivityDate(qv::Json(qv::toStd(_message.createdAt())));
    return at ? NotificationCenterPanelModel::timeLabel(*at) : _message.createdAt();
}

bool NotificationMessagePreviewModel::noteShown() const
{
    return !_message.attachments().empty() || _message.body().isEmpty();
}
