/*
 * Loads the pinned or the saved messages through the AppController and shapes them as rows for
 * QML, holding one list at a time. open settles the kind and starts load, which replaces _rows as
 * a whole; items builds its maps from those rows at each read. openRow and removeRow take an index
 * into _rows, which has the same order as items, while unpin takes a message id. After a
 * successful unpin or removal the list is loaded again instead of being edited in place.
 */
#include "ui/conversations/room/message_lists_model.h"

#include "core/detached_task.h"
#include "core/stale_guard.h"
#include "l10n/app_language.h"
#include "l10n/translation_key.h"
#include "models/qv_message.h"
#include "models/qv_readers.h"
#include "services/api/qv_api_exception.h"
#include "state/app_controller.h"
#include "ui/conversations/conversation_text.h"
#include "ui/conversations/room/room_tools_context.h"
#include "ui/conversations/room/room_tools_rules.h"

namespace qv::conversations {

namespace {

QString messageListsText(const Json& row, const char* key, const QString& fallback)
{
    const QString text = qv::models::textOf(row, key);
    return text.isEmpty() ? fallback : text;
}

// The row's author, or "Membre" in the member's language when the row names none.
QString messageListsAuthor(const Json& row)
{
    return messageListsText(row, "author", AppLanguage::current().text(QStringLiteral(QV_TR_KEY("Membre"))));
}

} // namespace

MessageListsModel::MessageListsModel(QObject* parent) : QObject(parent)
{
    // The texts in items are translated at read time, so a language change must signal changed for
    // the rows to be rebuilt.
    connect(&AppLanguage::current(), &AppLanguage::changed, this, &MessageListsModel::changed);
}

QString MessageListsModel::title() const
{
    // The text is returned without passing through AppLanguage here, unlike the texts in items.
    return _kind == u"saved" ? QStringLiteral(QV_TR_KEY("Messages enregistrés")) : QStringLiteral(QV_TR_KEY("Messages épinglés"));
}

QString MessageListsModel::emptyText() const
{
    return _kind == u"saved" ? QStringLiteral(QV_TR_KEY("Aucun message enregistré."))
                             : QStringLiteral(QV_TR_KEY("Aucun message épinglé dans cette discussion."));
}

QVariantList MessageListsModel::items() const
{
    const AppLanguage& language = AppLanguage::current();
    QVariantList list;
    for (const Json& row : _rows) {
        const qint64 id = qvInt(qv::models::field(row, "id"));
        const QString author = messageListsAuthor(row);
        const QString time = messageTime(qv::models::textOf(row, "created_at"));
        QVariantMap item{{QStringLiteral("id"), id}, {QStringLiteral("author"), author}};
        if (_kind == u"saved") {
            // A saved body goes through messagePreview, while a pinned body is given as it stands
            // or replaced by its fallback when empty.
            item.insert(QStringLiteral("body"),
                        messagePreview(qv::models::textOf(row, "body"),
                                       language.text(QStringLiteral(QV_TR_KEY("Média ou message sans texte")))));
            // Saved messages can come from different rooms, so the line starts with the room, as
            // in "Entraide · " followed by the time.
            item.insert(QStringLiteral("line"),
                        messageListsText(row, "room_name", language.text(QStringLiteral(QV_TR_KEY("Discussion")))) +
                            QStringLiteral(" · ") + time);
        } else {
            item.insert(QStringLiteral("body"),
                        messageListsText(row, "body", language.text(QStringLiteral(QV_TR_KEY("Média ou sondage épinglé")))));
            const QString pinnedBy =
                messageListsText(row, "pinned_by", language.text(QStringLiteral(QV_TR_KEY("un membre"))));
            // Name and time are filled into placeholders rather than joined, so a translation can
            // put them in another order.
            item.insert(QStringLiteral("line"), language.text(QStringLiteral(QV_TR_KEY("Épinglé par {name} · {time}")),
                                                              {{QStringLiteral("name"), pinnedBy},
                                                               {QStringLiteral("time"), time}}));
            // unpin ignores an id that is not positive, so the flag follows the same rule and does
            // not offer an action without effect.
            item.insert(QStringLiteral("canUnpin"), id > 0);
        }
        list.append(item);
    }
    return list;
}

void MessageListsModel::open(const QString& kind)
{
    // Whatever is not "saved" becomes "pinned", so _kind holds one of two values and the tests for
    // "saved" elsewhere can treat the other case as pinned.
    _kind = kind == u"saved" ? QStringLiteral("saved") : QStringLiteral("pinned");
    const AppController* app = roomTools().controller.data();
    // Worked out once at opening and left alone by reload, so masked goes on describing the room
    // the list was opened from even if another is selected later.
    _privateRoom = _kind == u"pinned" && app && app->currentRoom() && app->currentRoom()->type() == u"private";
    // Sent before the load so that title, emptyText and masked match the new kind without waiting
    // for the answer.
    emit changed();
    qv::startDetached(load());
}

void MessageListsModel::reload()
{
    qv::startDetached(load());
}

QCoro::Task<void> MessageListsModel::load()
{
    AppController* app = roomTools().controller.data();
    if (!app)
        co_return;
    _loading = true;
    _error.reset();
    emit changed();
    qv::StaleGuard mounted(this);
    try {
        // One await per statement: g++ 12 mishandles the temporaries of a co_await inside a conditional.
        std::vector<Json> rows;
        if (_kind == u"saved")
            rows = co_await app->savedMessages();
        else
            rows = co_await app->pinnedMessages();
        // The model may have been destroyed during the await, so the guard is asked before a
        // member is touched.
        if (!mounted.stillCurrent())
            co_return;
        _rows = std::move(rows);
    } catch (const QvApiException& failure) {
        if (!mounted.stillCurrent())
            co_return;
        // The earlier rows are kept on failure. Control then reaches the lines below, so loading
        // ends after an error as it does after an answer.
        _error = failure.message();
    }
    _loading = false;
    emit changed();
}

void MessageListsModel::unpin(qint64 messageId)
{
    if (messageId > 0)
        qv::startDetached(unpinTask(messageId));
}

QCoro::Task<void> MessageListsModel::unpinTask(qint64 messageId)
{
    AppController* app = roomTools().controller.data();
    if (!app)
        co_return;
    qv::StaleGuard mounted(this);
    try {
        co_await app->togglePin(messageId, true);
    } catch (const QvApiException& failure) {
        // A failed unpin goes out as a notice and leaves _error alone, which load uses for its own
        // failures.
        if (mounted.stillCurrent())
            emit notice(failure.message());
        co_return;
    }
    // The guard comes first because load works on this object's members.
    if (mounted.stillCurrent())
        co_await load();
}

void MessageListsModel::openRow(int index)
{
    AppController* app = roomTools().controller.data();
    if (!app || index < 0 || index >= static_cast<int>(_rows.size()))
        return;
    const Json& row = _rows[static_cast<std::size_t>(index)];
    const qint64 id = qvInt(qv::models::field(row, "room_id"));
    QString type = qv::models::textOf(row, "room_type");
    // The type is part of the room lookup, so a row that names none is looked up as a public room.
    if (type.isEmpty())
        type = QStringLiteral("public");
    // A room the member left, or one not loaded, is not opened.
    const std::optional<QvRoom> room = loadedRoom(id, type, app->privateRooms(), app->publicRooms());
    if (id <= 0 || !room)
        return;
    qv::startDetached(app->selectRoom(*room));
    // Sent once the selection has been started; its end is not awaited.
    emit closeRequested();
}

void MessageListsModel::removeRow(int index)
{
    // The row is copied into the task's by-value parameter, so it stays valid if a reload replaces
    // _rows while the request is under way.
    if (index >= 0 && index < static_cast<int>(_rows.size()))
        qv::startDetached(removeTask(_rows[static_cast<std::size_t>(index)]));
}

QCoro::Task<void> MessageListsModel::removeTask(Json row)
{
    AppController* app = roomTools().controller.data();
    const qint64 id = qvInt(qv::models::field(row, "id"));
    if (!app || id <= 0)
        co_return;
    // The toggle takes a QvMessage, so a small one is rebuilt from the row, marked as saved and
    // with the same author fallback as on screen.
    Json message = Json::object();
    message["id"] = id;
    message["author"] = messageListsAuthor(row).toStdString();
    message["body"] = qv::models::textOf(row, "body").toStdString();
    message["created_at"] = qv::models::textOf(row, "created_at").toStdString();
    message["saved_by_me"] = true;
    qv::StaleGuard mounted(this);
    try {
        co_await app->toggleSavedMessage(QvMessage::fromJson(message));
    } catch (const QvApiException& failure) {
        if (mounted.stillCurrent())
            emit notice(failure.message());
        co_return;
    }
    if (mounted.stillCurrent())
        co_await load();
}

} // namespace qv::conversations
