/*
 * Holds the listing dialog's state and runs its two slow operations, image upload and save, as
 * coroutines. start() comes first and fills the state once; the choose and set methods then change
 * it, while the typed texts stay in QML until save() brings them. The busy flag lets one upload or
 * save run at a time and blocks changes to server, status and whitelist meanwhile. A guard tied to
 * the open dialog drops results that come after dismiss().
 */
#include "ui/communities/listings/server_post_editor_model.h"

#include "core/detached_task.h"
#include "core/stale_guard.h"
#include "l10n/app_language.h"
#include "l10n/translation_key.h"
#include "models/qv_readers.h"
#include "services/api/qv_api_exception.h"
#include "ui/foundation/busy_step.h"

#include <QJSValue>

namespace qv::communities {

using qv::models::field;
using qv::models::textOf;

namespace {

struct StatusChoice
{
    const char* value;
    const char* label;
};

// The order serves twice: QML shows the choices in it, and statusIndex() returns a place in it.
constexpr StatusChoice statusChoiceTable[] = {
    {"online", QV_TR_KEY("En ligne")},
    {"offline", QV_TR_KEY("Hors ligne")},
    {"maintenance", QV_TR_KEY("Maintenance")},
    {"custom", QV_TR_KEY("Personnalisé")},
};

} // namespace

ServerPostEditorModel::ServerPostEditorModel(QObject* parent) : ServerPostEditorModel(CommunityPageAccess::defaultAccess(), parent) {}

// A change in the access only makes QML read again: the server list is fetched at each read, while
// the member's edits are left alone.
ServerPostEditorModel::ServerPostEditorModel(const CommunityPageAccess& access, QObject* parent) : QObject(parent), _access(access)
{
    if (_access.watch)
        _access.watch(this, [this] { emit changed(); });
}

void ServerPostEditorModel::start(const QVariant& given)
{
    // A map handed from QML may still be a script value.
    const QVariant entry = given.canConvert<QJSValue>() ? given.value<QJSValue>().toVariant() : given;
    if (entry.typeId() == QMetaType::QVariantMap)
        startWith(variantToJson(entry));
    else
        startWith(std::nullopt);
}

void ServerPostEditorModel::startWith(std::optional<Json> entry)
{
    // A second start would overwrite what the member has already changed.
    if (_started)
        return;
    _started = true;
    // A given entry that is not an object still counts as an existing listing, only with no
    // fields, so isNew() is false and the server cannot be changed.
    if (entry && !entry->is_object())
        entry = Json::object();
    _entry = std::move(entry);
    // Read from _entry, since entry has just been moved from.
    _status = serverPostEditorStatus(_entry);
    if (_entry) {
        _logoPath = textOf(*_entry, "logo_path");
        _bannerPath = textOf(*_entry, "banner_path");
        _whitelistEnabled = qvBool(field(*_entry, "whitelist_enabled"));
        // The listing's own server, even when the member's list does not hold it: it is sent back as it was.
        _serverId = qvNullableInt(field(*_entry, "server_id"));
    }
    // Reached by a new listing and by one without a readable server id. With no eligible server
    // the choice stays empty, and uploading() and saving() then return at once.
    if (!_serverId) {
        const std::vector<Json> eligible = eligibleServers();
        if (!eligible.empty())
            _serverId = qvInt(field(eligible.front(), "id"));
    }
    emit changed();
}

std::vector<Json> ServerPostEditorModel::eligibleServers() const
{
    const qint64 own = _entry ? qvInt(field(*_entry, "server_id")) : 0;
    return serverPostServers(_access.servers ? _access.servers() : std::vector<Json>{}, own);
}

// These are the starting texts, not the typed ones, so reading them again after changed gives the
// same values. saving() expects the same six keys back.
QVariantMap ServerPostEditorModel::initialTexts() const
{
    const Json entry = _entry.value_or(Json::object());
    return {{QStringLiteral("title"), textOf(entry, "title")},
            {QStringLiteral("description"), textOf(entry, "description")},
            {QStringLiteral("prerequisites"), textOf(entry, "prerequisites")},
            {QStringLiteral("address"), textOf(entry, "connection_address")},
            {QStringLiteral("schedule"), textOf(entry, "restart_schedule")},
            {QStringLiteral("custom"), textOf(entry, "custom_status")}};
}

QVariantList ServerPostEditorModel::servers() const
{
    QVariantList items;
    for (const Json& server : eligibleServers())
        items.append(QVariantMap{{QStringLiteral("value"), qvInt(field(server, "id"))},
                                 {QStringLiteral("text"), textOf(server, "name")}});
    return items;
}

// Counts through the same list that servers() shows: with ids 4, 9 and 12 and server 9 chosen, the
// result is 1. A chosen server that is not in the list gives -1.
int ServerPostEditorModel::serverIndex() const
{
    if (!_serverId)
        return -1;
    int index = 0;
    for (const Json& server : eligibleServers()) {
        if (qvInt(field(server, "id")) == *_serverId)
            return index;
        ++index;
    }
    return -1;
}

QVariantList ServerPostEditorModel::statusChoices() const
{
    QVariantList items;
    for (const StatusChoice& choice : statusChoiceTable)
        items.append(QVariantMap{{QStringLiteral("value"), QString::fromLatin1(choice.value)},
                                 {QStringLiteral("label"), QString::fromUtf8(choice.label)}});
    return items;
}

// Gives -1 when no status is set or when the listing's status is not in the table.
int ServerPostEditorModel::statusIndex() const
{
    int index = 0;
    for (const StatusChoice& choice : statusChoiceTable) {
        if (_status && *_status == QLatin1String(choice.value))
            return index;
        ++index;
    }
    return -1;
}

void ServerPostEditorModel::setWhitelistEnabled(bool enabled)
{
    if (_busy || _whitelistEnabled == enabled)
        return;
    _whitelistEnabled = enabled;
    emit changed();
}

void ServerPostEditorModel::chooseServer(qint64 serverId)
{
    if (!serverChangeable() || _serverId == serverId)
        return;
    _serverId = serverId;
    // Images belong to the server they were sent for.
    _logoPath.clear();
    _bannerPath.clear();
    // One signal after all three fields, so QML does not read the new server beside the old
    // images.
    emit changed();
}

void ServerPostEditorModel::chooseStatus(const QString& status)
{
    if (_busy)
        return;
    // Only a value from the table is taken; anything else leaves the status as it was, without a
    // signal.
    for (const StatusChoice& choice : statusChoiceTable) {
        if (status == QLatin1String(choice.value)) {
            _status = status;
            emit changed();
            return;
        }
    }
}

void ServerPostEditorModel::setBusy(bool busy)
{
    if (_busy == busy)
        return;
    _busy = busy;
    emit changed();
}

// Nothing sets the flag back to true, so a model serves one opening of the dialog.
void ServerPostEditorModel::dismiss()
{
    _open = false;
}

void ServerPostEditorModel::upload(bool banner)
{
    if (_busy)
        return;
    startDetached(uploading(banner));
}

QCoro::Task<void> ServerPostEditorModel::uploading(bool banner)
{
    if (!_serverId || _busy || !_access.pickImage || !_access.uploadServerPostMedia)
        co_return;
    const qint64 serverId = *_serverId;
    StaleGuard guard(this);
    // Beyond the guard's own check, the result now counts only while the dialog is open.
    guard.require([this] { return _open; });
    QCoro::Task<std::optional<QString>> picking = _access.pickImage();
    const std::optional<QString> path = co_await picking;
    // The busy flag is not held while the picker is open, so a save may have started meanwhile and
    // has to be checked for again. An empty path means there is no image to send.
    if (!guard.stillCurrent() || !path || _busy)
        co_return;
    // A coroutine lambda reads its captures from the closure, not from its own frame, so the step
    // must stay alive until its task ends; it is passed on by value.
    QCoro::Task<void> sending = busyStep(guard, [this, guard, banner, serverId, file = *path]() -> QCoro::Task<void> {
        QCoro::Task<QString> uploading = _access.uploadServerPostMedia(file, banner, serverId);
        const QString url = co_await uploading;
        if (guard.stillCurrent()) {
            (banner ? _bannerPath : _logoPath) = url;
            emit changed();
        }
    });
    co_await sending;
}

void ServerPostEditorModel::save(const QVariantMap& texts)
{
    startDetached(saving(texts));
}

// Takes the texts by value, because a reference to the caller's map could dangle once the
// coroutine is suspended. The draft joins these texts with the choices held by the model.
QCoro::Task<void> ServerPostEditorModel::saving(QVariantMap texts)
{
    if (!_serverId || _busy || !_access.saveServerPost)
        co_return;
    ServerPostDraft draft;
    draft.title = texts.value(QStringLiteral("title")).toString();
    draft.description = texts.value(QStringLiteral("description")).toString();
    draft.prerequisites = texts.value(QStringLiteral("prerequisites")).toString();
    draft.address = texts.value(QStringLiteral("address")).toString();
    draft.restartSchedule = texts.value(QStringLiteral("schedule")).toString();
    draft.customStatus = texts.value(QStringLiteral("custom")).toString();
    draft.status = _status;
    draft.whitelistEnabled = _whitelistEnabled;
    draft.logoPath = _logoPath;
    draft.bannerPath = _bannerPath;
    // The problem is a translation key, put into the current language here. Nothing has been sent
    // and busy was never set, so the member can correct the text and save again.
    if (const std::optional<QString> problem = serverPostDraftProblem(draft)) {
        emit notice(AppLanguage::current().text(*problem));
        co_return;
    }
    const Json fields = serverPostFields(draft, *_serverId);
    // A new listing has no id to pass; an entry with id 42 passes 42.
    const std::optional<qint64> postId = _entry ? qvNullableInt(field(*_entry, "id")) : std::nullopt;
    StaleGuard guard(this);
    guard.require([this] { return _open; });
    QCoro::Task<void> sending = busyStep(guard, [this, guard, fields, postId]() -> QCoro::Task<void> {
        co_await _access.saveServerPost(fields, postId);
        // Reached only when the save returned without an exception, so a refusal leaves the dialog
        // open with its texts.
        if (guard.stillCurrent())
            emit closeRequested();
    });
    co_await sending;
}

// Ties the shared runBusyStep to this model: the first callback switches the busy flag, the second
// shows a message as a notice. Upload and save both go through here.
QCoro::Task<void> ServerPostEditorModel::busyStep(StaleGuard guard, std::function<QCoro::Task<void>()> step)
{
    return runBusyStep(std::move(guard), [this](bool busy) { setBusy(busy); }, [this](QString text) { emit notice(text); },
                       std::move(step));
}

} // namespace qv::communities
