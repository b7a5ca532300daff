/*
 * Backs two message dialogs, each with one request run through runBusyStep. The reactions dialog
 * fetches flat rows, one per reaction, and groupRows() turns them into one block per emoji; its
 * failures are kept in an error text. The edit dialog sends the new text and reports by signals
 * alone: saved() on success, notice() on refusal. In both, a StaleGuard taken before the wait
 * decides whether the result may still be applied.
 */
#include "ui/conversations/pickers/message_dialog_models.h"

#include "core/stale_guard.h"
#include "l10n/app_language.h"
#include "l10n/translation_key.h"
#include "models/qv_readers.h"
#include "state/app_controller.h"
#include "ui/conversations/pickers/picker_support.h"
#include "ui/foundation/busy_step.h"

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
    // Only stores the controller: nothing is requested until load(), and groups already loaded
    // stay.
    _controller = pickerControllerOf(controller);
    emit changed();
}

// Groups in one pass. Rows 👍, ❤, 👍 give two blocks in that order, headed "👍  2" and "❤  1", with
// the members of each block in row order. An empty `media` is accepted and leaves the avatars
// without a source.
QVariantList ReactionDetailsModel::groupRows(const std::vector<qv::Json>& rows,
                                             const std::function<QUrl(QString)>& media)
{
    // QHash keeps no order, so the order of first appearance is held in a list beside it.
    QStringList order;
    QHash<QString, QVariantList> members;
    for (const qv::Json& row : rows) {
        QString emoji = models::textOf(row, "emoji");
        if (emoji.isEmpty())
            emoji = QStringLiteral("🙂");
        // Must come before the `members[emoji]` below, which creates the entry and would make
        // every emoji look already seen.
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
    // The coroutine keeps its own pointer, so a controller set on the model during the wait does
    // not change the one this request uses.
    const QPointer<AppController> controller = _controller;
    if (!controller)
        co_return;
    const StaleGuard guard(this);
    _error.clear();
    QCoro::Task<void> loading = runBusyStep(
        guard, [this](bool busy) { _loading = busy; emit changed(); }, [this](QString text) { _error = text; },
        [this, guard, controller, messageId]() -> QCoro::Task<void> {
            const std::vector<qv::Json> rows = co_await controller->messageReactions(messageId);
            if (guard.stillCurrent()) {
                // The raw pointer is used only while groupRows() runs, which neither suspends nor
                // keeps the function.
                AppController* owner = controller.data();
                _groups = groupRows(rows, [owner](QString path) { return pickerMediaSource(owner, path); });
            }
        });
    co_await loading;
}

void ReactionDetailsModel::openProfile(qint64 userId)
{
    // Ids start at 1 here: a row with the id 0 or less is not treated as a known member, and the
    // tap does nothing.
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
    // A second save during a running one is dropped, and its text is not sent.
    if (_saving || !_controller)
        return;
    startPickerWork(saveText(messageId, text), "message edit");
}

QCoro::Task<void> EditMessageModel::saveText(qint64 messageId, QString text)
{
    const QPointer<AppController> controller = _controller;
    const StaleGuard guard(this);
    // Tells success from refusal after the busy step, which hands a refusal to its setter. It
    // lives in this coroutine, which waits for the inner step that writes it.
    bool done = false;
    // The refusal goes out as a notice, since this model holds no error text. The work captures no
    // `this` and changes only `done`, so it needs no guard check of its own.
    QCoro::Task<void> saving = runBusyStep(
        guard, [this](bool busy) { _saving = busy; emit changed(); }, [this](QString refusal) { emit notice(refusal); },
        [controller, messageId, text, &done]() -> QCoro::Task<void> {
            co_await controller->updateMessage(messageId, text);
            // Not reached when updateMessage() throws, so saved() is then not emitted and the
            // dialog keeps the typed text.
            done = true;
        });
    co_await saving;
    if (guard.stillCurrent() && done)
        emit saved();
}

} // namespace qv::pickers
