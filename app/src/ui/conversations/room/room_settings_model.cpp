/*
 * Drives the settings form of one group or room, from loading it to saving it. Opening it finds
 * the room among the controller's loaded ones, shows its known name and starts a load, which
 * replaces the form's values only once both the room details and the member directory have
 * arrived. Edits then change those values in memory, and saving sends them together and asks the
 * dialog to close on success. Each network step runs as a detached coroutine that may outlive the
 * dialog, so after a wait it checks its guard before touching the model again. The loading and
 * saving flags hold back conflicting actions.
 */
#include "ui/conversations/room/room_settings_model.h"

#include "core/detached_task.h"
#include "core/text_cut.h"
#include "core/stale_guard.h"
#include "l10n/app_language.h"
#include "l10n/translation_key.h"
#include "models/qv_readers.h"
#include "services/api/qv_api_exception.h"
#include "services/api/server_client.h"
#include "state/app_controller.h"
#include "ui/conversations/room/room_tools_context.h"

namespace qv::conversations {

RoomSettingsModel::RoomSettingsModel(QObject* parent) : QObject(parent) {}

QString RoomSettingsModel::title() const
{
    return _room.isGroup() ? QStringLiteral(QV_TR_KEY("Paramètres du groupe"))
                           : QStringLiteral(QV_TR_KEY("Paramètres du salon"));
}

QString RoomSettingsModel::nameLabel() const
{
    return _room.isGroup() ? QStringLiteral(QV_TR_KEY("Nom du groupe")) : QStringLiteral(QV_TR_KEY("Nom du salon"));
}

void RoomSettingsModel::setName(const QString& name)
{
    // The cut comes before the comparison, so text typed past the limit of a name that is already
    // full gives the same value and emits nothing.
    const QString cut = qv::cutCodePoints(name, nameLimit());
    if (_values.name != cut) {
        _values.name = cut;
        emit changed();
    }
}

void RoomSettingsModel::setAccessMode(const QString& mode)
{
    // An official room stays on the "public" mode that roomSettingsFromDetails gave it, whatever
    // the view asks for.
    if (_values.official)
        return;
    const QString next = mode.isEmpty() ? QStringLiteral("public") : mode;
    if (_values.accessMode != next) {
        _values.accessMode = next;
        emit changed();
    }
}

QUrl RoomSettingsModel::avatarSource() const
{
    return roomToolsPicture(_values.avatarPath);
}

bool RoomSettingsModel::membersShown() const
{
    // This decides only whether the list is shown. The selection is kept and still sent by
    // saveTask while the list is hidden, so switching a room to another mode and back loses no
    // ticks.
    return _room.isGroup() || _values.accessMode == u"whitelist";
}

QString RoomSettingsModel::membersCaption() const
{
    return _room.isGroup() ? QStringLiteral(QV_TR_KEY("Membres du groupe (le créateur reste membre)"))
                           : QStringLiteral(QV_TR_KEY("Membres autorisés"));
}

QVariantList RoomSettingsModel::candidates() const
{
    QVariantList list;
    // The list is built anew at each read, with the tick taken from the selection, so a view sees
    // a new tick only after `changed`.
    for (const Json& member : _values.candidates) {
        const qint64 id = qvInt(qv::models::field(member, "id"));
        QString name = qv::models::textOf(member, "username");
        if (name.isEmpty())
            name = AppLanguage::current().text(QStringLiteral(QV_TR_KEY("Membre")));
        list.append(QVariantMap{{QStringLiteral("id"), id},
                                {QStringLiteral("name"), name},
                                {QStringLiteral("ticked"), _values.selection.contains(id)}});
    }
    return list;
}

bool RoomSettingsModel::saveEnabled() const
{
    return roomSettingsSaveEnabled(_loadedOnce, _loading, _saving, _values.name);
}

void RoomSettingsModel::open(const QString& type, qint64 id)
{
    if (std::optional<QvRoom> room = roomToolsFindRoom(type, id))
        _room = *room;
    _values.name = _room.name();
    emit changed();
    qv::startDetached(load());
}

void RoomSettingsModel::reload()
{
    if (!_saving)
        qv::startDetached(load());
}

void RoomSettingsModel::setTicked(qint64 memberId, bool ticked)
{
    if (_saving)
        return;
    // Appending only an absent id keeps each member in the selection once; unticking an absent one
    // does nothing.
    if (ticked && !_values.selection.contains(memberId))
        _values.selection.append(memberId);
    else if (!ticked)
        _values.selection.removeAll(memberId);
    emit changed();
}

void RoomSettingsModel::save()
{
    // Checked here as well as by the button, because QML can call this directly. saveTask raises
    // `_saving` before it first waits, so a second call during a save is refused.
    if (saveEnabled())
        qv::startDetached(saveTask());
}

void RoomSettingsModel::changeIcon()
{
    if (!_saving && _room.isGroup())
        qv::startDetached(changeIconTask());
}

QCoro::Task<void> RoomSettingsModel::load()
{
    AppController* app = roomTools().controller.data();
    if (!app)
        co_return;
    // Raised before the first wait, which keeps saving disabled until the answer is in.
    _loading = true;
    _error.reset();
    emit changed();
    qv::StaleGuard mounted(this);
    try {
        const Json details = co_await app->server().rooms.roomDetails(_room);
        if (!mounted.stillCurrent())
            co_return;
        const std::vector<Json> directory = co_await app->server().community.directory();
        if (!mounted.stillCurrent())
            co_return;
        // What the member typed is replaced only by a successful load.
        _values = roomSettingsFromDetails(_room, details, directory);
        _loadedOnce = true;
    } catch (const QvApiException& failure) {
        if (!mounted.stillCurrent())
            co_return;
        // A failed load leaves the values and `_loadedOnce` as they were, so a form that loaded
        // earlier can still be saved.
        _error = failure.message();
    }
    _loading = false;
    emit changed();
}

QCoro::Task<void> RoomSettingsModel::saveTask()
{
    AppController* app = roomTools().controller.data();
    if (!app)
        co_return;
    _saving = true;
    _error.reset();
    emit changed();
    qv::StaleGuard mounted(this);
    bool saved = false;
    try {
        co_await app->updateRoom(_room, _values.accessMode, _values.selection, _values.name);
        saved = true;
    } catch (const QvApiException& failure) {
        if (!mounted.stillCurrent())
            co_return;
        _error = failure.message();
    }
    // Reached after a success or an API refusal. A destroyed model must neither be written to nor
    // emit, hence the check before both.
    if (!mounted.stillCurrent())
        co_return;
    _saving = false;
    emit changed();
    // Only a successful save closes the dialog; after a refusal it stays open with the message and
    // the edits.
    if (saved)
        emit closeRequested();
}

QCoro::Task<void> RoomSettingsModel::changeIconTask()
{
    RoomToolsContext& tools = roomTools();
    if (!tools.pickImage)
        co_return;
    qv::StaleGuard mounted(this);
    const std::optional<QString> picked = co_await tools.pickImage();
    // A cancelled choice ends here, before `_saving` is raised, so it leaves no trace in the form.
    if (!picked || picked->isEmpty() || !mounted.stillCurrent())
        co_return;
    // Read only after the picker has returned, because the controller may have gone while it was
    // open and the QPointer is then null.
    AppController* app = tools.controller.data();
    if (!app)
        co_return;
    _saving = true;
    _error.reset();
    emit changed();
    try {
        const QString stored = co_await app->server().rooms.uploadGroupIcon(_room.id(), *picked);
        // Comes before the guard check, so the room lists are refreshed with the new icon even if
        // the dialog was closed during the upload.
        co_await app->refreshAll();
        if (!mounted.stillCurrent())
            co_return;
        // Only the picture changes here; a full reload would discard a name or ticks not saved
        // yet.
        _values.avatarPath = stored;
    } catch (const QvApiException& failure) {
        if (!mounted.stillCurrent())
            co_return;
        _error = failure.message();
    }
    if (!mounted.stillCurrent())
        co_return;
    _saving = false;
    emit changed();
}

} // namespace qv::conversations
