#include "ui/conversations/pickers/message_dialog_models.h"

#include "l10n/app_language.h"
#include "l10n/translation_key.h"
#include "models/qv_readers.h"
#include "services/api/qv_api_exception.h"
#include "state/app_controller.h"
#include "ui/conversations/pickers/picker_support.h"

#include <QVariantMap>

namespace qv::pickers {

ReactionDetailsModel::ReactionDetailsModel(QObject* parent) : QObject(parent)
{
    connect(&AppLanguage::current(), &AppLanguage::changed, this, &ReactionDetailsModel::changed);
}

QObject* ReactionDetailsModel::controllerObject() const
{
    return _controller.data();
}

void ReactionDetailsModel::setControllerObject(QObject* controller)
{
    _controller = pickerControllerOf(controller);
    emit changed();
}

QVariantList ReactionDetailsModel::groupRows(const std::vector<qv::Json>& rows,
                                             const std::function<QUrl(QString)>& media)
{
    QStringList order;
    QHash<QString, QVariantList> members;
    for (const qv::Json& row : rows) {
        QString emoji = models::textOf(row, "emoji");
        if (emoji.isEmpty())
            emoji = QStringLiteral("🙂");
        if (!members.contains(emoji))
            order.push_back(emoji);
        const QString name = models::textOf(row, "username");
        const QString color = models::textOf(row, "profile_color");
        const QString avatar = models::textOf(row, "avatar_path");
        members[emoji].push_back(QVariantMap{
            {QStringLiteral("name"), name.isEmpty() ? AppLanguage::current().text(QStringLiteral(QV_TR_KEY("Membre"))) : name},
            {QStringLiteral("color"), color.isEmpty() ? QStringLiteral("#94a5ff") : color},
            {QStringLiteral("avatar"), avatar.isEmpty() || !media ? QUrl() : media(avatar)},
            {QStringLiteral("userId"), qvInt(models::field(row, "user_id"))},
            {QStringLiteral("subtitle"), AppLanguage::current().text(QStringLiteral(QV_TR_KEY("a réagi {emoji}")),
                                                                      {{QStringLiteral("emoji"), emoji}})},
        });
    }
    QVariantList groups;
    for (const QString& emoji : order) {
        const QVariantList& list = members[emoji];
        groups.push_back(QVariantMap{{QStringLiteral("emoji"), emoji},
                                     {QStringLiteral("header"), emoji + QStringLiteral("  ") + QString::number(list.size())},
                                     {QStringLiteral("rows"), list}});
    }
    return groups;
}

void ReactionDetailsModel::load(qint64 messageId)
{
    startPickerWork(loadFrom(messageId), "reaction details");
}

QCoro::Task<void> ReactionDetailsModel::loadFrom(qint64 messageId)
{
    const QPointer<ReactionDetailsModel> self(this);
    const QPointer<AppController> controller = _controller;
    if (!controller)
        co_return;
    _loading = true;
    _error.clear();
    emit changed();
    try {
        const std::vector<qv::Json> rows = co_await controller->messageReactions(messageId);
        if (self) {
            AppController* owner = controller.data();
            _groups = groupRows(rows, [owner](QString path) { return pickerMediaSource(owner, path); });
        }
    } catch (const QvApiException& error) {
        if (self)
            _error = error.message();
    } catch (...) {
        if (self) {
            _loading = false;
            emit changed();
        }
        throw;
    }
    if (self) {
        _loading = false;
        emit changed();
    }
}

void ReactionDetailsModel::openProfile(qint64 userId)
{
    if (userId > 0)
        emit profileRequested(userId);
}

EditMessageModel::EditMessageModel(QObject* parent) : QObject(parent) {}

QObject* EditMessageModel::controllerObject() const
{
    return _controller.data();
}

void EditMessageModel::setControllerObject(QObject* controller)
{
    _controller = pickerControllerOf(controller);
    emit changed();
}

void EditMessageModel::save(qint64 messageId, const QString& text)
{
    if (_saving || !_controller)
        return;
    startPickerWork(saveText(messageId, text), "message edit");
}

QCoro::Task<void> EditMessageModel::saveText(qint64 messageId, QString text)
{
    const QPointer<EditMessageModel> self(this);
    const QPointer<AppController> controller = _controller;
    _saving = true;
    emit changed();
    bool done = false;
    try {
        co_await controller->updateMessage(messageId, text);
        done = true;
    } catch (const QvApiException& error) {
        if (self)
            emit notice(error.message());
    } catch (...) {
        if (self) {
            _saving = false;
            emit changed();
        }
        throw;
    }
    if (self) {
        _saving = false;
        emit changed();
        if (done)
            emit saved();
    }
}

} // namespace qv::pickers
