/*
 * Holds an editable copy of a server's name, description and picture paths beside the entry it was
 * opened with, and sends the copy when saved. Saving, picking and deleting run as coroutines
 * started from plain methods that the view calls. The model may be destroyed or hidden while one
 * of them waits, so each checks a guarded pointer and the shown flag before signalling. Failures
 * that have a refusal text become notices; others are thrown on to whatever runs the task.
 * Deletion takes two steps, a question and then an answer.
 */
#include "ui/servers/settings/server_identity_dialog.h"

#include "core/detached_task.h"
#include "core/log.h"
#include "l10n/translation_key.h"
#include "models/qv_readers.h"
#include "ui/servers/server_entry.h"

using qv::Json;
using namespace qv::servers;

ServerIdentityDialogModel::ServerIdentityDialogModel(std::shared_ptr<const ServerWorkspaceAccess> access,
                                                     std::shared_ptr<const ServerSettingsAccess> settings, Json server,
                                                     QObject* parent)
    : ServerSettingsPane(std::move(access), std::move(settings), parent), _server(std::move(server))
{
    // The fields are taken once from the entry as it was at opening; the dialog never reloads them.
    _serverId = serverIdOf(_server);
    _name = textOf(_server, "name");
    _description = textOf(_server, "description");
    // Kept as optionals so that a missing picture differs from a present one; the button labels
    // and picture sources depend on it.
    _iconPath = qv::servers::settings::textOrNone(_server, "icon_path");
    _bannerPath = qv::servers::settings::textOrNone(_server, "banner_path");
}

void ServerIdentityDialogModel::setName(const QString& name)
{
    // An unchanged value emits nothing, so a bound field writing back the text it was just given
    // does not set off another round of updates.
    if (_name == name)
        return;
    _name = name;
    emit changed();
}

void ServerIdentityDialogModel::setDescription(const QString& description)
{
    if (_description == description)
        return;
    _description = description;
    emit changed();
}

QString ServerIdentityDialogModel::iconLabel() const
{
    return _iconPath ? QStringLiteral(QV_TR_KEY("Changer l’icône")) : QStringLiteral(QV_TR_KEY("Ajouter une icône"));
}

QString ServerIdentityDialogModel::bannerLabel() const
{
    return _bannerPath ? QStringLiteral(QV_TR_KEY("Changer la bannière")) : QStringLiteral(QV_TR_KEY("Ajouter une bannière"));
}

QUrl ServerIdentityDialogModel::iconSource() const
{
    return _iconPath ? pictureSource(*_iconPath) : QUrl();
}

QUrl ServerIdentityDialogModel::bannerSource() const
{
    return _bannerPath ? pictureSource(*_bannerPath) : QUrl();
}

bool ServerIdentityDialogModel::canDelete() const
{
    // Also checked by askDelete, so the rule holds even if the view offers the action regardless.
    return isOwnedServer(_server) && !qvBool(qv::models::field(_server, "is_official"));
}

void ServerIdentityDialogModel::save()
{
    qv::startQuietly(runSave(), "server identity save", lcUi());
}

QCoro::Task<void> ServerIdentityDialogModel::runSave()
{
    // The flag is set before the request is awaited, so a second call during a save returns here
    // instead of sending twice.
    if (_saving)
        co_return;
    const QPointer<ServerIdentityDialogModel> self(this);
    // _server still holds the values from opening and serves as the baseline. Both sides are
    // trimmed, so "Club " against "Club" counts as unchanged, and a missing path equals an empty
    // one. What gets sent is the text as typed.
    const auto pathOf = [this](const char* key) { return qv::servers::settings::textOrNone(_server, key); };
    // Nothing changed since the dialog opened: nothing to send.
    if (_name.trimmed() == textOf(_server, "name").trimmed() && _description.trimmed() == textOf(_server, "description").trimmed() &&
        _iconPath.value_or(QString()) == pathOf("icon_path").value_or(QString()) &&
        _bannerPath.value_or(QString()) == pathOf("banner_path").value_or(QString())) {
        emit finished();
        co_return;
    }
    _saving = true;
    emit changed();
    // A local share keeps the access object alive through the wait, even if the model and its own
    // pointer go away.
    const std::shared_ptr<const ServerSettingsAccess> settings = _settings;
    std::exception_ptr failure;
    try {
        co_await settings->updateServer(_serverId, _name, _description, _iconPath, _bannerPath);
    } catch (...) {
        // Stored rather than handled here, so that success and failure both pass through the same
        // check and reset of the saving flag below.
        failure = std::current_exception();
    }
    // The pointer is tested first because the model may have been destroyed during the wait; from
    // here on members are reached only through self.
    if (!self || !self->_shown)
        co_return;
    self->_saving = false;
    emit self->changed();
    if (!failure) {
        emit self->finished();
        co_return;
    }
    if (const std::optional<QString> text = qv::servers::settings::refusalText(failure))
        emit self->notice(*text);
    else
        std::rethrow_exception(failure);
}

void ServerIdentityDialogModel::pick(bool banner)
{
    qv::startQuietly(runPick(banner), "server picture upload", lcUi());
}

QCoro::Task<void> ServerIdentityDialogModel::runPick(bool banner)
{
    // The picker is optional, and no new picture is chosen while a save is running.
    if (_saving || !_access->pickImage)
        co_return;
    const QPointer<ServerIdentityDialogModel> self(this);
    const std::shared_ptr<const ServerWorkspaceAccess> access = _access;
    const std::optional<QString> file = co_await access->pickImage();
    // No file, or an empty path, means there is nothing to upload, so the current picture stays.
    if (!self || !self->_shown || !file || file->isEmpty())
        co_return;
    QString stored;
    try {
        // The result is only remembered in the matching path field; the server entry refers to it
        // once runSave sends that path.
        stored = co_await access->uploadServerMedia(*file, banner);
    } catch (...) {
        const std::optional<QString> text = qv::servers::settings::refusalText(std::current_exception());
        if (!text)
            throw;
        if (self && self->_shown)
            emit self->notice(*text);
        co_return;
    }
    // A dialog closed meanwhile drops the picture: the server's own stays.
    if (!self || !self->_shown)
        co_return;
    (banner ? self->_bannerPath : self->_iconPath) = stored;
    emit self->changed();
}

void ServerIdentityDialogModel::askDelete()
{
    if (!canDelete() || _saving || _deleteAsked)
        return;
    // Who is asking, and in which session, is recorded with the question so that runDelete can
    // compare it with the state when the answer arrives.
    _askedMember = signedInMember();
    _askedGeneration = generationNow();
    _deleteAsked = true;
    emit changed();
}

void ServerIdentityDialogModel::answerDelete(bool yes)
{
    if (!_deleteAsked)
        return;
    // Cleared before acting, so one question accepts one answer: a repeated yes finds the flag
    // down and returns above.
    _deleteAsked = false;
    emit changed();
    if (yes && _shown)
        qv::startQuietly(runDelete(_askedMember, _askedGeneration), "server deletion", lcUi());
}

QCoro::Task<void> ServerIdentityDialogModel::runDelete(std::optional<qint64> member, qint64 generation)
{
    // Only for the member and session that were asked: an answer given after another sign-in sends nothing.
    if (!member || signedInMember() != member || generationNow() != generation)
        co_return;
    const QPointer<ServerIdentityDialogModel> self(this);
    const std::shared_ptr<const ServerSettingsAccess> settings = _settings;
    try {
        co_await settings->deleteServer(_serverId);
    } catch (...) {
        const std::optional<QString> text = qv::servers::settings::refusalText(std::current_exception());
        if (!text)
            throw;
        if (self && self->_shown)
            emit self->notice(*text);
        co_return;
    }
    if (self && self->_shown)
        emit self->finished();
}
